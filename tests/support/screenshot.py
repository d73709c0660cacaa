#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Starts the program on the current X display and saves a picture of its window.

    screenshot.py --program PATH [--keep-running] OUTPUT.png
"""

import argparse
import os
import re
import subprocess
import sys
import time

TITLE = "Cluewick - Viewer Puzzle"


def wait_for_window(program, timeout=20, title=TITLE):
    """The X id of the program's mapped window with the title."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if program.poll() is not None:
            raise RuntimeError("the program exited with status %d" % program.returncode)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)],
                               capture_output=True, text=True)
        if found.stdout.strip():
            return found.stdout.split()[0]
        time.sleep(0.1)
    raise RuntimeError("no window titled %r appeared" % title)


def capture(window, output):
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    # -frame takes the window manager's frame with it, as a viewer sees the window.
    subprocess.run(["import", "-frame", "-window", window, output], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--keep-running", action="store_true",
                        help="leave the program running until it is closed or interrupted")
    parser.add_argument("output")
    args = parser.parse_args()

    program = subprocess.Popen([args.program])
    try:
        window = wait_for_window(program)
        time.sleep(0.5)  # let the first paint settle
        capture(window, args.output)
        print("Screenshot of the window saved to %s" % os.path.abspath(args.output), flush=True)
        if args.keep_running and sys.stdin.isatty():
            print("Cluewick runs on display %s; press Ctrl-C to stop it." % os.environ.get("DISPLAY"), flush=True)
            program.wait()
    except KeyboardInterrupt:
        pass
    finally:
        if program.poll() is None:
            program.terminate()
            program.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
