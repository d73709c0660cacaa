// SPDX-License-Identifier: MIT
// Preloaded into the program by the settings tests: a disk whose syncs are slow or fail, and
// whose writes to the settings store can fail, with a record of who synced.
//   CLUEWICK_SYNC_DELAY_MS  each fsync, fdatasync, syncfs and sync_file_range first waits this long
//   CLUEWICK_SYNC_ERROR     then fails with this errno (e.g. 5, EIO) instead of syncing
//   CLUEWICK_WRITE_ERROR    a write to a regular file whose name holds ".conf" fails with this
//                           errno (e.g. 28, ENOSPC)
//   CLUEWICK_SYNC_LOG       a file each sync call appends a line to, after it returns:
//                           "<call> <thread id> <main|other> <start ms> <end ms>" (monotonic clock)
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static long environmentNumber(const char *name)
{
    const char *value = getenv(name);
    return value ? atol(value) : 0;
}

static double nowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

static void *next(const char *symbol)
{
    return dlsym(RTLD_NEXT, symbol);
}

// Waits, records, and says whether the call is to fail (with errno set).
static int slowSync(const char *call, double start)
{
    const long delay = environmentNumber("CLUEWICK_SYNC_DELAY_MS");
    if (delay > 0) {
        const struct timespec pause = {delay / 1000, (delay % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
    const char *log = getenv("CLUEWICK_SYNC_LOG");
    if (log) {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[160];
            const pid_t thread = gettid();
            const int length = snprintf(line, sizeof line, "%s %d %s %.1f %.1f\n", call, (int)thread,
                                        thread == getpid() ? "main" : "other", start, nowMs());
            if (write(fd, line, (size_t)length) < 0) {
                // a lost record shows as a missing sync in the test
            }
            close(fd);
        }
    }
    const long error = environmentNumber("CLUEWICK_SYNC_ERROR");
    if (error > 0) {
        errno = (int)error;
        return 1;
    }
    return 0;
}

int fsync(int fd)
{
    const double start = nowMs();
    static int (*real)(int);
    if (!real)
        *(void **)&real = next("fsync");
    return slowSync("fsync", start) ? -1 : real(fd);
}

int fdatasync(int fd)
{
    const double start = nowMs();
    static int (*real)(int);
    if (!real)
        *(void **)&real = next("fdatasync");
    return slowSync("fdatasync", start) ? -1 : real(fd);
}

int syncfs(int fd)
{
    const double start = nowMs();
    static int (*real)(int);
    if (!real)
        *(void **)&real = next("syncfs");
    return slowSync("syncfs", start) ? -1 : real(fd);
}

int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags)
{
    const double start = nowMs();
    static int (*real)(int, off64_t, off64_t, unsigned int);
    if (!real)
        *(void **)&real = next("sync_file_range");
    return slowSync("sync_file_range", start) ? -1 : real(fd, offset, count, flags);
}

static int isStoreFile(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return 0;
    path[length] = '\0';
    return strstr(path, ".conf") != NULL;
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (!real)
        *(void **)&real = next("write");
    const long error = environmentNumber("CLUEWICK_WRITE_ERROR");
    if (error > 0 && isStoreFile(fd)) {
        errno = (int)error;
        return -1;
    }
    return real(fd, buffer, count);
}
