#!/bin/sh
# Builds the benchmarks in bench/ (Release, in build-bench/), runs every one and prints their
# results as a Markdown table, with the machine they ran on. Extra arguments go to each
# benchmark, e.g. scripts/bench.sh --benchmark_filter=Lookup
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLUEWICK_BUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench >&2
results=build-bench/results
mkdir -p "$results"
rm -f "$results"/*.json
for bench in build-bench/*_bench; do
    name=$(basename "$bench")
    echo "Running $name..." >&2
    "$bench" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" >/dev/null 2>&1
done
echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
     "$(awk '/^MemTotal/ { printf "%.1f", $2 / 1048576 }' /proc/meminfo) GiB memory, load $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
/usr/bin/python3 bench/table.py "$results"/*.json
