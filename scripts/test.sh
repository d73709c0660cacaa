#!/bin/sh
# Installs what is missing, builds, and runs every test. Safe to run again.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
ctest --output-on-failure --timeout 600 -j2
