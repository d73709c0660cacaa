#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""`cmake --install` into a temporary prefix puts every file in its place, the AppStream
metadata agrees with the desktop entry installed beside it, and the installed program starts.

    install_test.py BUILD_DIR      (on an X display: run it under tests/support/xsession.py)
"""

import os
import shutil
import subprocess
import sys
import tempfile

from installcheck import FILES, check_changelog, check_copyright, check_icons, check_window_maps


def installed_files(prefix):
    return {os.path.relpath(os.path.join(folder, name), prefix)
            for folder, _, names in os.walk(prefix) for name in names}


def main():
    build = sys.argv[1]
    prefix = tempfile.mkdtemp(prefix="cluewick-prefix-")
    try:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        found = installed_files(prefix)
        if found != FILES:
            raise AssertionError("missing: %s; not expected: %s"
                                 % (sorted(FILES - found), sorted(found - FILES)))
        check_icons(prefix)
        check_copyright(prefix)
        check_changelog(os.path.join(prefix, "share/doc/cluewick/changelog.gz"), "data/changelog")
        # Checks the metainfo together with the desktop entry that it names as launchable.
        subprocess.run(["appstreamcli", "validate-tree", "--no-net", prefix], check=True)
        check_window_maps(os.path.join(prefix, "bin", "cluewick"))
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
