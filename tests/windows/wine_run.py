#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs 64-bit Windows programs under Wine in a fresh, private Wine prefix, and exits with the
status of what it ran.

    wine_run.py [--display] [--log-pixels N] PROGRAM.exe [ARG...]   runs one Windows program
    wine_run.py [--display] [--log-pixels N] -- COMMAND [ARG...]    runs a Linux command (ctest,
                                        say) with WINEPREFIX set, so that every program it
                                        starts through wine shares the prefix

The prefix (support/wine.py) is made for the run and removed after it. Without --display Wine
gets no display; with it, Wine uses the X display of the caller (the tests' private X server).
Creating the prefix and the run are each bounded in time. --log-pixels N sets the display's
scale, in dots an inch (120 is 125 %, 144 is 150 %).
"""

import os
import sys

from support.wine import WinePrefix, run_bounded

RUN_TIMEOUT = int(os.environ.get("CLUEWICK_WINE_RUN_TIMEOUT", "600"))


def main():
    arguments = sys.argv[1:]
    display = bool(arguments) and arguments[0] == "--display"
    if display:
        arguments = arguments[1:]
    log_pixels = None
    if arguments[:1] == ["--log-pixels"] and len(arguments) > 1:
        log_pixels, arguments = int(arguments[1]), arguments[2:]
    if arguments and arguments[0] == "--":
        command = arguments[1:]
    else:
        command = ["wine"] + arguments
    if len(command) < 2 and command[:1] == ["wine"] or not command:
        sys.exit(__doc__)

    with WinePrefix(display, log_pixels=log_pixels) as prefix:
        status, _ = run_bounded(command, prefix.env, RUN_TIMEOUT)
        return status


if __name__ == "__main__":
    sys.exit(main())
