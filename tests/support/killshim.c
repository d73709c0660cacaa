// SPDX-License-Identifier: MIT
// Preloaded into the program by the settings tests: kills the process with SIGKILL, or stops it
// with SIGSTOP, at points inside the saves of the settings store:
//   lock-busy      a try to make QSettings' lock file, <name>.conf.lock, found it held
//   lock-taken     the lock file is made and written (its data synced), before the store is read
//   before-rename  the new store is complete under a temporary name beside the old, the lock held
//   after-rename   the new store has replaced the old, the lock still held
// CLUEWICK_KILL_AT and CLUEWICK_STOP_AT each name arrivals as blank-separated POINT:N, the Nth
// arrival at the point (counting from 1), e.g. CLUEWICK_STOP_AT="lock-taken:2 before-rename:1".
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum Point { LockBusy, LockTaken, BeforeRename, AfterRename, PointCount };
static const char *const pointNames[PointCount] = {"lock-busy", "lock-taken", "before-rename", "after-rename"};

static int endsWith(const char *text, const char *suffix)
{
    const size_t length = strlen(text);
    const size_t suffixLength = strlen(suffix);
    return length >= suffixLength && strcmp(text + length - suffixLength, suffix) == 0;
}

static int isLockFile(const char *path)
{
    return endsWith(path, ".conf.lock");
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
    const int arrival = __atomic_add_fetch(&arrivals[point], 1, __ATOMIC_SEQ_CST);
    if (isNamed("CLUEWICK_KILL_AT", point, arrival))
        raise(SIGKILL);
    if (isNamed("CLUEWICK_STOP_AT", point, arrival))
        raise(SIGSTOP); // the whole process, the arriving thread before it goes on
}

// QLockFile makes its file with O_CREAT | O_EXCL: EEXIST means another holder has it.
static int opened(const char *path, int flags, int result)
{
    if (result < 0 && errno == EEXIST && (flags & O_EXCL) && isLockFile(path)) {
        const int error = errno;
        arrive(LockBusy);
        errno = error;
    }
    return result;
}

// open and open64 alike: the real call, named by symbol, with the mode read only when the flags
// say one was passed.
static int openThrough(int (**real)(const char *, int, ...), const char *symbol, const char *path, int flags,
                       va_list arguments)
{
    if (!*real)
        *(void **)real = dlsym(RTLD_NEXT, symbol);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
    return opened(path, flags, (*real)(path, flags, mode));
}

int open(const char *path, int flags, ...)
{
    static int (*real)(const char *, int, ...);
    va_list arguments;
    va_start(arguments, flags);
    const int result = openThrough(&real, "open", path, flags, arguments);
    va_end(arguments);
    return result;
}

int open64(const char *path, int flags, ...)
{
    static int (*real)(const char *, int, ...);
    va_list arguments;
    va_start(arguments, flags);
    const int result = openThrough(&real, "open64", path, flags, arguments);
    va_end(arguments);
    return result;
}

// QLockFile syncs the lock file once it has written its holder into it.
int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "fdatasync");
    const int result = real(fd);
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (result == 0 && length > 0) {
        path[length] = '\0';
        if (isLockFile(path))
            arrive(LockTaken);
    }
    return result;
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
