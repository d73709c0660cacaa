#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Two builds of one commit give the same bytes: the commit is cloned twice, at different
times into differently named folders, each clone builds the Windows packages (sharing the one
Qt for Windows in the cache), and every published file's SHA-256 is compared: the zip, the
installer, the Qt source archive, SHA256SUMS and every file the packages hold (cluewick.exe and
the stripped DLLs among them). The Debian packages' own two builds are deb_reproducible_test's.

    reproducible_test.py [COMMIT]        (HEAD by default; takes some minutes)

Builds without the tests, two jobs at a time. Prints how long each build took.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from files import sha256

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ENV = dict(os.environ, CLUEWICK_BUILD_TESTS="OFF", CMAKE_BUILD_PARALLEL_LEVEL="2")
ENV.pop("SOURCE_DATE_EPOCH", None)  # each build takes it from its commit


def run(command, cwd):
    subprocess.run(command, cwd=cwd, env=ENV, check=True, stdout=subprocess.DEVNULL)


def build(commit, folder):
    """Clones the commit into folder and builds it; the published files, by name."""
    run(["git", "clone", "--quiet", "--no-checkout", REPO, folder], cwd="/")
    run(["git", "checkout", "--quiet", "--detach", commit], cwd=folder)
    started = time.monotonic()
    run(["scripts/build-windows.sh"], cwd=folder)
    print("%s built in %.0f s" % (folder, time.monotonic() - started), flush=True)

    windows = os.path.join(folder, "build-windows")
    published = {}
    with open(os.path.join(windows, "SHA256SUMS"), encoding="utf-8") as sums:
        names = [line.split()[1] for line in sums] + ["SHA256SUMS"]
    for name in names:
        published[name] = os.path.join(windows, name)
    package = os.path.join(windows, "package")
    for directory, _, files in os.walk(package):
        for name in files:
            path = os.path.join(directory, name)
            published["package/" + os.path.relpath(path, package)] = path
    return {name: sha256(path) for name, path in published.items()}


def main():
    commit = subprocess.run(["git", "-C", REPO, "rev-parse", sys.argv[1] if len(sys.argv) > 1
                             else "HEAD"], check=True, capture_output=True, text=True).stdout.strip()
    work = tempfile.mkdtemp(prefix="cluewick-reproducible-")
    try:
        first = build(commit, os.path.join(work, "one", "cluewick"))
        # Another folder, of another length, and files of another time.
        time.sleep(2)
        second = build(commit, os.path.join(work, "second-clone", "elsewhere", "src"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if "SHA256SUMS" not in first:
        print("FAIL: a build published no SHA256SUMS: %s" % sorted(first))
        return 1
    differ = sorted(name for name in set(first) | set(second) if first.get(name) != second.get(name))
    for name in differ:
        print("differs: %s" % name)
    print("%d published files compared, %d differ" % (len(set(first) | set(second)), len(differ)))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
