#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Prints benchmark results as Markdown: first the figures against their limits, then every run.

Arguments are JSON files: Google Benchmark's output (a "benchmarks" list), and whole_process.py's
(a "figures" list, with ratios worked out already). A benchmark repeated several times is shown
by its median; one run once, as it is. The label (a benchmark's goal) and the user counters
follow the times.
"""
import json
import sys

STANDARD = {"name", "family_index", "per_family_instance_index", "run_name", "run_type",
            "repetitions", "repetition_index", "threads", "iterations", "real_time",
            "cpu_time", "time_unit", "aggregate_name", "aggregate_unit", "label",
            "error_occurred", "error_message"}
TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def number(value):
    return f"{value:.0f}" if value == int(value) else f"{value:.3g}"


def rows(report):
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


def wall_ms(reports, prefix, aggregate="median"):
    """A benchmark's wall time in ms, by the start of its run name, or None."""
    for report in reports:
        for run in report.get("benchmarks", []):
            if (run["run_name"] + "/").startswith(prefix + "/") and run.get("aggregate_name") == aggregate \
                    and not run.get("error_occurred"):
                return run["real_time"] * TO_MS[run["time_unit"]]
    return None


def figure(name, program, limit, goal, met, note=""):
    return {"figure": name, "program": program, "limit": limit, "unit": "ms",
            "ratio": program / limit if program is not None and limit else None, "goal": goal,
            "met": met, "note": note}


def in_process_figures(reports):
    """The window_bench figures, each a median against the median of its limit."""
    if wall_ms(reports, "Keystroke/chars:10") is None and wall_ms(reports, "Launch/handler_sleep_s:0") is None \
            and wall_ms(reports, "Tick/counter:1") is None:
        return []
    key, write = wall_ms(reports, "Keystroke/chars:10"), wall_ms(reports, "WriteRename/chars:10")
    synced_write = wall_ms(reports, "WriteFsyncRename/chars:10")
    hand_over = wall_ms(reports, "StoreWrite/chars:10")
    big_key, big_write = wall_ms(reports, "Keystroke/chars:100000"), wall_ms(reports, "WriteRename/chars:100000")
    launch, bare = wall_ms(reports, "Launch/handler_sleep_s:0"), wall_ms(reports, "MinimalLaunch/handler_sleep_s:0")
    slow, slow_bare = wall_ms(reports, "Launch/handler_sleep_s:5"), wall_ms(reports, "MinimalLaunch/handler_sleep_s:5")
    tick, late_tick = wall_ms(reports, "Tick/counter:1"), wall_ms(reports, "Tick/counter:10000")
    noise = max(wall_ms(reports, "Tick/counter:1", "stddev") or 0, wall_ms(reports, "Tick/counter:10000", "stddev") or 0)

    def ok(*conditions):
        return None if any(c is None for c in conditions) else all(conditions)

    return [
        figure("Typing: one key in a detail box, store write included, vs write + rename", key, write,
               "ratio <= 1.5, < 16 ms", ok(key and write and key / write <= 1.5, key and key < 16)),
        figure("Typing: a keystroke's cost to the store on the window's thread (its hand-over), vs write + rename",
               hand_over, write, "ratio <= 0.1", ok(hand_over and write and hand_over / write <= 0.1)),
        figure("Typing: one key in a detail box, vs write + fsync + rename (its former cost)", key, synced_write,
               "ratio <= 0.5", ok(key and synced_write and key / synced_write <= 0.5)),
        figure("Launching: UI thread in one launch, vs plain C GIO calls", launch, bare, "ratio <= 1.2",
               ok(launch and bare and launch / bare <= 1.2)),
        figure("Launching with a handler that sleeps 5 s, vs plain C GIO calls", slow, slow_bare,
               "ratio <= 1.2, no wait", ok(slow and slow_bare and slow / slow_bare <= 1.2, slow and slow < 1000)),
        figure("Growth: one key in a box of 100,000 characters, vs write + rename", big_key, big_write,
               "< 16 ms", ok(big_key and big_key < 16)),
        figure("Growth: a tick at counter 10,000, vs at counter 1", late_tick, tick, "equal within noise",
               ok(late_tick and tick and abs(late_tick - tick) <= 2 * noise),
               "noise: the larger standard deviation, %.3g ms" % noise),
    ]


def main():
    reports = []
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as f:
            reports.append(json.load(f))

    figures = in_process_figures(reports) + [f for report in reports for f in report.get("figures", [])]
    if figures:
        print("| Figure | Cluewick | Limit | Ratio | Goal | Met | Note |")
        print("|---|---|---|---|---|---|---|")
        for row in figures:
            value = lambda v: "—" if v is None else f"{number(v) if v >= 100 else f'{v:.3g}'} {row['unit']}"
            ratio = "—" if row["ratio"] is None else f"{row['ratio']:.2f}"
            met = {True: "yes", False: "**no**", None: "—"}[row["met"]]
            print(f"| {row['figure']} | {value(row['program'])} | {value(row['limit'])} | {ratio} | {row['goal']} "
                  f"| {met} | {row.get('note', '')} |")
        print()

    print("| Benchmark | Wall time (median) | CPU time (median) | Goal | Counters |")
    print("|---|---|---|---|---|")
    for report in reports:
        for row in rows(report) if "benchmarks" in report else []:
            print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
