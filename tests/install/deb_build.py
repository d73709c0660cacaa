#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Builds the Debian packages of this repository's current commit as its release would be: in a
throwaway clone, where the commit is tagged as the release (an annotated tag, v and the upstream
version of debian/changelog), by the clone's scripts/build-deb.sh from that tag. Two such builds
from two clones give the reproducibility test its two sets of packages.

    deb_build.py OUTPUT_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

from installcheck import REPO

# Who tags the release in the throwaway clone; the tag's own date and tagger go into nothing built.
TAGGER = {"GIT_COMMITTER_NAME": "Cluewick package tests", "GIT_COMMITTER_EMAIL": "tests@cluewick.example.org"}


def git(*arguments, **options):
    return subprocess.run(["git", *arguments], check=True, text=True, timeout=600, **options)


def main():
    commit = git("-C", REPO, "rev-parse", "HEAD", capture_output=True).stdout.strip()
    if git("-C", REPO, "status", "--porcelain", "--untracked-files=no", capture_output=True).stdout:
        print("note: the packages are built from commit %s; the working tree's changes are not in them" % commit)
    clone = tempfile.mkdtemp(prefix="cluewick-release-")
    try:
        git("clone", "--quiet", "--no-checkout", REPO, clone)
        git("-C", clone, "checkout", "--quiet", "--detach", commit)
        version = subprocess.run(["dpkg-parsechangelog", "--file", os.path.join(clone, "debian/changelog"),
                                  "--show-field", "Version"], check=True, capture_output=True, text=True).stdout
        tag = "v" + version.strip().rsplit("-", 1)[0]
        git("-C", clone, "tag", "--annotate", "--message", "Cluewick " + tag[1:], tag, env=dict(os.environ, **TAGGER))
        subprocess.run([os.path.join(clone, "scripts", "build-deb.sh"), sys.argv[1], tag], check=True, timeout=1800)
    finally:
        shutil.rmtree(clone, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
