#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the benchmarks in bench/ (Release, in build-bench/), runs them and prints their results
# as Markdown: the figures against their limits, then every benchmark, with the machine they ran
# on. How long a run takes: docs/benchmarks.md.
#
#   scripts/bench.sh [--only PARTS] [BENCHMARK_ARG...]
#
# PARTS is a comma-separated subset of:
#   anagrams  the offline anagrams (anagrams_bench)
#   window    typing, launching and growth, in process (window_bench and launch_bench, offscreen)
#   startup   start-up and memory, whole processes under Xvfb and openbox (whole_process.py)
#   timing    two 60-entry runs at 1 s through a recording handler, at normal and at real-time
#             priority (whole_process.py, over two minutes)
#   profile   where start-up goes: the instructions of each stage, counted by callgrind, for the
#             program and the window's form alone (startup_profile.py)
#   wine      a keystroke's store write under Wine, beside the registry's own call
#             (storewrite_windows); in the default set only once Qt for Windows is built
# Other arguments go to each Google Benchmark, e.g. scripts/bench.sh --only window --benchmark_filter=Tick
set -eu
cd "$(dirname "$0")/.."
# The Python fixtures import each other as the package "support" (tests/support).
export PYTHONPATH="$PWD/tests${PYTHONPATH:+:$PYTHONPATH}"
if [ "${1-}" = "--only" ]; then
    parts=$2
    shift 2
elif scripts/windows/qt-windows.sh --check >/dev/null 2>&1; then
    parts=anagrams,window,startup,timing,profile,wine
else
    parts=anagrams,window,startup,timing,profile
    echo "bench.sh: the Wine figure is left out until Qt for Windows is built (scripts/build-windows.sh)" >&2
fi
wants() { case ",$parts," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }

scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLUEWICK_BUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench >&2
results=build-bench/results
mkdir -p "$results"
rm -f "$results"/*.json "$results"/*.md
load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
# CPU time in jiffies, all and stolen (taken by the host of a virtual machine from it).
cpu_times() { awk '/^cpu / { print $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9, $9 }' /proc/stat; }
cpu_before=$(cpu_times)

if wants anagrams; then
    echo "Running anagrams_bench..." >&2
    build-bench/anagrams_bench --benchmark_out="$results/anagrams_bench.json" --benchmark_out_format=json "$@" >/dev/null 2>&1
fi
if wants window; then
    # On a desktop of its own: a fresh settings store, the recorder as the http handler, and a
    # session bus as a desktop has (GIO announces each launch on it).
    for bench in window_bench launch_bench; do
        echo "Running $bench..." >&2
        dbus-run-session -- /usr/bin/python3 tests/support/desktop.py --handler recorder -- \
            build-bench/$bench --benchmark_out="$results/$bench.json" --benchmark_out_format=json "$@" >/dev/null 2>&1
    done
fi
whole=""
wants startup && whole="startup"
wants timing && whole="${whole:+$whole,}timing"
if [ -n "$whole" ]; then
    echo "Running whole_process.py ($whole)..." >&2
    dbus-run-session -- /usr/bin/python3 bench/whole_process.py --program build-bench/cluewick --form build-bench/form_window --minimal build-bench/minimal_window --stamp build-bench/stamp_handler \
        --diskshim build-bench/bench/libbench_diskshim.so \
        --only "$whole" --out "$results/whole_process.json" >&2
fi
if wants profile; then
    echo "Running startup_profile.py..." >&2
    dbus-run-session -- /usr/bin/python3 bench/startup_profile.py --program build-bench/cluewick --form build-bench/form_window \
        --out "$results/startup_profile.md" >/dev/null
fi
if wants wine; then
    echo "Running storewrite_windows under Wine..." >&2
    CLUEWICK_BUILD_BENCHMARKS=ON scripts/build-windows.sh storewrite_windows >&2
    /usr/bin/python3 tests/windows/wine_run.py build-windows/storewrite_windows.exe >"$results/storewrite_windows.json"
fi

echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
     "$(awk '/^MemTotal/ { printf "%.1f", $2 / 1048576 }' /proc/meminfo) GiB memory," \
     "load average $load_before before the run, $(cut -d ' ' -f 1-3 /proc/loadavg) after," \
     "$(cpu_times | { read -r total steal; echo "$cpu_before" | { read -r total0 steal0
         awk -v t="$((total - total0))" -v s="$((steal - steal0))" 'BEGIN { printf "%.1f", t ? 100 * s / t : 0 }'; }; })" \
     "% of the CPU time stolen by the host"
echo
/usr/bin/python3 bench/table.py "$results"/*.json
if [ -f "$results/startup_profile.md" ]; then
    echo
    cat "$results/startup_profile.md"
fi
