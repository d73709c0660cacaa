#!/bin/sh
# SPDX-License-Identifier: MIT
# The soak: a 1000-entry run at a 1 s delay of the real program (built if needed) on a private
# X server, through a recording http handler, watched for leaks and zombies. Takes about 17
# minutes; prints the figures for bench/RESULTS.md and exits with 1 if a goal is missed.
#     scripts/soak.sh [--entries N] [--delay SECONDS]
set -eu
cd "$(dirname "$0")/.."
# The Python fixtures import each other as the package "support" (tests/support).
export PYTHONPATH="$PWD/tests${PYTHONPATH:+:$PYTHONPATH}"
scripts/build.sh cluewick
# Debian's own interpreter, where python3-pyatspi lives.
exec /usr/bin/python3 bench/soak.py --program build/cluewick "$@"
