// SPDX-License-Identifier: MIT
// Preloaded into the program by the end-to-end settings test: kills the process with SIGKILL
// inside the Nth save of the settings store, at the point CLUEWICK_KILL_AT names:
//   lock-created   just after the lock file was created, before its owner is written into it
//   before-rename  the new store is complete under a temporary name, the lock held
//   after-rename   the new store has replaced the old, the lock still held
// CLUEWICK_KILL_ON gives N (counting from 1).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

static int endsWith(const char *text, const char *suffix)
{
    const size_t length = strlen(text);
    const size_t suffixLength = strlen(suffix);
    return length >= suffixLength && strcmp(text + length - suffixLength, suffix) == 0;
}

// Counts the arrivals at the point and kills the process at the Nth.
static void arrive(const char *point)
{
    static int arrivals = 0;
    const char *killAt = getenv("CLUEWICK_KILL_AT");
    const char *killOn = getenv("CLUEWICK_KILL_ON");
    if (!killAt || !killOn || strcmp(killAt, point) != 0)
        return;
    if (++arrivals == atoi(killOn))
        raise(SIGKILL);
}

// Qt opens files through open64 and replaces them through rename.
int open64(const char *path, int flags, ...)
{
    static int (*real)(const char *, int, ...);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    const int fd = real(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL) && endsWith(path, ".conf.lock"))
        arrive("lock-created");
    return fd;
}

int rename(const char *from, const char *to)
{
    static int (*real)(const char *, const char *);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "rename");
    const int store = endsWith(to, ".conf");
    if (store)
        arrive("before-rename");
    const int result = real(from, to);
    if (store && result == 0)
        arrive("after-rename");
    return result;
}
