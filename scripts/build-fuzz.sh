#!/bin/sh
# SPDX-License-Identifier: MIT
# Configures and builds the sanitizer tree build-fuzz/ with the clang scripts/packages.txt names
# for this release: the program, the unit tests and the fuzz targets, all with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage. Two compile jobs, as sanitized compiles are heavy. Safe to run again.
set -eu
cd "$(dirname "$0")/.."
clang=$(scripts/install-deps.sh --list | grep -x 'clang-[0-9]*')
CC=$clang CXX=clang++-${clang#clang-} cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLUEWICK_FUZZ=ON >/dev/null
cmake --build build-fuzz -j2
