#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the normal tree's tests (as scripts/test.sh does) while stress-ng keeps two cores busy, as
# on a shared CI machine, several rounds in a row; stops at the first round that fails.
#     scripts/test-loaded.sh [ROUNDS [CTEST-ARGUMENTS...]]     (3 rounds of every test by default)
# e.g. scripts/test-loaded.sh 5 -R viewer_test runs one test five times.
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-3}
[ $# -eq 0 ] || shift
scripts/install-deps.sh
scripts/build.sh
stress-ng --cpu 2 --quiet &
stress=$!
trap 'kill "$stress"' EXIT
trap 'exit 130' INT TERM
round=1
while [ "$round" -le "$rounds" ]; do
    began=$(date +%s)
    (cd build && ctest --output-on-failure --timeout 600 -j2 "$@")
    echo "Round $round of $rounds passed under load in $(($(date +%s) - began)) s."
    round=$((round + 1))
done
