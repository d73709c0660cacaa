#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the fuzz targets long, one after the other, in the sanitizer tree (built if needed):
#     scripts/fuzz-long.sh [-r RUNS] [-t SECONDS] [-l MAX_LEN] [TARGET...]
# RUNS inputs per target (default 10000000), or until SECONDS have passed if given; inputs of
# at most MAX_LEN bytes (default: libFuzzer's choice from the corpus, at least 4096). TARGETs
# are leadingnumber, entryaddress, anagramquery and entrycheck (default all). Each run starts
# from a random seed, printed in its log, and from the committed corpus plus what earlier long
# runs kept; the new inputs are kept in build-fuzz/fuzz-long/<target>/, the log is
# build-fuzz/fuzz-long/<target>.log, and an input that breaks a property or trips a sanitizer
# is saved as build-fuzz/fuzz-long/crash-<sha1>. Exits with 1 if any target found one.
set -eu
cd "$(dirname "$0")/.."
runs=10000000
options=""
while getopts r:t:l: flag; do
    case $flag in
        r) runs=$OPTARG ;;
        t) options="$options -max_total_time=$OPTARG" ;;
        l) options="$options -max_len=$OPTARG" ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- leadingnumber entryaddress anagramquery entrycheck

scripts/build-fuzz.sh
out=$PWD/build-fuzz/fuzz-long
mkdir -p "$out"
status=0
for target in "$@"; do
    echo "fuzz_$target: $runs runs$options, log in $out/$target.log"
    # shellcheck disable=SC2086
    if CLUEWICK_FUZZ_WORK="$out/$target" tests/fuzz/run-target.sh "build-fuzz/fuzz_$target" \
        "tests/fuzz/corpus/$target" -runs="$runs" -print_final_stats=1 -artifact_prefix="$out/" $options \
        >"$out/$target.log" 2>&1; then
        grep -E '^(Done|stat::number_of_executed_units)' "$out/$target.log" || true
    else
        status=1
        echo "fuzz_$target FOUND A PROBLEM:"
        tail -n 30 "$out/$target.log"
    fi
done
exit $status
