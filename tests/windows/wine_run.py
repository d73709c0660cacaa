#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs a 64-bit Windows console program under Wine in a fresh, private Wine prefix, and
exits with its status.

    wine_run.py PROGRAM.exe [ARG...]

Wine gets no display, and neither Mono nor Gecko, so no window or dialog of its own can wait
for an answer. Creating the prefix and the run are each bounded in time; the prefix's Wine
server is stopped and the prefix removed afterwards.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

PREFIX_TIMEOUT = 240
RUN_TIMEOUT = 240


def run_bounded(command, env, timeout, capture=False):
    """Runs command in a process group of its own; the whole group is killed on timeout."""
    process = subprocess.Popen(command, env=env, start_new_session=True,
                               stdout=subprocess.PIPE if capture else None,
                               stderr=subprocess.STDOUT if capture else None, text=True)
    try:
        output, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise RuntimeError("%s took more than %d s" % (command[0], timeout))
    return process.returncode, output


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    prefix = tempfile.mkdtemp(prefix="cluewick-wine-")
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    try:
        status, output = run_bounded(["wineboot", "--init"], env, PREFIX_TIMEOUT, capture=True)
        if status != 0:
            print(output, end="")
            raise RuntimeError("wineboot could not create the Wine prefix (status %d)" % status)
        status, _ = run_bounded(["wine"] + sys.argv[1:], env, RUN_TIMEOUT)
        return status
    finally:
        # Stops this prefix's server and every program still running in it.
        subprocess.run(["wineserver", "--kill"], env=env, timeout=60, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "--wait"], env=env, timeout=60, stderr=subprocess.DEVNULL)
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
