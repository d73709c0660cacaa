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

import os
import shutil
import subprocess
import sys

from installcheck import PACKAGES, built, installed, purge, root_only, wait_for_dpkg

SKIP = 77
# autopkgtest installs with dpkg, which does not wait for the lock of another apt or dpkg at work
# (a test machine's own updates): that failure is not the package's, and the run is tried again.
DPKG_LOCKED = "dpkg frontend lock was locked by another process"
ATTEMPTS = 5


def run_autopkgtest(changes, output):
    """autopkgtest's status on the .changes, its log and artifacts in output (replaced)."""
    for _ in range(ATTEMPTS):
        shutil.rmtree(output, ignore_errors=True)
        status = subprocess.run(["autopkgtest", "--output-dir", output, changes, "--", "null"],
                                timeout=1800).returncode
        with open(os.path.join(output, "log"), encoding="utf-8", errors="replace") as log:
            if DPKG_LOCKED not in log.read():
                return status
        print("note: another apt or dpkg held dpkg's lock; autopkgtest is run again once it is free", flush=True)
        wait_for_dpkg()
    return status


def main():
    if not root_only("autopkgtest on this machine (it installs the packages)"):
        return SKIP
    changes = built(sys.argv[1], "*.changes")
    for package in PACKAGES:
        if installed(package):
            print("note: %s was installed before the test; it is replaced and purged" % package)
    try:
        # Status 0: every test passed; 2: some were skipped, which is a failure here too.
        status = run_autopkgtest(changes, sys.argv[2])
        if status != 0:
            raise AssertionError("autopkgtest exited with status %d; its log is in %s" % (status, sys.argv[2]))
    finally:
        purge(*PACKAGES)
    return 0


if __name__ == "__main__":
    sys.exit(main())
