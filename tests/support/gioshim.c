// SPDX-License-Identifier: MIT
// Preloaded into the launcher's test: stands in for GIO's library when the program opens it.
// CLUEWICK_GIO_STANDIN names the file opened in its place: a missing one, as on a system
// without GIO, or a library that lacks GIO's functions.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

void *dlopen(const char *file, int mode)
{
    static void *(*realDlopen)(const char *, int);
    if (!realDlopen)
        *(void **)&realDlopen = dlsym(RTLD_NEXT, "dlopen");
    const char *standIn = getenv("CLUEWICK_GIO_STANDIN");
    if (file && standIn && strstr(file, "libgio-2.0"))
        return realDlopen(standIn, mode);
    return realDlopen(file, mode);
}
