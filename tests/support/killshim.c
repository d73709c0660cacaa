// SPDX-License-Identifier: MIT
// Preloaded into the program by the settings tests: kills the process with SIGKILL, or stops it
// with SIGSTOP, at points inside the saves of the settings store:
//   lock-created   just after the lock file was created, before it is locked and its owner
//                  written into it
//   lock-opening   just before the lock file is opened without creating it (to look at it, or
//                  to remove it), whether or not it exists
//   before-rename  the new store is complete under a temporary name, the lock held
//   after-rename   the new store has replaced the old, the lock still held
// CLUEWICK_KILL_AT and CLUEWICK_STOP_AT each name arrivals as blank-separated POINT:N, the Nth
// arrival at the point (counting from 1), e.g. CLUEWICK_STOP_AT="lock-opening:2 before-rename:1".
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

enum Point { LockCreated, LockOpening, BeforeRename, AfterRename, PointCount };
static const char *const pointNames[PointCount] = {"lock-created", "lock-opening", "before-rename", "after-rename"};

static int endsWith(const char *text, const char *suffix)
{
    const size_t length = strlen(text);
    const size_t suffixLength = strlen(suffix);
    return length >= suffixLength && strcmp(text + length - suffixLength, suffix) == 0;
}

// Whether the arrivals named in the variable include this one.
static int isNamed(const char *variable, enum Point point, int arrival)
{
    const char *arrivals = getenv(variable);
    const char *name = pointNames[point];
    const size_t length = strlen(name);
    for (const char *found = arrivals; found && (found = strstr(found, name)); found += length) {
        const int startsAnArrival = found == arrivals || found[-1] == ' ';
        if (startsAnArrival && found[length] == ':' && atoi(found + length + 1) == arrival)
            return 1;
    }
    return 0;
}

static void arrive(enum Point point)
{
    static int arrivals[PointCount];
    const int arrival = ++arrivals[point];
    if (isNamed("CLUEWICK_KILL_AT", point, arrival))
        raise(SIGKILL);
    if (isNamed("CLUEWICK_STOP_AT", point, arrival))
        raise(SIGSTOP);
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
    const int lockFile = endsWith(path, ".conf.lock");
    if (lockFile && !(flags & O_CREAT))
        arrive(LockOpening);
    const int fd = real(path, flags, mode);
    if (lockFile && fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL))
        arrive(LockCreated);
    return fd;
}

int rename(const char *from, const char *to)
{
    static int (*real)(const char *, const char *);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "rename");
    const int store = endsWith(to, ".conf");
    if (store)
        arrive(BeforeRename);
    const int result = real(from, to);
    if (store && result == 0)
        arrive(AfterRename);
    return result;
}
