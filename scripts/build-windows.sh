#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds Cluewick for 64-bit Windows: Qt first if its cache is missing or stale (most of an
# hour, once), then the program and its tests with mingw-w64 into build-windows/, each program
# with the DLLs and plugins it needs beside it.
#     scripts/build-windows.sh [TARGET...]
# CLUEWICK_BUILD_TESTS=OFF leaves the tests out; CLUEWICK_BUILD_BENCHMARKS=ON adds the
# benchmark that runs under Wine. Safe to run again. The packages are signed
# when a signing key is named (see scripts/windows/sign.sh).
set -eu
cd "$(dirname "$0")/.."
# Every time stamp of the build is the commit's, so that the same commit gives the same bytes
# (Qt's rcc and mingw's strip read only this).
if commit_time=$(git log -1 --format=%ct 2>/dev/null); then
    export SOURCE_DATE_EPOCH="$commit_time"
fi
# Qt's prefix is the script's last line; a failed Qt build stops here, with its own error.
qt=$(scripts/windows/qt-windows.sh)
qt=$(printf '%s\n' "$qt" | tail -n 1)
scripts/install-deps.sh
# Qt's own toolchain file finds Qt and the host tools, then loads ours for the compiler.
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/scripts/windows/mingw-toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DCLUEWICK_QT_SOURCE="$(dirname "$qt")/qt6-base-source/tree" \
    -DBUILD_TESTING="${CLUEWICK_BUILD_TESTS:-ON}" -DCLUEWICK_BUILD_BENCHMARKS="${CLUEWICK_BUILD_BENCHMARKS:-OFF}" >/dev/null
cmake --build build-windows ${1:+--target "$@"}
