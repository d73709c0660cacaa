#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages listed in scripts/packages.txt that are missing. Safe to run again.
#   install-deps.sh              everything: build, program, tests and benchmarks
#   install-deps.sh --program    only what building and running the program takes
#   install-deps.sh --quick      only what building and the unit and widget tests take
#   install-deps.sh --windows-qt only what building Qt for Windows takes, and its source's list
set -eu
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-}" in
--program)
    packages=$(sed '/^# Tests and benchmarks only/q' "$here/packages.txt" | grep -v -e '^#' -e '^$') ;;
--quick)
    packages=$(sed '/^# Running without a display/q' "$here/packages.txt" | grep -v -e '^#' -e '^$') ;;
--windows-qt)
    packages="cmake ninja-build perl python3 qt6-base-dev qt6-base-dev-tools dpkg-dev
              g++-mingw-w64-x86-64-posix" ;;
*)
    packages=$(grep -v -e '^#' -e '^$' "$here/packages.txt") ;;
esac

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Wait for another apt or dpkg to finish rather than fail on its lock.
apt_get="$sudo apt-get -o DPkg::Lock::Timeout=600"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

# Qt's source comes through apt-get source, which needs the source lists of the same archive.
need_update=""
if [ "${1:-}" = "--windows-qt" ] && ! grep -rqs '^\(Types: \)\?deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            | $sudo tee /etc/apt/sources.list.d/cluewick-deb-src.sources >/dev/null
    else
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list \
            | $sudo tee /etc/apt/sources.list.d/cluewick-deb-src.list >/dev/null
    fi
    need_update=yes
fi
[ -z "$missing" ] && [ -z "$need_update" ] && exit 0

# A new machine's package lists are empty until the first update. apt-get update does not wait
# for the package lists' lock as it waits for dpkg's: while another apt holds it, try again.
waited=0
while ! output=$(LC_ALL=C $apt_get update -qq 2>&1); do
    case "$output" in
    *"Could not get lock /var/lib/apt/lists/lock"*) [ "$waited" -lt 600 ] || { echo "$output" >&2; exit 1; } ;;
    *) echo "$output" >&2; exit 1 ;;
    esac
    sleep 5
    waited=$((waited + 5))
done
[ -z "$output" ] || echo "$output"
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
# shellcheck disable=SC2086
$apt_get install -y -qq --no-install-recommends $missing
