#!/bin/sh
# SPDX-License-Identifier: MIT
# Configures and builds the thread sanitizer tree build-tsan/: the program's libraries and the
# unit and widget tests, all with ThreadSanitizer, against a Qt built with it (scripts/qt-tsan.sh,
# built first if missing). Safe to run again.
set -eu
cd "$(dirname "$0")/.."
# Qt's prefix is the script's last line; a failed Qt build stops here, with its own error.
qt=$(scripts/qt-tsan.sh)
qt=$(printf '%s\n' "$qt" | tail -n 1)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$qt" \
    -DCLUEWICK_TSAN=ON >/dev/null
cmake --build build-tsan -j4
