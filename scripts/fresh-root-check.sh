#!/bin/sh
# SPDX-License-Identifier: MIT
# Tries the README's commands as a new user would, on new Debian machines. Each try takes a fresh
# copy of a minimal root of the release (debootstrap --variant=minbase, made once), clones this
# repository's current commit into it and runs the commands there in a chroot, as root, with
# nothing installed by hand, no display and XDG_RUNTIME_DIR unset. /tmp is a memory file system
# in the odd tries and on the root's disk in the even ones. Tries run one after another, each in
# its own mount and process namespaces: its mounts, and any process it leaves behind, end with it.
#     scripts/fresh-root-check.sh [--installed] RELEASE WHAT [TRIES]      (as root)
# RELEASE  bookworm (Debian 12) or trixie (Debian 13)
# WHAT     run.sh: scripts/run.sh starts the program and saves its window's screenshot
#          test.sh: scripts/test.sh passes
#          both: the two, one after the other, in the same root
#          release-check: the build, the unit and widget tests (offscreen), what a screen
#          reader hears of the window on X11 and Wayland (which the releases' Qt tell apart),
#          the Debian package built and checked by lintian (CI's check of the other release)
# TRIES    2 unless given: one with /tmp in memory, one with it on disk
# --installed starts each try from the release's root with what scripts/install-deps.sh installs
# already in it (made once from the minimal root, and kept), to try the build on a release
# rather than the set-up.
# The work folder, $CLUEWICK_FRESH_ROOTS (by default /var/tmp/cluewick-fresh-roots), keeps for
# each release, in a folder named after it, its roots, a package cache its tries share and each
# try's log; results.txt in the work folder lists every try, with its release.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: fresh-root-check.sh [--installed] bookworm|trixie run.sh|test.sh|both|release-check [TRIES]"
installed=""
if [ "${1:-}" = "--installed" ]; then
    installed=yes
    shift
fi
release=${1:-}
what=${2:-}
tries=${3:-2}
case "$release" in
bookworm | trixie) ;;
*) echo "$usage" >&2; exit 2 ;;
esac
case "$what" in
run.sh) commands="scripts/run.sh" ;;
test.sh) commands="scripts/test.sh" ;;
both) commands="scripts/run.sh && scripts/test.sh" ;;
release-check) commands="scripts/install-deps.sh && scripts/build.sh \
    && cd build && ctest -L '^(unit|widget)\$' --output-on-failure --timeout 600 -j2 \
    && ctest -R '^(wmain_test_x11_accessibility|viewer_test|viewer_test_wayland)\$' --output-on-failure --timeout 600 \
    && ctest -R '^lintian_test\$' --output-on-failure" ;;
*) echo "$usage" >&2; exit 2 ;;
esac
case "$tries" in
'' | *[!0-9]* | 0) echo "$usage" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-root-check.sh: needs root (debootstrap, chroot, mounts)" >&2
    exit 1
fi
commit=$(git -C "$repo" rev-parse HEAD)
top=${CLUEWICK_FRESH_ROOTS:-/var/tmp/cluewick-fresh-roots}
work=$top/$release
throwaway_root=$repo/scripts/throwaway-root.sh

# Runs the shell command in the root (scripts/throwaway-root.sh in, with the options given): the
# root a mount of its own, with proc, sys and the machine's devices, a /dev/shm of its own, and
# the release's package cache shared; in mount and process namespaces of its own, and with only
# the environment of a new login.
in_root() { # ROOT COMMAND [OPTION...]
    entered=$1 shell_command=$2
    shift 2
    "$throwaway_root" --package-cache "$work/archives" --own-processes --login-environment "$@" \
        in "$entered" sh -c "$shell_command"
}

remove_root() { # ROOT
    "$throwaway_root" remove "$1"
}

# The release's minimal root, made once, and the package cache its tries share, started from this
# machine's when it is of the same release.
"$throwaway_root" --package-cache "$work/archives" minimal "$release" "$work/base"
start=$work/base
if [ -n "$installed" ]; then
    start=$work/installed
    if [ ! -d "$start" ]; then
        remove_root "$start.new"
        cp -a "$work/base" "$start.new"
        cp /etc/resolv.conf "$start.new/etc/resolv.conf"
        mkdir "$start.new/root/setup"
        cp "$repo/scripts/install-deps.sh" "$repo/scripts/packages.txt" "$start.new/root/setup/"
        echo "Installing the packages of scripts/packages.txt into $start (once)"
        in_root "$start.new" "/root/setup/install-deps.sh" >"$work/installed.log" 2>&1 || {
            tail -n 20 "$work/installed.log" >&2
            echo "fresh-root-check.sh: the packages could not be installed; log: $work/installed.log" >&2
            exit 1
        }
        rm -rf "$start.new/root/setup"
        mv "$start.new" "$start"
    fi
fi

root=$work/try
passed=0
try=1
echo "Commit $commit, $release, $what${installed:+, installed}, $(date -u +%FT%TZ)" >>"$top/results.txt"
while [ "$try" -le "$tries" ]; do
    remove_root "$root"
    cp -a "$start" "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    git clone --quiet "$repo" "$root/root/cluewick"
    git -C "$root/root/cluewick" checkout --quiet --detach "$commit"
    if [ $((try % 2)) -eq 1 ]; then set -- --tmp-in-memory; tmp="/tmp in memory"; else set --; tmp="/tmp on disk"; fi
    log=$work/try-$try.log
    began=$(date +%s)
    if in_root "$root" "cd /root/cluewick && $commands" "$@" </dev/null >"$log" 2>&1 \
        && { [ "$what" != run.sh ] && [ "$what" != both ] || [ -s "$root/root/cluewick/build/screenshots/cluewick.png" ]; }; then
        result=passed
        passed=$((passed + 1))
    else
        result=FAILED
    fi
    echo "try $try of $tries ($release, $what, $tmp): $result in $(($(date +%s) - began)) s (log: $log)" \
        | tee -a "$top/results.txt"
    try=$((try + 1))
done
remove_root "$root"
echo "$passed of $tries fresh $release roots passed $what." | tee -a "$top/results.txt"
[ "$passed" -eq "$tries" ]
