#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""lintian, Debian's own checker of packages, finds nothing to say, down to its pedantic hints,
on what scripts/build-deb.sh built: the source package and every binary package (the -dbgsym
one too), through their .changes, with nothing overridden.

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


def main():
    changes = built(sys.argv[1], "*.changes")
    if lintian(changes, "--fail-on", "error,warning,info,pedantic").returncode != 0:
        raise AssertionError("lintian had something to say about %s" % changes)
    shown = lintian(changes, "--show-overrides").stdout
    overridden = {line[len("O: "):] for line in shown.splitlines() if line.startswith("O: ")}
    if overridden:
        raise AssertionError("overridden: %s" % sorted(overridden))
    print("lintian: nothing to say, nothing overridden", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
