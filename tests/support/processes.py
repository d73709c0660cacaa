# SPDX-License-Identifier: MIT
"""What the tests and benchmarks ask of processes beyond psutil's own calls: the moment one was
created and the CPU time it has run, both finer than psutil tells them; which processes are alive
and which are children of one, taking those that end meanwhile into account; and the end of those
a test started.

Every stop goes through here: of a process started here (a subprocess.Popen, which is waited for),
of one started on a test's behalf by another (a process id), and of a whole tree of them.
"""

import os
import signal
import subprocess
import time

import psutil

# The kernel counts a process's creation in clock ticks, rounded down.
CLOCK_TICK = 1 / os.sysconf("SC_CLK_TCK")


def created(pid="self"):
    """When the process was created (forked by its parent), as a time.time() value, up to
    CLOCK_TICK earlier than the true moment. Read here: psutil's create_time() adds the boot
    time in whole seconds, up to a second off."""
    with open("/proc/%s/stat" % pid, encoding="utf-8", errors="replace") as stat:
        # The command name, in parentheses, may hold blanks: the start time is the 20th field
        # after its end.
        ticks = int(stat.read().rsplit(")", 1)[1].split()[19])
    return time.time() - (time.clock_gettime(time.CLOCK_BOOTTIME) - ticks * CLOCK_TICK)


def cpu_ms(pid):
    """The CPU time the process's living threads have run, in ms, as the scheduler counts it (in
    ns): psutil's cpu_times() counts in clock ticks, too coarse for a start-up of tens of ms."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task), encoding="ascii") as schedstat:
                total += int(schedstat.read().split()[0])
        except (OSError, IndexError, ValueError):
            pass  # a thread that ended meanwhile
    return total / 1e6


def command_name(pid):
    """The process's name, or "?" once it has gone."""
    try:
        return psutil.Process(pid).name()
    except psutil.Error:
        return "?"


def alive(pid):
    """Whether pid is a process that has not ended (a zombie has ended)."""
    try:
        return psutil.Process(pid).status() != psutil.STATUS_ZOMBIE
    except psutil.Error:
        return False


def children(pid):
    """(process id, state) of each process whose parent is pid; the state as psutil names it
    (psutil.STATUS_ZOMBIE for one that has ended, not yet reaped)."""
    found = []
    for child in psutil.Process(pid).children():
        try:
            found.append((child.pid, child.status()))
        except psutil.NoSuchProcess:  # reaped meanwhile
            pass
    return found


def tree(pid):
    """pid and all its descendants, parents before children."""
    try:
        below = psutil.Process(pid).children(recursive=True)
    except psutil.NoSuchProcess:
        below = []
    return [pid] + [child.pid for child in below]


def stop(process, timeout=5):
    """Asks a process started here to end (SIGTERM) and waits for it, killing it if it has not
    ended within timeout seconds. Whether it ended when asked."""
    if process.poll() is not None:
        return True
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=timeout)
        return True
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return False


def stop_pid(pid, timeout=5):
    """Ends a process that is not a child of this one: SIGTERM, then SIGKILL if it lingers. A
    zombie has ended: its parent, not this process, reaps it."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        if not alive(pid):
            return
        try:
            psutil.Process(pid).send_signal(sig)
        except psutil.NoSuchProcess:
            return
        deadline = time.monotonic() + timeout
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.02)


def stop_tree(process):
    """Ends a process (a subprocess.Popen or the id of one started on our behalf) and what it
    started. Its descendants are noted first: once it has ended, they belong to another parent."""
    pid = process.pid if isinstance(process, subprocess.Popen) else process
    below = tree(pid)[1:]
    if isinstance(process, subprocess.Popen):
        stop(process)
    else:
        stop_pid(pid)
    for member in below:
        stop_pid(member)
