#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A real web browser as the http handler: headless chromium fetches the address and exits.

    chromium_handler.py ADDRESS

Registered as the desktop's http handler by desktop.py (give this file's path as the handler).
Records its start like recorder.py, then runs chromium on a new profile folder, which it
removes afterwards. The browser's own background traffic is switched off, and an address that is
not on 127.0.0.1 is refused: the tests point every address the program opens at a server there,
so nothing leaves the machine.
"""

import shutil
import subprocess
import sys
import tempfile
import urllib.parse

from support import recorder

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-quic",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"]


def main():
    recorder.record(sys.argv[1:])
    # A guard for the tests' own mistakes: an address that would leave the machine is refused.
    if any(urllib.parse.urlsplit(address).hostname != "127.0.0.1" for address in sys.argv[1:]):
        print("chromium_handler.py: refused %s: not on 127.0.0.1" % sys.argv[1:], file=sys.stderr)
        return 2
    profile = tempfile.mkdtemp(prefix="cluewick-chromium-")
    try:
        return subprocess.run(["chromium", *FLAGS, "--user-data-dir=" + profile, "--dump-dom", *sys.argv[1:]],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120).returncode
    finally:
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
