#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian source and binary packages of a commit with dpkg-buildpackage, from a git
# archive of the commit unpacked in a scratch folder, so that nothing else of the working tree
# (its builds, its changes not committed) goes into them:
#     scripts/build-deb.sh [OUTPUT_DIR [COMMIT]]
# OUTPUT_DIR (build-deb/ unless given; emptied first) receives the .dsc, the source tarball,
# the .deb files (the program's and its -dbgsym), the .buildinfo, the .changes and the build's
# log. COMMIT is HEAD unless given. Safe to run again.
set -eu
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:-build-deb}")
commit=$(git rev-parse --verify --quiet "${2:-HEAD}^{commit}") || {
    echo "build-deb.sh: ${2:-HEAD} is not a commit of this repository" >&2
    exit 1
}
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "build-deb.sh: note: the packages are built from commit $commit; the working tree's changes are not in them"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cluewick-deb-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# dpkg-buildpackage writes the packages into the folder above the source tree.
mkdir "$scratch/source"
git archive "$commit" | tar -x -C "$scratch/source"
# As many jobs as there are processors, unless DEB_BUILD_OPTIONS says otherwise.
if (cd "$scratch/source" && dpkg-buildpackage -us -uc -jauto) >"$scratch/build.log" 2>&1; then
    status=0
else
    status=$?
    tail -n 60 "$scratch/build.log" >&2
    echo "build-deb.sh: dpkg-buildpackage failed (status $status); its log: $output/build.log" >&2
fi
rm -rf "$output"
mkdir -p "$output"
find "$scratch" -maxdepth 1 -type f -exec cp -p {} "$output" \;
[ "$status" -eq 0 ] || exit "$status"
echo "Debian packages of commit $commit in $output:"
ls "$output"
