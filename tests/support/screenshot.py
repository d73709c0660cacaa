#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Starts the program on the current X display and saves a picture of its window.

    screenshot.py --program PATH [--keep-running] OUTPUT.png

Tests import it to find a window by its title and to save pictures of X windows, and for
SCREENSHOTS, where their pictures go ($CLUEWICK_SCREENSHOT_DIR, by default build/screenshots).
"""

import argparse
import os
import re
import subprocess
import sys
import threading
import time

from support.window import TITLE

SCREENSHOTS = os.environ.get("CLUEWICK_SCREENSHOT_DIR", "build/screenshots")


def wait_for(find, program, timeout, what):
    """The first true value of find(), asked until timeout seconds have passed; a program that
    ends meanwhile is a failure."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if program.poll() is not None:
            raise RuntimeError("the program exited with status %d" % program.returncode)
        found = find()
        if found:
            return found
        time.sleep(0.05)
    raise RuntimeError("no %s appeared within %g s" % (what, timeout))


def wait_for_window(program, timeout=20, title=TITLE, env=None, own=False):
    """The X id of the program's mapped window with the title, on the display of env (by
    default this process's); with own, only a window its own process says is its (_NET_WM_PID),
    when other programs may show the same title."""
    owner = ["--all", "--pid", str(program.pid)] if own else []

    def find():
        found = subprocess.run(["xdotool", "search", *owner, "--onlyvisible", "--name", "^%s$" % re.escape(title)],
                               env=env, capture_output=True, text=True)
        return found.stdout.split()[0] if found.stdout.strip() else None
    return wait_for(find, program, timeout, "window titled %r" % title)


def geometry(window, env=None):
    """The window's absolute left and top and its client width and height, as xwininfo tells."""
    info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True, check=True).stdout
    return tuple(int(re.search(r"%s:\s+(-?\d+)" % name, info).group(1))
                 for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def windows_on_display():
    """One line per named window on the display: its id, name, map state and whether the window
    manager manages it."""
    managed = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], capture_output=True, text=True).stdout
    managed_ids = {int(found, 16) for found in re.findall(r"0x[0-9a-f]+", managed)}
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    lines = []
    for window, name in re.findall(r"^\s+(0x[0-9a-f]+) \"(.*?)\":", tree, re.MULTILINE):
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        state = re.search(r"Map State: (\w+)", info)
        lines.append("%s %r %s%s" % (window, name, state.group(1) if state else "gone",
                                     ", managed" if int(window, 16) in managed_ids else ""))
    return lines or ["none"]


class OutputKeeper(threading.Thread):
    """Passes a program's output on to ours as it comes, and keeps it to tell after a failure."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream = stream
        self.lines = []

    def run(self):
        for line in self.stream:
            self.lines.append(line)
            sys.stderr.write(line)
            sys.stderr.flush()


def capture(window, output, env=None):
    """Saves the X window (or "root", the whole screen) as a PNG file."""
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    # -frame takes the window manager's frame with it, as a viewer sees the window.
    subprocess.run(["import", *(["-frame"] if window != "root" else []), "-window", window, output], env=env,
                   check=True)


def report_failure(error, program, output):
    """Tells what was seen when the window did not come: the program's state and output, and
    the windows on the display."""
    windows = windows_on_display()
    state = "was still running" if program.poll() is None else "exited with status %d" % program.returncode
    program.terminate()
    program.wait()
    output.join(timeout=5)
    print("screenshot.py: %s.\nThe program %s; its output: %s\nWindows on display %s:\n    %s"
          % (error, state, "".join(output.lines).strip() or "none", os.environ.get("DISPLAY"), "\n    ".join(windows)),
          file=sys.stderr, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--keep-running", action="store_true",
                        help="leave the program running until it is closed or interrupted")
    parser.add_argument("output")
    args = parser.parse_args()

    program = subprocess.Popen([args.program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               errors="replace")
    output = OutputKeeper(program.stdout)
    output.start()
    try:
        try:
            window = wait_for_window(program)
        except RuntimeError as error:
            report_failure(error, program, output)
            return 1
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
