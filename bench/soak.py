#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A long entry run of the real program, watched for leaks, zombies and early entries.

    soak.py [--program build/cluewick] [--entries 1000] [--delay 1]

Starts the program on a private X server with a window manager (tests/support/xsession.py) and
an isolated desktop whose http handler records each launch (tests/support/desktop.py). Types
the viewer's details, the total and the delay, presses Enter and watches the run:
  - the arrivals at the handler: exactly --entries of them, the k-th no earlier than k delays
    after Enter was pressed;
  - the program's resident memory, open file descriptors (the fewest open over the following
    delay) and child processes, sampled every 100 arrivals, and its children checked for
    zombies many times a second throughout;
  - the final status line, read through the accessibility bus. Accessibility is switched on
    only once the run is over, as a screen reader would, so that it costs the run nothing.
Prints the figures as Markdown and exits with 0 when every goal is met: memory and descriptors
grow less than 1% from the 100th arrival on, no child is left a zombie for a second or more or
at the end, and the count, the times and the status are right.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import psutil

from support import desktop, processes, viewer
from support.program import Program
from support.xsession import XSession

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE_EVERY = 100


def resident_kib(pid):
    return psutil.Process(pid).memory_info().rss // 1024


def arrivals(record_file):
    if not os.path.exists(record_file):
        return []
    with open(record_file, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.endswith("\n")]


def fill_box(program, box, text):
    program.click(box)
    program.press("ctrl+a", "BackSpace")
    program.type(text)


def status_through_accessibility(session):
    """The texts of the program's labels, once a screen reader has switched accessibility on."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                    "variant:boolean:true"], env=session.env, check=True, stdout=subprocess.DEVNULL)
    pyatspi = viewer.read_screen(session)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        labels = [label for app in pyatspi.Registry.getDesktop(0) if app is not None and app.name == "cluewick"
                  for label in viewer.labels_of(app)]
        if labels:
            return labels
        time.sleep(0.5)
    return []


def growth(samples, key):
    first = samples[0][key]
    return max(100.0 * (sample[key] - first) / first for sample in samples)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "cluewick"))
    parser.add_argument("--entries", type=int, default=1000)
    parser.add_argument("--delay", type=float, default=1.0)
    args = parser.parse_args()
    delay_text = ("%g" % args.delay)

    root = tempfile.mkdtemp(prefix="cluewick-soak-")
    program = None
    # A session bus, as on a desktop. Qt asks it for the accessibility bus once, when the bus
    # appears: it is started on demand, by the screen reader's request once the run is over.
    session = XSession(screen="1024x768x24", session_bus=True)
    try:
        session.__enter__()
        env = desktop.isolated_environment(root, base=session.env)
        record_file = env["CLUEWICK_RECORD_FILE"]

        program = Program([os.path.abspath(args.program)], env).start()
        fill_box(program, "txtName", "Ada Soak")
        fill_box(program, "txtPhone", "020 7946 0000")
        fill_box(program, "txtEMail", "ada@example.org")
        fill_box(program, "txtTotalEntries", str(args.entries))
        fill_box(program, "txtEntryDelay", delay_text)
        start = time.time()
        program.click("cmdEnter")
        process = program.process

        samples = []
        zombies = {}  # pid -> [command, first seen, last seen]
        most_children = most_descriptors = 0
        deadline = time.monotonic() + args.entries * args.delay * 1.5 + 60
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise RuntimeError("the program exited with status %d" % process.returncode)
            now = time.monotonic()
            kids = processes.children(process.pid)
            most_children = max(most_children, len(kids))
            most_descriptors = max(most_descriptors, psutil.Process(process.pid).num_fds())
            for pid, state in kids:
                if state == psutil.STATUS_ZOMBIE:
                    zombies.setdefault(pid, [processes.command_name(pid), now, now])[2] = now
            count = len(arrivals(record_file))
            if count >= (len(samples) + 1) * SAMPLE_EVERY:
                # A launch under way holds a few descriptors for a moment; one that leaked stays
                # open. The fewest open over the next delay are those that stay.
                descriptors = []
                for _ in range(10):
                    descriptors.append(psutil.Process(process.pid).num_fds())
                    time.sleep(args.delay / 10)
                kids = processes.children(process.pid)
                samples.append({"arrivals": count, "rss": resident_kib(process.pid),
                                "fds": min(descriptors), "children": len(kids),
                                "zombies": sum(1 for _, state in kids if state == psutil.STATUS_ZOMBIE)})
                print("%(arrivals)5d arrivals: %(rss)d KiB, %(fds)d descriptors, %(children)d children, "
                      "%(zombies)d zombies" % samples[-1], flush=True)
            if count >= args.entries:
                break
            time.sleep(0.02)
        # Anything more than the total would arrive within a delay or two.
        time.sleep(3 * args.delay)
        records = arrivals(record_file)
        left_over = processes.children(process.pid)
        recorders = {record["pid"] for record in records}

        early = [k for k, record in enumerate(sorted(r["time"] for r in records), 1)
                 if record < start + k * args.delay]
        times = sorted(r["time"] - start for r in records)
        lateness = [t - k * args.delay for k, t in enumerate(times, 1)]
        labels = status_through_accessibility(session)
        expected_status = "Complete. Sent %d of %d entries." % (args.entries, args.entries)

        rss_growth = growth(samples, "rss") if samples else float("nan")
        fd_growth = growth(samples, "fds") if samples else float("nan")
        print()
        print("| arrivals | resident memory (KiB) | open descriptors | children | zombies |")
        print("|---:|---:|---:|---:|---:|")
        for s in samples:
            print("| %(arrivals)d | %(rss)d | %(fds)d | %(children)d | %(zombies)d |" % s)
        print()
        print("- arrivals: %d (expected %d)" % (len(records), args.entries))
        print("- arrivals earlier than k x %gs after Enter: %d" % (args.delay, len(early)))
        if lateness:
            print("- lateness of the k-th arrival past k x %gs: min %.3f s, max %.3f s, last %.3f s"
                  % (args.delay, min(lateness), max(lateness), lateness[-1]))
        print("- status line read through AT-SPI: %s" % ("present" if expected_status in labels else "MISSING"))
        print("  (labels: %s)" % [label for label in labels if label.startswith(("Complete", "Sent", "Could"))])
        print("- resident memory growth from the 100th arrival: %.2f%% at most" % rss_growth)
        print("- descriptor growth from the 100th arrival: %.2f%% at most" % fd_growth)
        # Every child is a zombie for the moment between its exit and its parent's wait; one
        # that outlives a second, or is left at the end, was never waited for.
        lingering = [pid for pid, (_, first, last) in zombies.items() if last - first >= 1.0]
        lifetimes = [last - first for _, first, last in zombies.values()]
        print("- most descriptors at any moment (a launch under way): %d" % most_descriptors)
        print("- most children at once: %d; children left at the end: %d" % (most_children, len(left_over)))
        print("- zombies seen: %d (%s), of them the recording handler itself: %d; longest seen as a zombie: "
              "%.0f ms; lingering a second or more: %d"
              % (len(zombies), sorted({name for name, _, _ in zombies.values()}),
                 len(recorders & set(zombies)), 1000 * max(lifetimes, default=0), len(lingering)))
        ok = (len(records) == args.entries and not early and expected_status in labels
              and rss_growth < 1 and fd_growth < 1 and not lingering and not left_over)
        print("- goals met: %s" % ("yes" if ok else "NO"))
        return 0 if ok else 1
    finally:
        if program is not None:
            processes.stop(program.process)
        session.stop()
        shutil.rmtree(root, ignore_errors=True)

if __name__ == "__main__":
    sys.exit(main())
