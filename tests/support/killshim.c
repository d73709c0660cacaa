// SPDX-License-Identifier: MIT
// Preloaded into the program by the settings tests: kills the process with SIGKILL, or stops it
// with SIGSTOP, at points inside the saves of the settings store:
//   lock-taken     just after the save took its exclusive lock on the store's folder, before
//                  it reads the store
//   before-rename  the new store is complete under a temporary name, the lock held
//   after-rename   the new store has replaced the old, the lock still held
// CLUEWICK_KILL_AT and CLUEWICK_STOP_AT each name arrivals as blank-separated POINT:N, the Nth
// arrival at the point (counting from 1), e.g. CLUEWICK_STOP_AT="lock-taken:2 before-rename:1".
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>

enum Point { LockTaken, BeforeRename, AfterRename, PointCount };
static const char *const pointNames[PointCount] = {"lock-taken", "before-rename", "after-rename"};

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

// The store's lock is an exclusive flock on its folder.
int flock(int fd, int operation)
{
    static int (*real)(int, int);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "flock");
    const int result = real(fd, operation);
    struct stat status;
    if (result == 0 && (operation & LOCK_EX) && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
        arrive(LockTaken);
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
