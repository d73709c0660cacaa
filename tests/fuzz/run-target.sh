#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a fuzz target from its committed corpus:
#     run-target.sh TARGET CORPUS [LIBFUZZER-OPTION...]
# libFuzzer writes the new inputs it finds into its first corpus folder and only reads the
# others: the first is a temporary folder, removed afterwards, or $CLUEWICK_FUZZ_WORK (kept)
# when set, so the committed corpus is never written. An input that breaks a property or
# trips a sanitizer is saved in the current folder as crash-<sha1>.
set -eu
target=$1
corpus=$2
shift 2
if [ -n "${CLUEWICK_FUZZ_WORK:-}" ]; then
    work=$CLUEWICK_FUZZ_WORK
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
# A shorter quarantine keeps the memory, and the time spent faulting it in, small: twice the
# inputs a second.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
# A single input that takes seconds is a hang.
"$target" -timeout=10 "$@" "$work" "$corpus"
