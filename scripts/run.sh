#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs what is missing, builds and starts Cluewick. With no display, the program starts on a
# virtual X server and a screenshot of its window is saved.
set -eu
cd "$(dirname "$0")/.."
# The Python fixtures import each other as the package "support" (tests/support).
export PYTHONPATH="$PWD/tests${PYTHONPATH:+:$PYTHONPATH}"
scripts/install-deps.sh --program
CLUEWICK_BUILD_TESTS=OFF scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/cluewick
fi
echo "No display: starting Cluewick on a virtual X server."
exec /usr/bin/python3 tests/support/xsession.py -- \
    /usr/bin/python3 tests/support/screenshot.py --program build/cluewick --keep-running \
    build/screenshots/cluewick.png
