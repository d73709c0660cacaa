#!/bin/sh
# SPDX-License-Identifier: MIT
# Configures and builds the sanitizer tree build-fuzz/ with clang 14: the program, the unit
# tests and the fuzz targets, all with AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage. Two compile jobs, as sanitized compiles are heavy. Safe to run again.
set -eu
cd "$(dirname "$0")/.."
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLUEWICK_FUZZ=ON >/dev/null
cmake --build build-fuzz -j2
