#!/bin/sh
# SPDX-License-Identifier: MIT
# Configures and builds the program (build/cluewick) and its tests, or only the named targets:
#     scripts/build.sh [TARGET...]
# CLUEWICK_BUILD_TESTS=OFF leaves the tests out, and with them the tools they need;
# CLUEWICK_SYSTEM_TESTS=OFF keeps only the unit and widget tests, which need no more than the build.
# Safe to run again.
set -eu
cd "$(dirname "$0")/.."
# Every time stamp of the build is the commit's, so that the same commit gives the same bytes
# (Qt's rcc and mingw's strip read only this).
if commit_time=$(git log -1 --format=%ct 2>/dev/null); then
    export SOURCE_DATE_EPOCH="$commit_time"
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
    -DBUILD_TESTING="${CLUEWICK_BUILD_TESTS:-ON}" -DCLUEWICK_SYSTEM_TESTS="${CLUEWICK_SYSTEM_TESTS:-ON}" >/dev/null
cmake --build build ${1:+--target "$@"}
