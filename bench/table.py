#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Prints the results of Google Benchmark runs (their JSON files) as one Markdown table.

A benchmark repeated several times is shown by its median; one run once, as it is. The label
(a benchmark's goal) and the user counters follow the times.
"""
import json
import sys

STANDARD = {"name", "family_index", "per_family_instance_index", "run_name", "run_type",
            "repetitions", "repetition_index", "threads", "iterations", "real_time",
            "cpu_time", "time_unit", "aggregate_name", "aggregate_unit", "label",
            "error_occurred", "error_message"}


def number(value):
    return f"{value:.0f}" if value == int(value) else f"{value:.3g}"


def rows(path):
    with open(path, encoding="utf-8") as f:
        report = json.load(f)
    for run in report["benchmarks"]:
        if run.get("error_occurred"):
            yield run["run_name"], "skipped", "", run.get("error_message", ""), ""
        elif run["run_type"] == "iteration" and run.get("repetitions", 1) <= 1 \
                or run.get("aggregate_name") == "median":
            unit = run["time_unit"]
            counters = ", ".join(f"{k} = {number(run[k])}" for k in run if k not in STANDARD)
            yield (run["run_name"], f"{number(run['real_time'])} {unit}",
                   f"{number(run['cpu_time'])} {unit}",
                   run.get("label", ""), counters)


def main():
    print("| Benchmark | Wall time (median) | CPU time (median) | Goal | Counters |")
    print("|---|---|---|---|---|")
    for path in sys.argv[1:]:
        for row in rows(path):
            print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
