#!/bin/sh
# SPDX-License-Identifier: MIT
# Fetches Debian's qt6-base source package of the revision given (apt-get source, which needs a
# deb-src list: scripts/install-deps.sh --windows-qt or --tsan-qt writes one) and unpacks it into
# the user's cache folder, unless that revision is already there. Prints the folder on its last
# line: the .dsc and tarballs, the tree unpacked from them in tree/, the revision in done.
#     scripts/qt-source.sh 6.4.2+dfsg-10
# The builds of Qt for Windows and with ThreadSanitizer share the folder, and may start at once:
# one fetches while the other waits on the lock, then finds the folder done. A fetch cut short
# leaves only a temporary folder, which the next fetch removes.
set -eu
if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: qt-source.sh REVISION (of Debian's qt6-base)" >&2
    exit 2
fi
revision=$1
cache=${XDG_CACHE_HOME:-$HOME/.cache}/cluewick
src=$cache/qt6-base-source
mkdir -p "$cache"

# Held until this script and all it started have ended, however they end.
exec 9>"$src.lock"
if ! flock -n 9; then
    echo "qt-source.sh: waiting for another fetch of Qt's source into $src" >&2
    flock 9
fi
if [ "$(cat "$src/done" 2>/dev/null)" != "$revision" ]; then
    # Under the lock, a temporary folder is that of a fetch that has ended unfinished.
    rm -rf "$src".fetching.*
    work=$(mktemp -d "$src.fetching.XXXXXX")
    mkdir "$work/source"
    (cd "$work/source" && apt-get source --download-only qt6-base="$revision" >/dev/null \
        && dpkg-source -x ./*.dsc tree >/dev/null)
    echo "$revision" >"$work/source/done"
    # Into place only now, in one rename.
    rm -rf "$src"
    mv "$work/source" "$src"
    rm -rf "$work"
fi
echo "$src"
