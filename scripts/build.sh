#!/bin/sh
# Configures and builds the program (build/cluewick) and its tests, or only the named targets:
#     scripts/build.sh [TARGET...]
# Safe to run again.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build ${1:+--target "$@"}
