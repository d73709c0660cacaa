#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs a command on an isolated desktop whose http handler the test chooses.

    desktop.py [--handler recorder|missing|none|COMMAND] -- COMMAND [ARG...]

Every XDG folder points into a new temporary folder, so the system's handlers and the user's
settings are out of sight: XDG_DATA_DIRS and XDG_CONFIG_DIRS name an empty folder (an empty
value would mean "unset" to GLib). The handler for http, https and plain-text documents is:
  recorder  tests/support/recorder.py, writing to $CLUEWICK_RECORD_FILE (set here);
  missing   a desktop entry whose program does not exist;
  none      no handler at all;
  COMMAND   any other program (an absolute path), started with the address as its argument.
GLib reads these variables once per process, so each handler set-up needs a process of its own.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DESKTOP_ID = "cluewick-test-browser.desktop"


def isolated_environment(root, handler="recorder", base=None):
    """Creates the folders under root and returns the environment to run a program in."""
    env = dict(os.environ if base is None else base)
    folders = {name: os.path.join(root, name.lower()) for name in
               ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
                "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "HOME")}
    for path in folders.values():
        os.makedirs(path, mode=0o700, exist_ok=True)
    env.update(folders)
    env["CLUEWICK_RECORD_FILE"] = os.path.join(root, "launches.jsonl")

    if handler != "none":
        program = {"recorder": os.path.join(HERE, "recorder.py"),
                   "missing": os.path.join(root, "no-such-browser")}.get(handler, handler)
        applications = os.path.join(folders["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, DESKTOP_ID), "w", encoding="utf-8") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Test browser\nNoDisplay=true\n"
                        "Exec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/plain;\n" % program)
        with open(os.path.join(folders["XDG_CONFIG_HOME"], "mimeapps.list"), "w", encoding="utf-8") as lists:
            lists.write("[Default Applications]\nx-scheme-handler/http=%s\nx-scheme-handler/https=%s\n"
                        "text/plain=%s\n" % (DESKTOP_ID, DESKTOP_ID, DESKTOP_ID))
    return env


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--handler", default="recorder")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")
    root = tempfile.mkdtemp(prefix="cluewick-desktop-")
    try:
        return subprocess.run(command, env=isolated_environment(root, args.handler)).returncode
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
