#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A stand-in web browser: records how it was started, then exits.

Registered as the desktop's http handler by desktop.py. Appends one JSON line per start to the
file named by CLUEWICK_RECORD_FILE: its arguments, process id, when the process was created
(the launch) and when this script started. With CLUEWICK_RECORDER_SLEEP set it then sleeps that
many seconds, like a browser that stays open.
"""

import fcntl
import json
import os
import sys
import time


def created():
    """When this process was created (forked by the program that started it), as a time.time()
    value: the moment of the launch, before Python's own start-up. The kernel counts it in
    clock ticks, rounded down, so the true moment is up to CREATED_RESOLUTION later."""
    with open("/proc/self/stat", encoding="utf-8", errors="replace") as stat:
        # The command name, in parentheses, may hold blanks: the fields follow its end.
        ticks = int(stat.read().rsplit(")", 1)[1].split()[19])
    return time.time() - (time.clock_gettime(time.CLOCK_BOOTTIME) - ticks / os.sysconf("SC_CLK_TCK"))


CREATED_RESOLUTION = 1 / os.sysconf("SC_CLK_TCK")


def record(argv):
    """Appends this process's start to the record file, if one is named."""
    entry = {"argv": argv, "pid": os.getpid(), "created": created(), "time": time.time()}
    path = os.environ.get("CLUEWICK_RECORD_FILE")
    if path:
        with open(path, "a", encoding="utf-8") as out:
            fcntl.flock(out, fcntl.LOCK_EX)
            out.write(json.dumps(entry) + "\n")


def main():
    record(sys.argv[1:])
    time.sleep(float(os.environ.get("CLUEWICK_RECORDER_SLEEP", "0")))


if __name__ == "__main__":
    main()
