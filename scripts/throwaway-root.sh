#!/bin/sh
# SPDX-License-Identifier: MIT
# Throwaway Debian roots, in which the package tests install, run and purge the package without
# touching this machine's own programs, and scripts/fresh-root-check.sh tries the README's
# commands (as root):
#     scripts/throwaway-root.sh [OPTION...] make RELEASE ROOT [PACKAGE...]
#         ROOT (replaced) becomes a copy of a minimal root of RELEASE (bookworm, trixie) with
#         the packages installed, without their recommendations.
#     scripts/throwaway-root.sh [OPTION...] minimal RELEASE ROOT
#         ROOT, unless it is there, becomes a minimal root of RELEASE (made once, as the cache's).
#     scripts/throwaway-root.sh [OPTION...] mounted ROOT COMMAND [ARGUMENT...]
#         Runs COMMAND here, in a mount namespace of its own where ROOT is a mount of its own,
#         as a machine's root is (a test's private mount namespace needs one), with /proc, /sys,
#         the machine's /dev with a /dev/shm of its own, and the package cache mounted (for
#         autopkgtest's chroot runner).
#     scripts/throwaway-root.sh [OPTION...] in ROOT COMMAND [ARGUMENT...]
#         Runs COMMAND in ROOT (chroot), so mounted, with a plain environment (HOME, LANG, PATH,
#         DEBIAN_FRONTEND=noninteractive) and DISPLAY.
#     scripts/throwaway-root.sh remove ROOT
#         Removes ROOT, unless something is mounted on or in it: the mounts of mounted and in
#         live in namespaces that end with their commands, so one that shows here was left by
#         something else, and removing ROOT would reach into what is mounted there.
# OPTION
#     --package-cache DIR  the package cache to share (and to start from this machine's, when of
#                          the release), instead of the cache's own
#     --tmp-in-memory      ROOT's /tmp a memory file system
#     --own-processes      COMMAND in a process namespace of its own too: whatever it leaves
#                          running ends with it
#     --login-environment  only HOME, LANG and PATH, as a new login has them (for in): no
#                          DISPLAY and no DEBIAN_FRONTEND
# The cache, $CLUEWICK_ROOTS (by default ~/.cache/cluewick/roots), keeps each release's
# minimal root (debootstrap --variant=minbase, made once), one root per release and package
# list with those installed, and a package cache the roots share, started from this machine's
# (hard links: the packages are never changed in place) to save downloads.
set -eu
cache=${CLUEWICK_ROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/cluewick/roots}
mirror=http://deb.debian.org/debian
usage="usage: throwaway-root.sh [--package-cache DIR] [--tmp-in-memory] [--own-processes] [--login-environment] \
make RELEASE ROOT [PACKAGE...] | minimal RELEASE ROOT | mounted ROOT COMMAND... | in ROOT COMMAND... | remove ROOT"

fail() {
    echo "throwaway-root.sh: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot, mounts)"
package_cache=$cache/archives tmp_in_memory=no own_processes="" login_environment=""
while [ $# -gt 0 ]; do
    case $1 in
    --package-cache)
        [ $# -ge 2 ] || fail "$usage"
        package_cache=$(realpath -m "$2")
        shift 2
        ;;
    --tmp-in-memory) tmp_in_memory=yes; shift ;;
    --own-processes) own_processes=yes; shift ;;
    --login-environment) login_environment=yes; shift ;;
    -*) fail "no option $1; $usage" ;;
    *) break ;;
    esac
done
[ $# -ge 1 ] || fail "$usage"
action=$1
shift
case $action in
make | mounted | in) [ $# -ge 2 ] || fail "$usage" ;;
minimal) [ $# -eq 2 ] || fail "$usage" ;;
remove) [ $# -eq 1 ] || fail "$usage" ;;
*) fail "no action $action (make, minimal, mounted, in, remove)" ;;
esac

remove_root() {
    removed=$(realpath -m "$1")
    grep -qF -e " $removed " -e " $removed/" /proc/self/mounts && fail "$1 still has mounts; left as it is"
    rm -rf "$1"
}

# This machine's packages, when it is of the release, by hard links.
share_packages() {
    mkdir -p "$package_cache/partial"
    # shellcheck source=/dev/null
    if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = "$1" ]; then
        find /var/cache/apt/archives -maxdepth 1 -name '*.deb' -exec cp -ln -t "$package_cache" {} + 2>/dev/null || true
    fi
}

# The release's minimal root, unless it is there: made under a name of its own and moved into
# place whole, so that a root cut short is made again. debootstrap writes to the log, when one
# is named.
minimal_root() { # RELEASE ROOT [LOG]
    [ -d "$2" ] && return
    command -v debootstrap >/dev/null || fail "needs debootstrap (scripts/install-deps.sh installs it)"
    remove_root "$2.new"
    if [ $# -lt 3 ]; then
        debootstrap_minbase "$1" "$2.new" || fail "debootstrap $1 failed"
    elif ! debootstrap_minbase "$1" "$2.new" >"$3" 2>&1; then
        tail -n 20 "$3" >&2
        fail "debootstrap $1 failed; its log: $3"
    fi
    cp /etc/resolv.conf "$2.new/etc/resolv.conf"
    mv "$2.new" "$2"
}

debootstrap_minbase() { # RELEASE ROOT
    debootstrap --variant=minbase --cache-dir="$package_cache" "$1" "$2" "$mirror"
}

# The functions' own variables have names of their own: a caller's root is another.
mounted() {
    mount_root=$(realpath "$1")
    shift
    # shellcheck disable=SC2016
    unshare --mount --propagation private ${own_processes:+--pid --fork} sh -c '
        root=$1 package_cache=$2 tmp_in_memory=$3
        shift 3
        mount --bind "$root" "$root"
        mount -t proc proc "$root/proc"
        mount -t sysfs sysfs "$root/sys"
        mount --rbind /dev "$root/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
        if [ "$tmp_in_memory" = yes ]; then mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"; fi
        mount --bind "$package_cache" "$root/var/cache/apt/archives"
        exec "$@"' sh "$mount_root" "$package_cache" "$tmp_in_memory" "$@"
}

in_root() {
    chroot_root=$1
    shift
    [ -n "$login_environment" ] || set -- DEBIAN_FRONTEND=noninteractive ${DISPLAY:+"DISPLAY=$DISPLAY"} "$@"
    mounted "$chroot_root" chroot "$chroot_root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

case $action in
make)
    release=$1 root=$2
    shift 2
    # Two tests may make their roots at once: one makes the cached roots, the other waits.
    mkdir -p "$cache"
    exec 9>"$cache/lock"
    flock 9
    share_packages "$release"
    minimal_root "$release" "$cache/$release-minbase" "$cache/$release-debootstrap.log"
    # One root per package list, sorted, made once.
    key=$(printf '%s\n' "$@" | sort -u | sha256sum | cut -c1-16)
    prepared="$cache/$release-$key"
    if [ ! -d "$prepared" ]; then
        remove_root "$prepared.new"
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
    remove_root "$root"
    mkdir -p "$(dirname "$root")"
    cp -a "$prepared" "$root"
    # The archive may have moved on since the cached root was made.
    in_root "$root" apt-get update -qq
    ;;
minimal)
    share_packages "$1"
    minimal_root "$1" "$2"
    ;;
mounted)
    mounted "$@"
    ;;
in)
    in_root "$@"
    ;;
remove)
    remove_root "$1"
    ;;
esac
