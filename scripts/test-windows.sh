#!/bin/sh
# Builds Cluewick for Windows (scripts/build-windows.sh) and runs its tests under Wine: the
# unit and widget tests, the window and the registry store, and the packages end to end, in
# private Wine prefixes on a private X server. Safe to run again.
set -eu
cd "$(dirname "$0")/.."
scripts/build-windows.sh
exec python3 tests/support/xsession.py -- python3 tests/windows/wine_run.py --display -- \
    ctest --test-dir build-windows --output-on-failure --timeout 600 "$@"
