#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages listed in scripts/packages.txt that are missing. Safe to run again.
#   install-deps.sh              everything: build, program, tests and benchmarks
#   install-deps.sh --program    only what building and running the program takes
#   install-deps.sh --quick      only what building and the unit and widget tests take
#   install-deps.sh --windows-qt only what building Qt for Windows takes, and its source's list
#   install-deps.sh --tsan-qt    only what building Qt with ThreadSanitizer takes, and its source's list
#   install-deps.sh --list       print, one a line, the names "everything" takes on this release
set -eu
here=$(cd "$(dirname "$0")" && pwd)
list=$here/packages.txt

# This machine's release, by its code name; the releases the list names a package for, and of
# those the one named last on a line, whose names a release not named takes.
# shellcheck source=/dev/null
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
named=$(grep -v '^#' "$list" | grep -o '[a-z]*:' | tr -d ':')
known=$(echo "$named" | sort -u | tr '\n' ' ')
case " $known " in
*" $release "*) ;;
*) echo "install-deps.sh: this machine's release is \"${release:-unknown}\"; the package list knows" \
        "${known% }: trying ${named##*[!a-z]}'s names" >&2 ;;
esac

# The list's packages for this release, from its first line up to the line given (all if none):
# of a line "bookworm:clang-14 trixie:clang-19", the name this release takes.
packages_up_to() {
    sed "${1:+/^# $1/q}" "$list" | awk -v release="$release" '
        /^#/ || NF == 0 { next }
        {
            name = ""
            for (i = 1; i <= NF; i++) {
                split($i, part, ":")
                if (part[1] == release || (i == NF && name == ""))
                    name = part[2] == "" ? part[1] : part[2]
            }
            print name
        }'
}

# Both builds of Qt from Debian's source: its build tools, dpkg-source, and Debian's own Qt,
# whose revision is the one fetched.
qt_from_source="cmake ninja-build perl dpkg-dev qt6-base-dev"

source_list=""
case "${1:-}" in
--list)
    packages_up_to ""
    exit 0 ;;
--program)
    packages=$(packages_up_to "Tests and benchmarks only") ;;
--quick)
    packages=$(packages_up_to "Running without a display") ;;
--windows-qt)
    packages="$qt_from_source python3 qt6-base-dev-tools g++-mingw-w64-x86-64-posix"
    source_list=yes ;;
--tsan-qt)
    packages="$qt_from_source g++ pkg-config libicu-dev libfontconfig-dev libfreetype-dev"
    source_list=yes ;;
*)
    packages=$(packages_up_to "") ;;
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
if [ -n "$source_list" ] && ! grep -rqs '^\(Types: \)\?deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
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
