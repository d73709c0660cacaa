#!/bin/sh
# SPDX-License-Identifier: MIT
# Tries the README's run command as a new user would, on new Debian 12 machines. Each try takes a
# fresh copy of a minimal Debian 12 root (debootstrap --variant=minbase bookworm, made once),
# clones this repository's current commit into it and runs scripts/run.sh there in a chroot,
# with nothing installed by hand and no display. A try passes when run.sh succeeds and has saved
# the window's screenshot. Tries run one after another, each in its own mount and process
# namespaces: its mounts, and any process it leaves behind, end with it.
#     scripts/fresh-root-check.sh [TRIES]        (10 by default; as root)
# The work folder, $CLUEWICK_FRESH_ROOTS (by default /var/tmp/cluewick-fresh-roots), keeps the
# base root, a package cache that the tries share (started from this machine's, to save
# downloads) and each try's log; results.txt there lists the tries.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
tries=${1:-10}
work=${CLUEWICK_FRESH_ROOTS:-/var/tmp/cluewick-fresh-roots}
if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-root-check.sh: needs root (debootstrap, chroot, mounts)" >&2
    exit 1
fi
command -v debootstrap >/dev/null || {
    echo "fresh-root-check.sh: needs debootstrap (scripts/install-deps.sh installs it)" >&2
    exit 1
}
commit=$(git -C "$repo" rev-parse HEAD)

mkdir -p "$work/archives/partial"
if [ ! -d "$work/base" ]; then
    rm -rf "$work/base.new"
    debootstrap --variant=minbase bookworm "$work/base.new" http://deb.debian.org/debian
    mv "$work/base.new" "$work/base"
fi
# Hard links: the packages are never changed in place, and take no more room.
find /var/cache/apt/archives -maxdepth 1 -name '*.deb' -exec cp -ln -t "$work/archives" {} +

root="$work/try"
remove_root() {
    # The tries' mounts live in their own namespaces: none may show here.
    if grep -q " $root/" /proc/self/mounts; then
        echo "fresh-root-check.sh: $root still has mounts; left as it is" >&2
        exit 1
    fi
    rm -rf "$root"
}

passed=0
try=1
echo "Commit $commit, $(date -u +%FT%TZ)" >>"$work/results.txt"
while [ "$try" -le "$tries" ]; do
    remove_root
    cp -a "$work/base" "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    git clone --quiet "$repo" "$root/root/cluewick"
    git -C "$root/root/cluewick" checkout --quiet --detach "$commit"
    log="$work/try-$try.log"
    began=$(date +%s)
    # shellcheck disable=SC2016
    if unshare --mount --pid --fork sh -c '
        mount -t proc proc "$1/proc"
        mount -t sysfs sysfs "$1/sys"
        mount --rbind /dev "$1/dev"
        mount --bind "$2" "$1/var/cache/apt/archives"
        exec chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            sh -c "cd /root/cluewick && scripts/run.sh"' sh "$root" "$work/archives" </dev/null >"$log" 2>&1 \
        && [ -s "$root/root/cluewick/build/screenshots/cluewick.png" ]; then
        result=passed
        passed=$((passed + 1))
    else
        result=FAILED
    fi
    echo "try $try: $result in $(($(date +%s) - began)) s (log: $log)" | tee -a "$work/results.txt"
    try=$((try + 1))
done
remove_root
echo "$passed of $tries fresh roots started the program." | tee -a "$work/results.txt"
[ "$passed" -eq "$tries" ]
