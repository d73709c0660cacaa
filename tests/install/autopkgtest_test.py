#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""autopkgtest, the harness with which Debian tests installed packages, passes the package's
own tests (debian/tests) on what scripts/build-deb.sh built, run on this machine itself (its
null runner); the packages are purged afterwards.

    autopkgtest_test.py PACKAGES_DIR OUTPUT_DIR      (as root)

autopkgtest installs the packages, and the tests' dependencies, into the machine's own /usr,
so it skips (status 77) when not run as root. OUTPUT_DIR (replaced) receives its log and the
tests' artifacts.
"""

import shutil
import subprocess
import sys

from installcheck import PACKAGES, built, installed, purge, root_only

SKIP = 77


def main():
    if not root_only("autopkgtest on this machine (it installs the packages)"):
        return SKIP
    changes = built(sys.argv[1], "*.changes")
    output = sys.argv[2]
    shutil.rmtree(output, ignore_errors=True)
    for package in PACKAGES:
        if installed(package):
            print("note: %s was installed before the test; it is replaced and purged" % package)
    try:
        # Status 0: every test passed; 2: some were skipped, which is a failure here too.
        status = subprocess.run(["autopkgtest", "--output-dir", output, changes, "--", "null"],
                                timeout=1800).returncode
        if status != 0:
            raise AssertionError("autopkgtest exited with status %d; its log is in %s" % (status, output))
    finally:
        purge(*PACKAGES)
    return 0


if __name__ == "__main__":
    sys.exit(main())
