#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The packaged program is built with the hardening Debian asks for, as devscripts'
hardening-check reads it: position independent, stack protected, read-only relocations with
immediate binding, control-flow protection. Fortify is left out: the program's calls to the
fortifiable functions (memcpy, memmove, strlen) all take sizes no compiler can know, so there
is no checked variant to put in their place.

    hardening_test.py PACKAGES_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

from installcheck import built


def main():
    deb = built(sys.argv[1], "cluewick_*.deb")
    folder = tempfile.mkdtemp(prefix="cluewick-hardening-")
    try:
        subprocess.run(["dpkg-deb", "--extract", deb, folder], check=True, timeout=600)
        result = subprocess.run(["hardening-check", "--nofortify", os.path.join(folder, "usr/bin/cluewick")],
                                capture_output=True, text=True, timeout=600)
        print(result.stdout + result.stderr, end="", flush=True)
        if result.returncode != 0:
            raise AssertionError("hardening-check failed on %s" % deb)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
