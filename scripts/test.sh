#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: first in the normal tree, then the
# unit tests and the fuzz targets (20000 inputs each, fixed seed) in the sanitizer tree, then,
# where Qt for Windows has been built, the Windows build's tests under Wine.
# Safe to run again.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
(cd build && ctest --output-on-failure --timeout 600 -j2)
scripts/build-fuzz.sh
(cd build-fuzz && ctest --output-on-failure --timeout 600 -j2)
if scripts/windows/qt-windows.sh --check; then
    scripts/test-windows.sh
else
    echo "Windows tests skipped: $(scripts/windows/qt-windows.sh --missing)"
fi
