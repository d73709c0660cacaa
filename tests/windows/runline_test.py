#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""runline, the end-to-end test's deployment tool, on a machine that cannot make a process for a
moment: its limit of tasks reached, here on purpose, in a pids cgroup of the test's own (as root).

    runline_test.py RUNLINE_EXE

Under Wine a start then fails in one of two ways, by how far Wine's spawn of the new process
got: error 8 (ERROR_NOT_ENOUGH_MEMORY) when its first fork fails, and error 1359
(ERROR_INTERNAL_ERROR, with nothing else said) when its second fork does. runline makes each
start again after a pause, says so, and gives up with 255 after its last try; a limit that has
gone by the next try lets the program run, its exit code handed back whole.
"""

import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from support.wine import WinePrefix

SKIP = 77
# What runline starts: a program of Wine's own that exits with a code above a byte.
LINE = "C:\\windows\\system32\\cmd.exe /c exit 1150"
TRIES = 3
# What runline says of a start the machine refused, with the error it met, and of its last one.
RETRY = re.compile(r"runline: the machine could not start it \(error (\d+)\), start \d of %d; trying again" % TRIES)
GAVE_UP = re.compile(r"runline: could not start it \(error (\d+)\)")


class TaskLimit:
    """A pids cgroup of the test's own (v1 or v2), removed on leaving."""

    @staticmethod
    def make():
        """The group; None where the test is not root or this machine has no pids controller
        to make one under."""
        if os.geteuid() != 0:
            return None
        v1, v2 = "/sys/fs/cgroup/pids", "/sys/fs/cgroup"
        if os.path.exists(os.path.join(v1, "tasks")):
            parent = v1
        elif "pids" in read(os.path.join(v2, "cgroup.controllers")).split():
            parent = v2
            with contextlib.suppress(OSError):
                write(os.path.join(v2, "cgroup.subtree_control"), "+pids")
        else:
            return None
        folder = tempfile.mkdtemp(prefix="cluewick-runline-", dir=parent)
        if not os.path.exists(os.path.join(folder, "pids.max")):
            os.rmdir(folder)
            return None
        return TaskLimit(folder)

    def __init__(self, folder):
        self.folder = folder

    def set(self, limit):
        """At most limit tasks (threads among them) in the group; None for no limit."""
        write(os.path.join(self.folder, "pids.max"), "max" if limit is None else str(limit))

    def command(self, *command):
        """command, run inside the group from its first instruction."""
        return ["sh", "-c", 'echo $$ > "$0/cgroup.procs" && exec "$@"', self.folder, *command]

    def remove(self):
        os.rmdir(self.folder)


def read(path):
    """The file's text; empty if it is not there."""
    try:
        with open(path, encoding="ascii") as file:
            return file.read()
    except FileNotFoundError:
        return ""


def write(path, text):
    with open(path, "w", encoding="ascii") as file:
        file.write(text)


class RunlineTest(unittest.TestCase):
    # Set by main(): the executable, and the group.
    runline: str
    limit: TaskLimit
    # Set by setUpClass().
    prefix: WinePrefix
    seen: dict

    @classmethod
    def setUpClass(cls):
        # Undone even when the set-up fails, the group last.
        cls.addClassCleanup(cls.limit.remove)
        cls.prefix = cls.enterClassContext(WinePrefix())
        os.makedirs(cls.prefix.path("tools"))
        shutil.copy2(cls.runline, cls.prefix.path("tools"))
        # The prefix's server and its services (started by its first program) run outside the
        # group, for the whole test, away from the outputs read: only runline and what it starts
        # count against the limit.
        for command in (["wineserver", "--persistent"], ["wine", "cmd", "/c", "exit"]):
            subprocess.run(command, env=cls.prefix.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=True, timeout=120)
        cls.seen = cls.outcomes()

    @classmethod
    def start(cls, limit):
        """runline, started with at most limit tasks, LINE on its input."""
        cls.limit.set(limit)
        # The line waits in a pipe of its own, read to its end, so that only runline's outputs
        # are left to read.
        line, writer = os.pipe()
        os.write(writer, LINE.encode())
        os.close(writer)
        try:
            return subprocess.Popen(cls.limit.command("wine", "C:\\tools\\runline.exe"), env=cls.prefix.env,
                                    stdin=line, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        finally:
            os.close(line)

    @classmethod
    def run_line(cls, limit):
        """(exit status, output, error lines) of runline with at most limit tasks."""
        with cls.start(limit) as runline:
            output, errors = runline.communicate(timeout=300)
        return runline.returncode, output, errors.splitlines()

    @classmethod
    def outcomes(cls):
        """{limit: (status, output, error lines)} from a limit runline starts its program under
        with room to spare, then from 16 tasks, where Wine's threads and forks begin to meet
        the limit, down to 1, where not one fork is left."""
        return {limit: cls.run_line(limit) for limit in (None, *range(16, 0, -1))}

    def errors_said(self, limit):
        """The errors runline said it met, in order, after asserting that what it said and did
        is one of: its program run, at once or after trying again; or, after its last try, given
        up with 255."""
        status, output, said = self.seen[limit]
        errors = [int(match.group(1)) for line in said for match in (RETRY.fullmatch(line) or GAVE_UP.fullmatch(line),)
                  if match]
        expected = ["runline: the machine could not start it (error %d), start %d of %d; trying again"
                    % (error, n, TRIES) for n, error in enumerate(errors[:TRIES - 1], 1)]
        if len(errors) == TRIES:
            expected.append("runline: could not start it (error %d)" % errors[-1])
            self.assertEqual((status, output, said), (255, "", expected), "at %s tasks" % limit)
        else:
            self.assertEqual((status, output, said), (1150 % 256, "1150\n", expected), "at %s tasks" % limit)
        return errors

    def test_a_start_the_machine_refused_is_tried_again(self):
        self.assertEqual(self.errors_said(None), [])
        met = {error for limit in self.seen for error in self.errors_said(limit)}
        # Wine's first fork failed, and (with the first made) its second.
        self.assertEqual(met, {8, 1359}, "what runline said, by the limit: %r" % self.seen)

    def test_given_up_after_the_last_try(self):
        self.assertEqual(len(self.errors_said(1)), TRIES)

    def test_a_limit_gone_by_the_next_try(self):
        with self.start(1) as runline:
            said = [runline.stderr.readline().rstrip("\n")]
            # Lifted during runline's pause after its first try.
            self.limit.set(None)
            output, errors = runline.communicate(timeout=120)
        said += errors.splitlines()
        # One try more, or two on a machine too loaded to lift it within the first pause.
        self.assertIn(len(said), (1, 2), said)
        self.assertTrue(all(RETRY.fullmatch(line) for line in said), said)
        self.assertEqual((runline.returncode, output), (1150 % 256, "1150\n"))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: runline_test.py RUNLINE_EXE")
    limit = TaskLimit.make()
    if limit is None:
        print("runline_test: skipped, needs root and a pids cgroup controller to limit its tasks")
        sys.exit(SKIP)
    RunlineTest.runline, RunlineTest.limit = sys.argv[1], limit
    unittest.main(argv=[sys.argv[0]], verbosity=2)


if __name__ == "__main__":
    main()
