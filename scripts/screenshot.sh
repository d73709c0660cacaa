#!/bin/sh
# Regenerates the README's picture, docs/screenshot.png, from a fresh build of the program.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
/usr/bin/python3 tests/support/xsession.py -- \
    /usr/bin/python3 tests/support/screenshot.py --program build/cluewick --fresh-settings docs/screenshot.png
