#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Wayland fixture: its clients reach a headless sway run as an unprivileged user, which takes
no X display, and everything it started is stopped by process id afterwards; a failed start
fails, and leaves nothing running.

    waylandsession_test.py      (the program from $CLUEWICK_PROGRAM, by default build/cluewick)
"""

import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

import psutil

from support import desktop, processes
from support.program import PROGRAM
from support.waylandsession import COMPOSITOR_USER, WaylandSession

FIXTURE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support", "waylandsession.py")
# The user the compositor must run as.
COMPOSITOR_UID = pwd.getpwnam(COMPOSITOR_USER).pw_uid if os.geteuid() == 0 else os.getuid()


def listening_sockets(pid):
    """The paths (an abstract one with "@") of the Unix sockets the process listens on."""
    inodes = set()
    for descriptor in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, descriptor))
        except OSError:  # closed meanwhile
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    listening = 0x10000  # __SO_ACCEPTCON in the Flags column
    with open("/proc/net/unix", encoding="utf-8") as table:
        rows = [line.split() for line in table.readlines()[1:]]
    return {row[7] for row in rows if len(row) > 7 and row[6] in inodes and int(row[3], 16) & listening}


def descendants_of_this_test():
    return processes.tree(os.getpid())[1:]


class WaylandSessionTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="cluewick-waylandsession-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def failing_sway(self, script):
        """A PATH on which "sway" is the shell script given, which the compositor's user may run
        and which may write in the test's folder."""
        os.chmod(self.root, 0o777)
        folder = os.path.join(self.root, "bin")
        os.makedirs(folder)
        with open(os.path.join(folder, "sway"), "w", encoding="utf-8") as fake:
            fake.write("#!/bin/sh\n" + script)
        os.chmod(os.path.join(folder, "sway"), 0o755)
        return folder + os.pathsep + os.environ["PATH"]

    def test_clients_reach_the_compositor_and_everything_stops(self):
        # An X display in the test's environment must not reach the clients, and an Xwayland
        # that sway would find must not make it take an X display.
        with mock.patch.dict(os.environ, DISPLAY=":4242"), \
                WaylandSession(accessibility=True, compositor_environment={"WLR_XWAYLAND": "/bin/true"}) as session:
            compositor = session.compositor.pid
            self.assertEqual(psutil.Process(compositor).uids().effective, COMPOSITOR_UID)
            runtime = os.stat(os.path.dirname(session.socket))
            self.assertEqual((runtime.st_uid, stat.S_IMODE(runtime.st_mode)), (COMPOSITOR_UID, 0o700))
            self.assertEqual(listening_sockets(compositor), {session.socket, session.ipc_socket})

            outputs = session.swaymsg("-t", "get_outputs")
            self.assertEqual([(output["name"], output["current_mode"]["width"], output["current_mode"]["height"])
                              for output in outputs], [("HEADLESS-1", 1280, 1024)])

            self.assertTrue(os.path.isabs(session.env["WAYLAND_DISPLAY"]))
            self.assertIsNone(session.env.get("DISPLAY"))
            program = subprocess.Popen([PROGRAM], env=desktop.isolated_environment(self.root, base=session.env))
            try:
                window = session.wait_for_focus(program.pid)
                self.assertEqual((window["app_id"], window["shell"]), ("cluewick", "xdg_shell"))
            finally:
                processes.stop(program)

            started = descendants_of_this_test() + session.accessibility_services()
            self.assertIn(compositor, started)
            self.assertGreaterEqual(len(started), 5)  # sway, the session bus, the launcher, its bus, the registry
            folders = list(session.folders)
        self.assertEqual([pid for pid in started if processes.alive(pid)], [])
        self.assertEqual([folder for folder in folders if os.path.exists(folder)], [])

    def test_a_failed_start_fails_and_stops_what_it_started(self):
        # A compositor that starts a child and says it is ready, but makes no socket: the
        # session's buses are running by the time its virtual keyboard finds no compositor.
        started = os.path.join(self.root, "started")
        path = self.failing_sway('sleep 600 &\necho "$$ $!" >%s\n'
                                 'echo "no-such-socket no-such-ipc" >"$(dirname "$2")/ready"\nwait\n' % started)
        with mock.patch.dict(os.environ, PATH=path):
            with self.assertRaisesRegex(RuntimeError, "cannot connect to .*no-such-socket"):
                with WaylandSession(accessibility=True):
                    self.fail("the session started without a compositor")
        with open(started, encoding="utf-8") as pids:
            left = [int(pid) for pid in pids.read().split() if processes.alive(int(pid))]
        self.assertEqual(left, [])
        self.assertEqual(descendants_of_this_test(), [])

    def test_command_line_runs_the_command_in_the_session(self):
        ran = subprocess.run([sys.executable, FIXTURE, "--", "sh", "-c",
                              'test -S "$WAYLAND_DISPLAY" && test -z "${DISPLAY-}" && exit 7'],
                             env=dict(os.environ, DISPLAY=":4242"), capture_output=True, text=True)
        self.assertEqual(ran.returncode, 7, ran.stderr)

    def test_command_line_fails_without_running_the_command_when_sway_does_not_start(self):
        path = self.failing_sway("echo 'no backend here' >&2\nexit 1\n")
        marker = os.path.join(self.root, "ran")
        ran = subprocess.run([sys.executable, FIXTURE, "--", "touch", marker], env=dict(os.environ, PATH=path),
                             capture_output=True, text=True)
        self.assertEqual(ran.returncode, 1)
        self.assertIn("the Wayland session did not start: sway exited at start with status 1 (no backend here)",
                      ran.stderr)
        self.assertFalse(os.path.exists(marker))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
