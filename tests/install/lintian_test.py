#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""lintian, Debian's own checker of packages, finds nothing to say, down to its pedantic hints,
on what scripts/build-deb.sh built: the source package and every binary package (the -dbgsym
one too), through their .changes, on Debian 13 and on Debian 12 (the backport). A hint is
overridden only with a comment that says why (debian/cluewick.lintian-overrides).

    lintian_test.py PACKAGES_DIR
"""

import subprocess
import sys

from installcheck import built


def lintian(changes, *options):
    """lintian's run on the .changes, its output shown."""
    result = subprocess.run(["lintian", "--display-info", "--pedantic", *options, changes],
                            capture_output=True, text=True, timeout=600)
    print(result.stdout + result.stderr, end="", flush=True)
    return result


def unexplained(shown):
    """The overridden hints of lintian's --show-overrides output that no comment precedes."""
    lines = shown.splitlines()
    return [line for number, line in enumerate(lines)
            if line.startswith("O: ") and (number == 0 or not lines[number - 1].startswith("N: "))]


def main():
    changes = built(sys.argv[1], "*.changes")
    if lintian(changes, "--fail-on", "error,warning,info,pedantic").returncode != 0:
        raise AssertionError("lintian had something to say about %s" % changes)
    bare = unexplained(lintian(changes, "--show-overrides").stdout)
    if bare:
        raise AssertionError("overridden without a comment: %s" % bare)
    print("lintian: nothing to say; every override says why", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
