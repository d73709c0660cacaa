#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The program's whole-process figures, on a private X server with a window manager.

    whole_process.py --program PATH --form PATH --minimal PATH --stamp PATH --diskshim PATH
                     [--also NAME=PATH ...] [--runs N] [--only startup,timing] --out FILE.json

startup  From exec to the window mapped (the window manager's frame holding it is mapped, as
         seen by an X client listening on the root window), the CPU time the process had used
         by then, and the resident memory (VmRSS) one second later. Started in turn, one
         unmeasured round first, the order reversed every other round: the program as a
         returning viewer's (its store holds the details) and as a first start (no store); the
         limit of start-up, the window's form alone (bench/form_window.cpp: the same controls,
         texts, fonts and icons, no store, word list or launcher); the limit of memory, an
         empty window of the same size; the program on a disk whose syncs take 150 ms (the disk
         shim); and any other build named with --also, as a returning viewer's.
timing   A 60-entry run at 1 s: the store is written beforehand, the program started and its
         "Enter" button clicked with xdotool. The http handler is stamp_handler (built in
         bench/), which records the time it started and its process id, as
         tests/support/recorder.py does but without Python's start-up in between. The moment of
         each launch is the program's fork that starts it, as the kernel stamps it (perf, event
         sched:sched_process_fork); the handlers' stamps are reported beside, with the handler's
         own start jitter measured apart. Launch k (from 0) is compared with start + k x
         interval, start being the least over the run of (moment - k x interval), so a constant
         delay cancels and each deviation is a lateness. The run is made twice: as the program is normally started, and at
         real-time priority (chrt --rr 10), which shows the timer's own accuracy when a loaded
         machine does not keep the program from running.
Both run on an isolated desktop (tests/support/desktop.py) whose http handler is stamp_handler.
"""

import argparse
import contextlib
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import psutil
from Xlib import X, display, error

from support import processes, settings
from support.desktop import isolated_environment
from support.displays import X11Display
from support.program import Program
from support.window import BOXES
from support.xsession import XSession

ENTRIES = 60
INTERVAL_S = 1.0


class MapWatcher:
    """Sees top-level windows being mapped, through the root window's structure events."""

    def __init__(self, display_name):
        self.display = display.Display(display_name)
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.pid_atom = self.display.intern_atom("_NET_WM_PID")
        self.display.sync()

    def _owned_by(self, window, pid):
        """The window of that process at or below the window, or None."""
        try:
            prop = window.get_full_property(self.pid_atom, X.AnyPropertyType)
            if prop is not None and len(prop.value) and prop.value[0] == pid:
                return window
            for child in window.query_tree().children:
                found = self._owned_by(child, pid)
                if found is not None:
                    return found
        except error.XError:
            pass
        return None

    def wait_mapped(self, process, timeout=30):
        """The monotonic time the process's window was mapped, and its X id."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise RuntimeError("%s exited with status %d" % (process.args[0], process.returncode))
            if not self.display.pending_events():
                select.select([self.display.fileno()], [], [], 0.1)
                if not self.display.pending_events():
                    continue
            event = self.display.next_event()
            if event.type != X.MapNotify:
                continue
            mapped = time.monotonic()
            client = self._owned_by(event.window, process.pid)
            if client is not None:
                return mapped, client.id
        raise RuntimeError("no window of %s was mapped" % process.args[0])

    def drain(self):
        while self.display.pending_events():
            self.display.next_event()


def resident_mb(pid):
    """The resident memory (VmRSS), and of it the anonymous memory (RssAnon: what is neither a
    file's pages, shared libraries' among them, nor shared memory), in MB."""
    memory = psutil.Process(pid).memory_info()
    return memory.rss / 2**20, (memory.rss - memory.shared) / 2**20


@contextlib.contextmanager
def mapped_start(watcher, command, env, before=None):
    """Starts the command, after calling before() if given, and gives (process, start-up in ms)
    once its window is mapped; the process is stopped on leaving."""
    if before is not None:
        before()
    watcher.drain()
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        mapped, _ = watcher.wait_mapped(process, timeout=300)
        yield process, (mapped - started) * 1000
    finally:
        processes.stop(process, timeout=120)


def start_once(watcher, program, env, before=None):
    """Start-up in ms, the CPU time spent by then in ms, and resident and anonymous memory in
    MB a second after mapping."""
    with mapped_start(watcher, [program], env, before) as (process, startup_ms):
        cpu = processes.cpu_ms(process.pid)
        time.sleep(1.0)
        return (startup_ms, cpu) + resident_mb(process.pid)


def store_name(executable):
    """The name the program of that file keeps its store under."""
    return os.path.splitext(os.path.basename(executable))[0]


def write_store(env, executable, entries, interval_s):
    """A returning viewer's store, for the program of that file name."""
    settings.write(env["XDG_CONFIG_HOME"],
                   {"Settings": {"Name": "Jo Bloggs", "Phone": "01234 567890", "EMail": "jo@example.org",
                                 "Total Entries": "%d" % entries, "Entry Delay": "%g" % interval_s}},
                   store_name(executable))


def first_start(env, executable):
    """An environment whose store folder holds nothing of the program's, and what to call before
    each start in it so that it stays so."""
    first_env = dict(env, XDG_CONFIG_HOME=os.path.join(env["XDG_CONFIG_HOME"], "first-start"))
    store = settings.path(first_env["XDG_CONFIG_HOME"], store_name(executable))

    def forget_store():
        if os.path.exists(store):
            os.remove(store)

    return first_env, forget_store


def figure(name, program, limit, unit, goal, met, note=""):
    return {"figure": name, "program": program, "limit": limit, "unit": unit,
            "ratio": program / limit if program is not None and limit else None, "goal": goal, "met": met,
            "note": note}


def measure_startup(session, args, env):
    watcher = MapWatcher(session.display)
    write_store(env, args.program, 15, 5)
    first_env, forget_first_store = first_start(env, args.program)
    # The same program on a disk whose every sync takes 150 ms (the disk shim preloaded).
    slow_env = slow_disk_environment(env, args)
    contenders = [("returning", args.program, env, None), ("first", args.program, first_env, forget_first_store),
                  ("form", args.form, env, None), ("minimal", args.minimal, env, None),
                  ("slow disk", args.program, slow_env, None)]
    contenders += [(name, path, env, None) for name, path in (also.split("=", 1) for also in args.also)]
    samples = {name: [] for name, *_ in contenders}
    for run in range(-1, args.runs):
        order = contenders if run % 2 == 0 else contenders[::-1]
        for which, path, run_env, before in order:
            result = start_once(watcher, path, run_env, before)
            if run >= 0:
                samples[which].append(result)
        print("start-up run %d of %d done" % (run + 1, args.runs), file=sys.stderr)
    startup, cpu, memory, anonymous = ({k: statistics.median(s[i] for s in v) for k, v in samples.items()}
                                       for i in range(4))

    def cpu_note(which, limit):
        return "CPU time by then %.0f ms against %.0f ms (%.2f)" % (cpu[which], cpu[limit], cpu[which] / cpu[limit])

    figures = [
        figure("Start-up, a returning viewer's: exec to window mapped, vs the window's form alone (median of %d)"
               % args.runs, startup["returning"], startup["form"], "ms", "ratio <= 1.10",
               startup["returning"] / startup["form"] <= 1.10, cpu_note("returning", "form")),
        figure("Start-up, a first start (no store): exec to window mapped, vs the window's form alone (median of %d)"
               % args.runs, startup["first"], startup["form"], "ms", "ratio <= 1.10",
               startup["first"] / startup["form"] <= 1.10, cpu_note("first", "form")),
        figure("Start-up of the window's form alone, vs an empty window (median of %d)" % args.runs,
               startup["form"], startup["minimal"], "ms", "for information", None, cpu_note("form", "minimal")),
        figure("Memory: VmRSS 1 s after mapping (median of %d)" % args.runs, memory["returning"],
               memory["minimal"], "MB", "ratio <= 1.15", memory["returning"] / memory["minimal"] <= 1.15,
               "of it anonymous (RssAnon): %.1f MB against %.1f MB; the form alone: %.1f MB, %.1f MB anonymous"
               % (anonymous["returning"], anonymous["minimal"], memory["form"], anonymous["form"])),
        figure("Start-up on a disk whose syncs take 150 ms, vs a quick disk (median of %d)" % args.runs,
               startup["slow disk"], startup["returning"], "ms", "within 100 ms",
               startup["slow disk"] - startup["returning"] <= 100,
               "%+.0f ms" % (startup["slow disk"] - startup["returning"])),
    ]
    figures += [figure("Start-up of %s, vs the program as built, a returning viewer's (median of %d)"
                       % (name, args.runs), startup[name], startup["returning"], "ms", "for information", None,
                       cpu_note(name, "returning")) for name, *_ in contenders[5:]]
    return figures, {k: [[round(x, 2) for x in sample] for sample in v] for k, v in samples.items()}


# The runtime folders made for the slow disk, removed when the benchmark ends.
runtime_folders = []


def slow_disk_environment(env, args):
    """The disk shim preloaded, each sync of a file on the disk taking 150 ms; the runtime folder
    on a memory file system, as a session has it, where the store's scratch files go."""
    runtime_folders.append(tempfile.TemporaryDirectory(prefix="cluewick-runtime-", dir="/dev/shm"))
    return dict(env, LD_PRELOAD=os.path.abspath(args.diskshim), CLUEWICK_SYNC_DELAY_MS="150",
                XDG_RUNTIME_DIR=runtime_folders[-1].name)


def measure_slow_typing(args, env):
    """Ten keys typed 30 ms apart into the name box of a returning viewer's window, on a disk
    whose syncs take 150 ms: when the store held the last key's text, and how many syncs ran on
    the window's thread."""
    write_store(env, args.program, 15, 5)
    log = os.path.join(env["XDG_CONFIG_HOME"], "syncs.log")
    program = Program([args.program], slow_disk_environment(env, args))
    program.start(CLUEWICK_SYNC_LOG=log)
    try:
        program.click("txtName")
        program.press("End")
        time.sleep(1.5)  # the load's own writes synced
        if os.path.exists(log):
            os.remove(log)
        expected = "Jo Bloggs" + "abcdefghij"
        started = time.monotonic() * 1000
        program.type("abcdefghij", delay_ms=30)
        typed = time.monotonic() * 1000
        while settings.value(env["XDG_CONFIG_HOME"], "Name") != expected:
            if time.monotonic() * 1000 - typed > 5000:
                raise RuntimeError("the store never held the typed name")
            time.sleep(0.002)
        stored = time.monotonic() * 1000
        time.sleep(2.0)
    finally:
        program.kill()
    with open(log, encoding="utf-8") as lines:
        syncs = [line.split() for line in lines if line.strip()]
    on_main = sum(fields[2] == "main" for fields in syncs)
    return [
        figure("Slow disk (syncs of 150 ms), ten keys at 30 ms: the last key's text in the store, after typing ended",
               stored - typed, 1000, "ms", "within 1 s", stored - typed <= 1000 and on_main == 0,
               "typing took %.0f ms; syncs on the window's thread: %d of %d" % (typed - started, on_main, len(syncs))),
    ]


def handler_start_jitter(env, stamp, runs=20):
    """How long the handler takes from exec to its stamp: median and spread, in ms."""
    delays = []
    record = os.path.join(tempfile.mkdtemp(prefix="cluewick-recorder-"), "direct.jsonl")
    for _ in range(runs):
        before = time.time()
        subprocess.run([stamp], env=dict(env, CLUEWICK_RECORD_FILE=record), check=True)
        with open(record, encoding="utf-8") as lines:
            delays.append((json.loads(lines.readlines()[-1])["time"] - before) * 1000)
        time.sleep(0.05)
    shutil.rmtree(os.path.dirname(record), ignore_errors=True)
    return statistics.median(delays), max(delays) - min(delays)


def schedule_deviations(times):
    """Each time's lateness in ms against start + k x interval, and the drift in ms.

    A timer never fires early, so start is taken as the least of (time - k x interval): the
    constant cost of a launch cancels, and each deviation is the lateness against the most
    punctual launch of the run. The drift is the median lateness of the last ten launches less
    that of the first ten, which single late launches do not move."""
    start = min(t - k * INTERVAL_S for k, t in enumerate(times))
    deviations = [(t - start - k * INTERVAL_S) * 1000 for k, t in enumerate(times)]
    return deviations, statistics.median(deviations[-10:]) - statistics.median(deviations[:10])


def launch_forks(perf_data, program_pid, handler_pids):
    """The kernel's times of the program's forks that started the handlers, in seconds.

    GLib starts a handler through an intermediate child that forks it: the program forks the
    intermediate, which forks the handler's process."""
    script = subprocess.run(["perf", "script", "-i", perf_data, "-F", "time,trace"], capture_output=True,
                            text=True, check=True).stdout
    parent_of, forked_at = {}, {}
    for line in script.splitlines():
        stamp, _, trace = line.partition(":")
        fields = dict(item.split("=", 1) for item in trace.split() if "=" in item)
        if "child_pid" in fields:
            child = int(fields["child_pid"])
            parent_of[child] = int(fields["pid"])
            forked_at[child] = float(stamp)
    forks = []
    for pid in handler_pids:
        intermediate = parent_of.get(pid)
        if intermediate is not None and parent_of.get(intermediate) == program_pid:
            forks.append(forked_at[intermediate])
    return sorted(forks)


def measure_timing(session, args, env, realtime):
    watcher = MapWatcher(session.display)
    write_store(env, args.program, ENTRIES, INTERVAL_S)
    record = env["CLUEWICK_RECORD_FILE"]
    if os.path.exists(record):
        os.remove(record)
    perf_data = os.path.join(os.path.dirname(record), "forks.data")
    command = ["chrt", "--rr", "10", args.program] if realtime else [args.program]
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tracer = None
    try:
        _, window = watcher.wait_mapped(process)
        # The kernel stamps each fork of the program and of its children.
        tracer = subprocess.Popen(["perf", "record", "-q", "-e", "sched:sched_process_fork", "-p", str(process.pid),
                                   "-o", perf_data], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        X11Display(env).click(str(window), *BOXES["cmdEnter"].middle)
        deadline = time.monotonic() + ENTRIES * INTERVAL_S + 30
        records = []
        while time.monotonic() < deadline:
            time.sleep(0.5)
            if os.path.exists(record):
                with open(record, encoding="utf-8") as lines:
                    records = [json.loads(line) for line in lines if line.strip()]
            if len(records) >= ENTRIES:
                break
    finally:
        if tracer is not None:
            tracer.send_signal(signal.SIGINT)
            tracer.wait()
        processes.stop(process, timeout=10)
    if len(records) < ENTRIES:
        raise RuntimeError("only %d of %d entries were recorded" % (len(records), ENTRIES))
    forks = launch_forks(perf_data, process.pid, [r["pid"] for r in records])
    if len(forks) < ENTRIES:
        raise RuntimeError("perf saw only %d of %d launches" % (len(forks), ENTRIES))
    deviations, drift = schedule_deviations(forks)
    seen, seen_drift = schedule_deviations(sorted(r["time"] for r in records))
    jitter_median, jitter_spread = handler_start_jitter(env, args.stamp)
    worst, seen_worst = max(deviations), max(seen)
    how = "at real-time priority (chrt --rr 10)" if realtime else "as started normally"
    figures = [
        figure("Timing, %s: largest lateness of %d launches at %g s (the program's forks, kernel clock)"
               % (how, ENTRIES, INTERVAL_S), worst, 10, "ms", "< 10 ms", worst < 10,
               "median %.1f ms, 9 in 10 under %.1f ms, %d of %d over 10 ms"
               % (statistics.median(deviations), sorted(deviations)[len(deviations) * 9 // 10],
                  sum(d >= 10 for d in deviations), len(deviations))),
        figure("Timing, %s: drift, first ten launches to last ten (medians)" % how, drift, 10, "ms", "none (under 10 ms either way)",
               abs(drift) < 10),
        figure("Timing, %s: the same launches as the handler's stamps saw them: largest lateness" % how,
               seen_worst, 10,
               "ms", "for information", None,
               "drift %.1f ms; the handler started directly (20 runs) stamps after %.1f ms, spread %.1f ms"
               % (seen_drift, jitter_median, jitter_spread)),
    ]
    return figures, {"realtime": realtime, "fork_deviations_ms": [round(d, 2) for d in deviations],
                     "stamp_deviations_ms": [round(d, 2) for d in seen]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--form", required=True, help="the window's form alone, the limit of start-up")
    parser.add_argument("--minimal", required=True, help="an empty window, the limit of memory")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                        help="another build of the program, started beside it as a returning viewer's")
    parser.add_argument("--diskshim", required=True, help="the disk shim, for a start on a slow disk")
    parser.add_argument("--stamp", required=True, help="the recording handler of the timing run")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--only", default="startup,timing")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    parts = set(args.only.split(","))

    root = tempfile.mkdtemp(prefix="cluewick-bench-desktop-")
    figures, samples = [], {}
    try:
        with XSession() as session:
            env = isolated_environment(root, os.path.abspath(args.stamp), base=session.env)
            if "startup" in parts:
                found, samples["startup"] = measure_startup(session, args, env)
                figures += found
                figures += measure_slow_typing(args, env)
            if "timing" in parts:
                for realtime in (False, True):
                    print("timing: a %d-entry run at %g s%s..." % (ENTRIES, INTERVAL_S,
                                                                  " at real-time priority" if realtime else ""),
                          file=sys.stderr)
                    try:
                        found, samples["timing_realtime" if realtime else "timing"] = \
                            measure_timing(session, args, env, realtime)
                    except (RuntimeError, OSError, subprocess.CalledProcessError) as failure:
                        # perf needs root (or perf_event_paranoid <= -1) for the fork events.
                        found = [figure("Timing%s: not measured" % (" at real-time priority" if realtime else ""),
                                        None, 10, "ms", "< 10 ms", None, str(failure))]
                    figures += found
    finally:
        shutil.rmtree(root, ignore_errors=True)
    with open(args.out, "w", encoding="utf-8") as out:
        json.dump({"figures": figures, "samples": samples}, out, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
