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

from support import processes


def record(argv):
    """Appends this process's start to the record file, if one is named."""
    # "created" is the moment of the launch, before Python's own start-up, up to
    # processes.CLOCK_TICK earlier than the true moment.
    entry = {"argv": argv, "pid": os.getpid(), "created": processes.created(), "time": time.time()}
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
