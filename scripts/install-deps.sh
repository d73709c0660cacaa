#!/bin/sh
# Installs the Debian packages listed in scripts/packages.txt that are missing. Safe to run again.
#   install-deps.sh            everything: build, program, tests and benchmarks
#   install-deps.sh --program  only what building and running the program takes
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--program" ]; then
    packages=$(sed '/^# Tests and benchmarks only/q' "$here/packages.txt" | grep -v -e '^#' -e '^$')
else
    packages=$(grep -v -e '^#' -e '^$' "$here/packages.txt")
fi

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
# A new machine's package lists are empty until the first update.
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing
