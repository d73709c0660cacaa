#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Two builds of one commit by scripts/build-deb.sh, each in a scratch folder of its own, give
the same binary packages, byte for byte.

    deb_reproducible_test.py PACKAGES_DIR OTHER_PACKAGES_DIR
"""

import glob
import hashlib
import os
import sys


def digests(folder):
    """{file name: SHA-256} of the folder's .deb files."""
    found = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.deb"))):
        with open(path, "rb") as deb:
            found[os.path.basename(path)] = hashlib.sha256(deb.read()).hexdigest()
    return found


def main():
    first, second = (digests(folder) for folder in sys.argv[1:3])
    if not first:
        raise AssertionError("no .deb in %s" % sys.argv[1])
    if first != second:
        raise AssertionError("the builds differ:\n  %s: %s\n  %s: %s" % (sys.argv[1], first, sys.argv[2], second))
    for name, digest in first.items():
        print("%s %s, both times" % (digest, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
