#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds Cluewick for Windows (scripts/build-windows.sh) and runs its tests under Wine on a
# private X server: the unit and widget tests, the window and the registry store in one private
# Wine prefix; then the packages end to end, each in a prefix of its own made by the test; then
# two builds of the commit from two clones, which must publish the same bytes (some minutes).
# Safe to run again.
set -eu
cd "$(dirname "$0")/.."
# The Python fixtures import each other as the package "support" (tests/support), and the
# tests the packaging scripts' own module.
export PYTHONPATH="$PWD/tests:$PWD/scripts/windows${PYTHONPATH:+:$PYTHONPATH}"
scripts/build-windows.sh
/usr/bin/python3 tests/support/xsession.py -- /usr/bin/python3 tests/windows/wine_run.py --display -- \
    ctest --test-dir build-windows --output-on-failure --timeout 600 -E wine_e2e_test
# Outside the shared prefix's environment, as a viewer's Windows would be.
/usr/bin/python3 tests/support/xsession.py -- \
    ctest --test-dir build-windows --output-on-failure --timeout 3600 -R wine_e2e_test
exec /usr/bin/python3 tests/windows/reproducible_test.py
