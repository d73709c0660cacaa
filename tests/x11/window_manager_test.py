#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program's window as a window manager (openbox on a private Xvfb) sees it."""

import shutil
import subprocess
import tempfile
import time
import unittest
from typing import Any

from support import desktop, processes, screenshot
from support.program import PROGRAM, Program
from support.window import CLIENT_SIZE
from support.xsession import XSession


def assert_centred(test, window, env):
    """The window centred within the 1024 x 768 screen, give or take the frame the window
    manager adds."""
    x, y, width, height = screenshot.geometry(window, env)
    test.assertLess(abs(x + width / 2 - 512), 20)
    test.assertLess(abs(y + height / 2 - 384), 40)


def xprop(env, window, *atoms):
    return subprocess.run(["xprop", "-id", window, *atoms], env=env, capture_output=True, text=True,
                          check=True).stdout


class WindowManagerTest(unittest.TestCase):
    # Made by setUpClass.
    env: Any
    program: Any
    root: Any
    session: Any
    window: Any
    @classmethod
    def setUpClass(cls):
        cls.session = XSession(screen="1024x768x24").__enter__()
        cls.root = tempfile.mkdtemp(prefix="cluewick-wm-")
        cls.env = desktop.isolated_environment(cls.root, base=cls.session.env)
        cls.program = Program([PROGRAM], cls.env).start()
        cls.window = cls.program.window

    @classmethod
    def tearDownClass(cls):
        try:
            cls.program.stop()
        finally:
            cls.session.stop()
            shutil.rmtree(cls.root, ignore_errors=True)

    def test_title_is_exactly_the_caption(self):
        props = xprop(self.env, self.window, "_NET_WM_NAME", "WM_NAME")
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Cluewick - Viewer Puzzle"\n', props)
        self.assertIn('WM_NAME(STRING) = "Cluewick - Viewer Puzzle"\n', props)

    def test_fixed_client_size_centred(self):
        self.assertEqual(screenshot.geometry(self.window, self.env)[2:], CLIENT_SIZE)
        assert_centred(self, self.window, self.env)

    def test_window_manager_offers_no_resize_or_maximise(self):
        actions = xprop(self.env, self.window, "_NET_WM_ALLOWED_ACTIONS")
        self.assertIn("_NET_WM_ACTION_MINIMIZE", actions)
        self.assertIn("_NET_WM_ACTION_CLOSE", actions)
        for refused in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
            self.assertNotIn(refused, actions)

    def wait_for_state(self, state, timeout=10):
        deadline = time.monotonic() + timeout
        while state not in xprop(self.env, self.window, "_NET_WM_STATE"):
            if time.monotonic() > deadline:
                self.fail("%s never came (waited %g s)" % (state, timeout))
            time.sleep(0.02)

    def test_maximise_request_changes_nothing(self):
        before = screenshot.geometry(self.window, self.env)
        subprocess.run(["wmctrl", "-i", "-r", self.window, "-b", "add,maximized_vert,maximized_horz"],
                       env=self.env, check=True)
        # The window manager handles requests in order: once it has honoured one sent after the
        # maximise request, it has dealt with that one too.
        subprocess.run(["wmctrl", "-i", "-r", self.window, "-b", "add,above"], env=self.env, check=True)
        self.wait_for_state("_NET_WM_STATE_ABOVE")
        self.assertEqual(screenshot.geometry(self.window, self.env)[2:], before[2:])
        self.assertNotIn("_NET_WM_STATE_MAXIMIZED", xprop(self.env, self.window, "_NET_WM_STATE"))
        subprocess.run(["wmctrl", "-i", "-r", self.window, "-b", "remove,above"], env=self.env, check=True)

    def test_icon_is_set(self):
        self.assertIn("_NET_WM_ICON(CARDINAL)", xprop(self.env, self.window, "_NET_WM_ICON"))


class OwnCentringTest(unittest.TestCase):
    """On a desktop that places new windows under the pointer, put in a corner, the program
    centres its window itself."""

    POINTER = (60, 60)

    def setUp(self):
        self.session = XSession(screen="1024x768x24", under_pointer=self.POINTER).__enter__()
        self.addCleanup(self.session.stop)
        self.root = tempfile.mkdtemp(prefix="cluewick-wm-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.env = desktop.isolated_environment(self.root, base=self.session.env)

    # The desktop's own placement, seen on a window that leaves it to the window manager.
    def test_a_window_that_does_not_place_itself_goes_under_the_pointer(self):
        probe = subprocess.Popen(["xmessage", "-title", "placement probe", "probe"], env=self.env,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(processes.stop, probe)
        x, y, width, height = screenshot.geometry(screenshot.wait_for_window(probe, title="placement probe",
                                                                             env=self.env), self.env)
        self.assertLess(x, self.POINTER[0])
        self.assertLess(y, self.POINTER[1])
        self.assertGreater(x + width, self.POINTER[0])
        self.assertGreater(y + height, self.POINTER[1])

    def test_centred_by_the_program(self):
        program = Program([PROGRAM], self.env).start()
        self.addCleanup(program.stop)
        assert_centred(self, program.window, self.env)


if __name__ == "__main__":
    unittest.main(verbosity=2)
