/* SPDX-License-Identifier: MIT */
/* A recording http handler that starts in about a millisecond: it appends one JSON line with
 * the time it started (and its process id) to $CLUEWICK_RECORD_FILE, in the form of
 * tests/support/recorder.py's lines, then exits. The timing run uses it because the recorder's
 * Python start-up varies by tens of milliseconds on a loaded machine, which would hide the
 * timer's own deviation. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

int main(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char *path = getenv("CLUEWICK_RECORD_FILE");
    if (!path)
        return 0;
    FILE *out = fopen(path, "a");
    if (!out)
        return 1;
    flock(fileno(out), LOCK_EX);
    fprintf(out, "{\"time\": %lld.%09ld, \"pid\": %d}\n", (long long)now.tv_sec, now.tv_nsec, (int)getpid());
    return fclose(out) == 0 ? 0 : 1;
}
