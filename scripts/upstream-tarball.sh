#!/bin/sh
# SPDX-License-Identifier: MIT
# The upstream source tarball of a release, made from its annotated tag by git archive: the
# tag's tree without debian/ (the Debian packaging travels in the source package's own
# tarball), in a folder cluewick-VERSION, compressed by xz in one thread, so that any clone
# gives the same bytes (git archive dates every file by the tagged commit):
#     scripts/upstream-tarball.sh TAG OUTPUT_DIR
# TAG is vVERSION (v1.0); OUTPUT_DIR receives cluewick_VERSION.orig.tar.xz, the name
# dpkg-source looks for, and the script prints its path. The release step is: tag the release
# commit (git tag -a v1.0 -m "Cluewick 1.0"), build the packages from the tag
# (scripts/build-deb.sh OUTPUT_DIR v1.0), publish the tarball as cluewick-1.0.tar.xz.
set -eu
[ $# -eq 2 ] || { echo "usage: upstream-tarball.sh TAG OUTPUT_DIR" >&2; exit 1; }
tag=$1
cd "$(dirname "$0")/.."
if [ "$(git cat-file -t "$tag" 2>/dev/null)" != tag ]; then
    echo "upstream-tarball.sh: $tag is not an annotated tag of this repository" >&2
    exit 1
fi
version=${tag#v}
case $version in
"$tag" | "" | *[!0-9.]*)
    echo "upstream-tarball.sh: $tag is not named vVERSION (v1.0)" >&2
    exit 1
    ;;
esac
tarball="$(realpath -m "$2")/cluewick_$version.orig.tar.xz"
mkdir -p "$2"
git archive --format=tar --prefix="cluewick-$version/" "$tag" -- . ':(exclude)debian' | xz -9 --threads=1 >"$tarball.new"
mv "$tarball.new" "$tarball"
echo "$tarball"
