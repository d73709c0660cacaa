#!/bin/sh
# SPDX-License-Identifier: MIT
# Throwaway Debian roots, in which the package tests install, run and purge the package without
# touching this machine's own programs (as root):
#     scripts/throwaway-root.sh make RELEASE ROOT [PACKAGE...]
#         ROOT (replaced) becomes a copy of a minimal root of RELEASE (bookworm, trixie) with
#         the packages installed, without their recommendations.
#     scripts/throwaway-root.sh mounted ROOT COMMAND [ARGUMENT...]
#         Runs COMMAND here, in a mount namespace of its own where ROOT has /proc, /sys, /dev
#         and the shared package cache mounted (for autopkgtest's chroot runner).
#     scripts/throwaway-root.sh in ROOT COMMAND [ARGUMENT...]
#         Runs COMMAND in ROOT (chroot), so mounted, with a plain environment beside DISPLAY.
# The cache, $CLUEWICK_ROOTS (by default ~/.cache/cluewick/roots), keeps each release's
# minimal root (debootstrap --variant=minbase, made once), one root per release and package
# list with those installed, and a package cache the roots share, started from this machine's
# (hard links: the packages are never changed in place) to save downloads.
set -eu
cache=${CLUEWICK_ROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/cluewick/roots}
mirror=http://deb.debian.org/debian

fail() {
    echo "throwaway-root.sh: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot, mounts)"
[ $# -ge 2 ] || fail "usage: throwaway-root.sh make RELEASE ROOT [PACKAGE...] | mounted ROOT COMMAND... | in ROOT COMMAND..."
action=$1
shift

share_archives() {
    mkdir -p "$cache/archives/partial"
    find /var/cache/apt/archives -maxdepth 1 -name '*.deb' -exec cp -ln -t "$cache/archives" {} + 2>/dev/null || true
}

# The release's minimal root, made once; a root cut short is made again.
minimal_root() {
    base="$cache/$1-minbase"
    [ -d "$base" ] && return
    command -v debootstrap >/dev/null || fail "needs debootstrap (scripts/install-deps.sh installs it)"
    rm -rf "$base.new"
    debootstrap --variant=minbase --cache-dir="$cache/archives" "$1" "$base.new" "$mirror" >"$cache/$1-debootstrap.log" 2>&1 \
        || { tail -n 20 "$cache/$1-debootstrap.log" >&2; fail "debootstrap $1 failed; its log: $cache/$1-debootstrap.log"; }
    cp /etc/resolv.conf "$base.new/etc/resolv.conf"
    mv "$base.new" "$base"
}

# The functions' own variables have names of their own: a caller's root is another.
mounted() {
    mount_root=$(realpath "$1")
    shift
    # shellcheck disable=SC2016
    unshare --mount --propagation private sh -c '
        root=$1 archives=$2
        shift 2
        mount -t proc proc "$root/proc"
        mount -t sysfs sysfs "$root/sys"
        mount --rbind /dev "$root/dev"
        mount --bind "$archives" "$root/var/cache/apt/archives"
        exec "$@"' sh "$mount_root" "$cache/archives" "$@"
}

in_root() {
    chroot_root=$1
    shift
    mounted "$chroot_root" chroot "$chroot_root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
}

case $action in
make)
    release=$1 root=$2
    shift 2
    # Two tests may make their roots at once: one makes the cached roots, the other waits.
    mkdir -p "$cache"
    exec 9>"$cache/lock"
    flock 9
    share_archives
    minimal_root "$release"
    # One root per package list, sorted, made once.
    key=$(printf '%s\n' "$@" | sort -u | sha256sum | cut -c1-16)
    prepared="$cache/$release-$key"
    if [ ! -d "$prepared" ]; then
        rm -rf "$prepared.new"
        cp -a "$cache/$release-minbase" "$prepared.new"
        printf '%s\n' "$@" | sort -u >"$prepared.new/.throwaway-root-packages"
        log="$cache/$release-$key.log"
        if ! { in_root "$prepared.new" apt-get update -qq && {
            [ $# -eq 0 ] || in_root "$prepared.new" apt-get install -y -qq --no-install-recommends "$@"
        }; } >"$log" 2>&1; then
            tail -n 20 "$log" >&2
            fail "installing into the $release root failed; its log: $log"
        fi
        mv "$prepared.new" "$prepared"
    fi
    flock --unlock 9
    grep -q " $(realpath -m "$root")/" /proc/self/mounts && fail "$root still has mounts; left as it is"
    rm -rf "$root"
    mkdir -p "$(dirname "$root")"
    cp -a "$prepared" "$root"
    # The archive may have moved on since the cached root was made.
    in_root "$root" apt-get update -qq
    ;;
mounted)
    mounted "$@"
    ;;
in)
    in_root "$@"
    ;;
*)
    fail "no action $action (make, mounted, in)"
    ;;
esac
