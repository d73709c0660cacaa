#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A real web browser as the http handler: chromium fetches the address and exits; headless on
X11, in a window of its own as a native client on Wayland. With CLUEWICK_BROWSER_WINDOW set to a
number of seconds, it opens a window on X11 too, and keeps it that long once the page has loaded,
as a viewer's browser would stay in front.

    chromium_handler.py ADDRESS

Registered as the desktop's http handler by desktop.py (give this file's path as the handler).
Records its start like recorder.py, then runs chromium on a new profile folder, which it
removes afterwards. The browser's own background traffic is switched off, and an address that is
not on 127.0.0.1 is refused: the tests point every address the program opens at a server there,
so nothing leaves the machine.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

from support import loopback, processes, recorder

FLAGS = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-quic",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"]
# How long the browser may take to fetch on a loaded machine.
TIMEOUT = 120


def browse_headless(profile, addresses):
    """chromium with no display: --dump-dom ends it once the page has loaded."""
    return subprocess.run(["chromium", "--headless", *FLAGS, "--user-data-dir=" + profile, "--dump-dom", *addresses],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT).returncode


def loaded_pages(profile):
    """How many of the browser's pages show the test server's page, as its DevTools list tells
    (the port it chose is in the profile's DevToolsActivePort)."""
    try:
        with open(os.path.join(profile, "DevToolsActivePort"), encoding="utf-8") as active:
            port = int(active.readline())
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=5) as answer:
            targets = json.load(answer)
    except (OSError, ValueError):  # not listening yet
        return 0
    return sum(1 for target in targets if target["type"] == "page" and target["title"] == loopback.PAGE_TITLE)


def browse_in_window(profile, addresses, platform, keep_open):
    """chromium in a window on the display (platform: x11 or wayland, where headless it would
    use no display at all). Ended keep_open seconds after every page has loaded, as --dump-dom
    ends a headless one."""
    browser = subprocess.Popen(["chromium", "--ozone-platform=" + platform, "--remote-debugging-port=0", *FLAGS,
                                "--user-data-dir=" + profile, *addresses],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + TIMEOUT
        while loaded_pages(profile) < len(addresses):
            if browser.poll() is not None:
                return browser.returncode or 1
            if time.monotonic() > deadline:
                print("chromium_handler.py: the pages did not load within %d s" % TIMEOUT, file=sys.stderr)
                return 1
            time.sleep(0.1)
        time.sleep(keep_open)
        return 0
    finally:
        processes.stop_tree(browser)


def main():
    recorder.record(sys.argv[1:])
    # A guard for the tests' own mistakes: an address that would leave the machine is refused.
    if any(urllib.parse.urlsplit(address).hostname != "127.0.0.1" for address in sys.argv[1:]):
        print("chromium_handler.py: refused %s: not on 127.0.0.1" % sys.argv[1:], file=sys.stderr)
        return 2
    profile = tempfile.mkdtemp(prefix="cluewick-chromium-")
    try:
        keep_open = os.environ.get("CLUEWICK_BROWSER_WINDOW")
        if "WAYLAND_DISPLAY" in os.environ:
            return browse_in_window(profile, sys.argv[1:], "wayland", float(keep_open or 0))
        if keep_open is not None:
            return browse_in_window(profile, sys.argv[1:], "x11", float(keep_open))
        return browse_headless(profile, sys.argv[1:])
    finally:
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
