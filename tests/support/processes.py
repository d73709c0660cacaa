# SPDX-License-Identifier: MIT
"""Processes as the kernel shows them in /proc, and the end of those a test started.

Every read of /proc in the tests and benchmarks goes through here, and so does every stop: of a
process started here (a subprocess.Popen, which is waited for), of one started on a test's
behalf by another (a process id), and of a whole tree of them.
"""

import os
import signal
import subprocess
import time

# The kernel counts a process's creation in clock ticks, rounded down.
CLOCK_TICK = 1 / os.sysconf("SC_CLK_TCK")


def read(pid, name):
    """The text of /proc/PID/NAME; pid may be "self"."""
    with open("/proc/%s/%s" % (pid, name), encoding="utf-8", errors="replace") as file:
        return file.read()


def stat(pid):
    """The fields of /proc/PID/stat that follow the command name: [0] is the state, [1] the
    parent's id, [19] the start time in clock ticks after boot."""
    # The command name, in parentheses, may hold blanks: the fields follow its end.
    return read(pid, "stat").rsplit(")", 1)[1].split()


def status(pid):
    """/proc/PID/status as {field: its words}, e.g. status(pid)["VmRSS"] == ["2048", "kB"]."""
    fields = {}
    for line in read(pid, "status").splitlines():
        name, _, value = line.partition(":")
        fields[name] = value.split()
    return fields


def command_line(pid):
    """The arguments the process was started with (its program first)."""
    return read(pid, "cmdline").split("\0")[:-1]


def command_name(pid):
    """The process's command name, or "?" once it has gone."""
    try:
        return read(pid, "comm").strip()
    except OSError:
        return "?"


def open_descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def created(pid="self"):
    """When the process was created (forked by its parent), as a time.time() value, up to
    CLOCK_TICK earlier than the true moment."""
    ticks = int(stat(pid)[19])
    return time.time() - (time.clock_gettime(time.CLOCK_BOOTTIME) - ticks * CLOCK_TICK)


def alive(pid):
    """Whether pid is a process that has not ended (a zombie has ended)."""
    try:
        return stat(pid)[0] != "Z"
    except OSError:
        return False


def children(pid):
    """(process id, state) of each process whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = stat(entry)
            except OSError:  # ended meanwhile
                continue
            if int(fields[1]) == pid:
                found.append((int(entry), fields[0]))
    return found


def tree(pid):
    """pid and all its descendants, parents before children."""
    members = [pid]
    for member in members:
        members.extend(child for child, _ in children(member))
    return members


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
    """Ends a process that is not a child of this one: SIGTERM, then SIGKILL if it lingers."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        if not alive(pid):
            return
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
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
