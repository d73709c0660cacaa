#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""lintian, Debian's own checker of packages, reports no error and no warning on the package
that CPack builds.

    lintian_test.py BUILD_DIR
"""

import shutil
import subprocess
import sys
import tempfile

from installcheck import build_package


def main():
    folder = tempfile.mkdtemp(prefix="cluewick-lintian-")
    try:
        deb = build_package(sys.argv[1], folder)
        result = subprocess.run(["lintian", "--fail-on", "error,warning", deb],
                                capture_output=True, text=True, timeout=600)
        print(result.stdout + result.stderr, end="", flush=True)
        if result.returncode != 0:
            raise AssertionError("lintian found errors or warnings in %s" % deb)
        print("lintian: no error and no warning", flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
