#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian source and binary packages of a release with dpkg-buildpackage, from its
# annotated tag: the upstream tarball by scripts/upstream-tarball.sh, the source tree a git
# archive of the tag unpacked in a scratch folder, so that nothing else of the working tree (its
# builds, its changes not committed) goes into them:
#     scripts/build-deb.sh [OUTPUT_DIR [TAG]]
# OUTPUT_DIR (build-deb/ unless given; emptied first) receives the .dsc, the two source
# tarballs, the .deb files (the program's and its -dbgsym), the .buildinfo, the .changes and the
# build's log. TAG is v and the upstream version of debian/changelog (v1.0 for 1.0-1) unless
# given; the tag's debian/changelog must name its version. On Debian 12 the packages are a
# backport (1.0-1~bpo12+1, below). Safe to run again.
set -eu
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:-build-deb}")
upstream_version() {
    version=$(dpkg-parsechangelog --file "$1" --show-field Version)
    echo "${version%-*}"
}
tag=${2:-v$(upstream_version debian/changelog)}
commit=$(git rev-parse --verify --quiet "$tag^{commit}") || {
    echo "build-deb.sh: $tag is not a tag of this repository (a release is tagged with git tag -a $tag)" >&2
    exit 1
}
if [ -n "$(git status --porcelain --untracked-files=no)" ] || [ "$commit" != "$(git rev-parse HEAD)" ]; then
    echo "build-deb.sh: note: the packages are built from $tag (commit $commit); the working tree is not in them"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cluewick-deb-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
scripts/upstream-tarball.sh "$tag" "$scratch" >/dev/null
source="$scratch/cluewick-${tag#v}"
mkdir "$source"
git archive "$tag" | tar -x -C "$source"
if [ "$(upstream_version "$source/debian/changelog")" != "${tag#v}" ]; then
    echo "build-deb.sh: the debian/changelog of $tag is not of version ${tag#v}" >&2
    exit 1
fi
# The package proper is Debian 13's. Debian 12 gets it as Debian serves its older stable release:
# as a backport, with a changelog entry of its own (version ~bpo12+1, for bookworm-backports),
# dated by the tagged commit so that two builds give the same bytes; its .changes carries every
# entry (-v0), as a backport's does. After that second entry the first is no longer the initial
# upload lintian looks for, so the override for the bug it closes would be unused, and goes too,
# with its comment (a paragraph of debian/cluewick.lintian-overrides).
changes_since=
# shellcheck source=/dev/null
if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ]; then
    changelog="$source/debian/changelog"
    backport="$(dpkg-parsechangelog --file "$changelog" --show-field Version)~bpo12+1"
    {
        printf 'cluewick (%s) bookworm-backports; urgency=medium\n\n' "$backport"
        printf '  * Rebuilt for Debian 12, without the lintian override for the initial\n'
        printf '    upload, which this entry leaves nothing to override.\n\n'
        printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog --file "$changelog" --show-field Maintainer)" \
            "$(date --utc --rfc-email --date "@$(git log -1 --format=%ct "$commit")")"
        cat "$changelog"
    } >"$scratch/changelog"
    mv "$scratch/changelog" "$changelog"
    overrides="$source/debian/cluewick.lintian-overrides"
    grep -q '^initial-upload-closes-no-bugs ' "$overrides" || {
        echo "build-deb.sh: $overrides has no override for the initial upload to leave out" >&2
        exit 1
    }
    awk -v RS= -v ORS='\n\n' '!/(^|\n)initial-upload-closes-no-bugs /' "$overrides" >"$scratch/overrides"
    mv "$scratch/overrides" "$overrides"
    changes_since=-v0
    echo "build-deb.sh: Debian 12: built as the backport $backport"
fi
# dpkg-buildpackage writes the packages into the folder above the source tree; as many jobs as
# there are processors, unless DEB_BUILD_OPTIONS says otherwise.
if (cd "$source" && dpkg-buildpackage -us -uc -jauto $changes_since) >"$scratch/build.log" 2>&1; then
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
echo "Debian packages of $tag (commit $commit) in $output:"
ls "$output"
