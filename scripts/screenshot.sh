#!/bin/sh
# SPDX-License-Identifier: MIT
# Regenerates the README's picture, docs/screenshot.png, from the start scenario of the
# end-to-end tests, run on a fresh build of the program.
set -eu
cd "$(dirname "$0")/.."
# The Python fixtures import each other as the package "support" (tests/support).
export PYTHONPATH="$PWD/tests${PYTHONPATH:+:$PYTHONPATH}"
scripts/install-deps.sh
scripts/build.sh
CLUEWICK_PROGRAM=build/cluewick CLUEWICK_SCREENSHOT_DIR=build/screenshots \
    /usr/bin/python3 tests/e2e/viewer_test.py ViewerTest.test_fresh_window
cp build/screenshots/start.png docs/screenshot.png
echo "docs/screenshot.png regenerated from build/screenshots/start.png"
