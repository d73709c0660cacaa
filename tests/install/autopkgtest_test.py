#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""autopkgtest, the harness with which Debian tests installed packages, passes the package's
own tests (debian/tests) on what scripts/build-deb.sh built, as a plain user, in a throwaway root
of this machine's release (its chroot runner), so that this machine's own packages stay as they
were (checked).

    autopkgtest_test.py PACKAGES_DIR OUTPUT_DIR ROOT      (as root)

OUTPUT_DIR (replaced) receives autopkgtest's log and the tests' artifacts; ROOT (replaced, and
removed after) is the throwaway root. It skips (status 77) when not run as root, which chroot
and the mounts need.
"""

import glob
import os
import shutil
import sys
import tempfile

from installcheck import (THROWAWAY_ROOT, built, in_root, machine_unchanged, make_testbed, remove_root,
                          root_only, run)

SKIP = 77
# The plain user the tests run as, made in the root.
USER = "viewer"


def main():
    if not root_only("autopkgtest in a throwaway root (chroot)"):
        return SKIP
    folder, output, root = (os.path.abspath(path) for path in sys.argv[1:4])
    debs = sorted(glob.glob(os.path.join(folder, "*.deb")))
    source = tempfile.mkdtemp(prefix="cluewick-autopkgtest-")
    with machine_unchanged():
        try:
            make_testbed(root, built(folder, "cluewick_*.deb"))
            in_root(root, "useradd", "--create-home", USER)
            tree = os.path.join(source, "cluewick")
            run("dpkg-source", "--extract", built(folder, "*.dsc"), tree, capture_output=True)
            shutil.rmtree(output, ignore_errors=True)
            # Status 0: every test passed; 2: some were skipped, which is a failure here too. The
            # tree given as built (a trailing //) needs no build tools in the root.
            status = run(THROWAWAY_ROOT, "mounted", root, "autopkgtest", "--user", USER, "--output-dir", output,
                         *debs, tree + "//", "--", "chroot", root, check=False).returncode
            if status != 0:
                raise AssertionError("autopkgtest exited with status %d; its log is in %s" % (status, output))
        finally:
            shutil.rmtree(source, ignore_errors=True)
            remove_root(root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
