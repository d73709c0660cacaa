// SPDX-License-Identifier: MIT
// Preloaded into the program by the settings tests: a disk whose syncs are slow, and whose
// writes to a new settings store can fail, with a record of who synced. The disk is the folder
// the test names, wherever it lives: files outside it are left alone, whatever file system holds
// them, and with no folder named the shim changes nothing.
//   CLUEWICK_DISK_FOLDER    the disk: this folder (an absolute path, as the kernel names it) and
//                           every file below it
//   CLUEWICK_SYNC_DELAY_MS  each fsync, fdatasync, syncfs and sync_file_range first waits this long
//   CLUEWICK_WRITE_ERROR    a write to QSaveFile's new file (made unnamed, with O_TMPFILE, or named
//                           <name>.conf.XXXXXX) fails with this errno (e.g. 28, ENOSPC)
//   CLUEWICK_SYNC_LOG       a file each sync call appends a line to, after it returns:
//                           "<call> <thread id> <main|other> <start ms> <end ms>" (monotonic clock)
#define _GNU_SOURCE
#include <ctype.h>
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

// The path the kernel has for the open file: for an unnamed file (O_TMPFILE), its folder's
// path with "/#<inode> (deleted)". Empty when there is none.
static void openPath(int fd, char *path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, size - 1);
    path[length > 0 ? length : 0] = '\0';
}

static int onDisk(int fd)
{
    const char *disk = getenv("CLUEWICK_DISK_FOLDER");
    if (!disk || disk[0] != '/')
        return 0;
    size_t diskLength = strlen(disk);
    while (diskLength > 1 && disk[diskLength - 1] == '/')
        --diskLength;
    char path[4096];
    openPath(fd, path, sizeof path);
    return strncmp(path, disk, diskLength) == 0 && (path[diskLength] == '\0' || path[diskLength] == '/');
}

// Waits and records a sync of a file on the disk.
static void slowSync(int fd, const char *call, double start)
{
    if (!onDisk(fd))
        return;
    const long delay = environmentNumber("CLUEWICK_SYNC_DELAY_MS");
    if (delay > 0) {
        const struct timespec pause = {delay / 1000, (delay % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
    const char *log = getenv("CLUEWICK_SYNC_LOG");
    if (log) {
        const int logFd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (logFd >= 0) {
            char line[160];
            const pid_t thread = gettid();
            const int length = snprintf(line, sizeof line, "%s %d %s %.1f %.1f\n", call, (int)thread,
                                        thread == getpid() ? "main" : "other", start, nowMs());
            if (write(logFd, line, (size_t)length) < 0) {
                // a lost record shows as a missing sync in the test
            }
            close(logFd);
        }
    }
}

int fsync(int fd)
{
    const double start = nowMs();
    static int (*real)(int);
    if (!real)
        *(void **)&real = next("fsync");
    slowSync(fd, "fsync", start);
    return real(fd);
}

int fdatasync(int fd)
{
    const double start = nowMs();
    static int (*real)(int);
    if (!real)
        *(void **)&real = next("fdatasync");
    slowSync(fd, "fdatasync", start);
    return real(fd);
}

int syncfs(int fd)
{
    const double start = nowMs();
    static int (*real)(int);
    if (!real)
        *(void **)&real = next("syncfs");
    slowSync(fd, "syncfs", start);
    return real(fd);
}

int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags)
{
    const double start = nowMs();
    static int (*real)(int, off64_t, off64_t, unsigned int);
    if (!real)
        *(void **)&real = next("sync_file_range");
    slowSync(fd, "sync_file_range", start);
    return real(fd, offset, count, flags);
}

static int endsWithSixLettersOrDigits(const char *path)
{
    const size_t length = strlen(path);
    if (length < 7 || path[length - 7] != '.')
        return 0;
    for (size_t i = length - 6; i < length; ++i) {
        if (!isalnum((unsigned char)path[i]))
            return 0;
    }
    return 1;
}

// QSaveFile's new file on the disk: not yet linked anywhere, or <name>.conf.XXXXXX.
static int isNewStoreFile(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !onDisk(fd))
        return 0;
    if (status.st_nlink == 0)
        return 1;
    char path[4096];
    openPath(fd, path, sizeof path);
    const char *conf = strstr(path, ".conf.");
    return conf && conf + 12 == path + strlen(path) && endsWithSixLettersOrDigits(path);
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (!real)
        *(void **)&real = next("write");
    const long error = environmentNumber("CLUEWICK_WRITE_ERROR");
    if (error > 0 && isNewStoreFile(fd)) {
        errno = (int)error;
        return -1;
    }
    return real(fd, buffer, count);
}
