#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Two builds of one release by scripts/build-deb.sh, each from a clone of its own, give the same
source and binary packages, byte for byte: the upstream tarball, the Debian tarball, the .dsc
and the .deb files.

    deb_reproducible_test.py PACKAGES_DIR OTHER_PACKAGES_DIR
"""

import fnmatch
import glob
import hashlib
import os
import sys

PACKAGES = ("*.orig.tar.*", "*.debian.tar.*", "*.dsc", "*.deb")


def digests(folder):
    """{file name: SHA-256} of the folder's packages."""
    found = {}
    for path in sorted(path for pattern in PACKAGES for path in glob.glob(os.path.join(folder, pattern))):
        with open(path, "rb") as deb:
            found[os.path.basename(path)] = hashlib.sha256(deb.read()).hexdigest()
    return found


def main():
    first, second = (digests(folder) for folder in sys.argv[1:3])
    missing = [pattern for pattern in PACKAGES if not fnmatch.filter(first, pattern)]
    if missing:
        raise AssertionError("%s holds no %s" % (sys.argv[1], ", ".join(missing)))
    if first != second:
        raise AssertionError("the builds differ:\n  %s: %s\n  %s: %s" % (sys.argv[1], first, sys.argv[2], second))
    for name, digest in first.items():
        print("%s %s, both times" % (digest, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
