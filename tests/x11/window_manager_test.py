#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program's window as a window manager (openbox on a private Xvfb) sees it."""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import screenshot  # noqa: E402
from xsession import XSession  # noqa: E402

PROGRAM = os.environ.get("CLUEWICK_PROGRAM", "build/cluewick")


def xprop(env, window, *atoms):
    return subprocess.run(["xprop", "-id", window, *atoms], env=env, capture_output=True, text=True,
                          check=True).stdout


def geometry(env, window):
    info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True, check=True).stdout
    value = lambda name: int(re.search(r"%s:\s+(-?\d+)" % name, info).group(1))  # noqa: E731
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")


class WindowManagerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = XSession(screen="1024x768x24").__enter__()
        cls.root = tempfile.mkdtemp(prefix="cluewick-wm-")
        cls.env = desktop.isolated_environment(cls.root, base=cls.session.env)
        cls.program = subprocess.Popen([PROGRAM], env=cls.env)
        os.environ["DISPLAY"] = cls.session.display
        cls.window = screenshot.wait_for_window(cls.program)

    @classmethod
    def tearDownClass(cls):
        cls.program.terminate()
        cls.program.wait()
        cls.session.stop()
        subprocess.run(["rm", "-rf", cls.root], check=False)

    def test_title_is_exactly_the_caption(self):
        props = xprop(self.env, self.window, "_NET_WM_NAME", "WM_NAME")
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Cluewick - Viewer Puzzle"\n', props)
        self.assertIn('WM_NAME(STRING) = "Cluewick - Viewer Puzzle"\n', props)

    def test_fixed_client_size_centred(self):
        x, y, width, height = geometry(self.env, self.window)
        self.assertEqual((width, height), (345, 468))
        # Centred within the screen, give or take the frame the window manager adds.
        self.assertLess(abs(x + width / 2 - 512), 20)
        self.assertLess(abs(y + height / 2 - 384), 40)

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
        before = geometry(self.env, self.window)
        subprocess.run(["wmctrl", "-i", "-r", self.window, "-b", "add,maximized_vert,maximized_horz"],
                       env=self.env, check=True)
        # The window manager handles requests in order: once it has honoured one sent after the
        # maximise request, it has dealt with that one too.
        subprocess.run(["wmctrl", "-i", "-r", self.window, "-b", "add,above"], env=self.env, check=True)
        self.wait_for_state("_NET_WM_STATE_ABOVE")
        self.assertEqual(geometry(self.env, self.window)[2:], before[2:])
        self.assertNotIn("_NET_WM_STATE_MAXIMIZED", xprop(self.env, self.window, "_NET_WM_STATE"))
        subprocess.run(["wmctrl", "-i", "-r", self.window, "-b", "remove,above"], env=self.env, check=True)

    def test_icon_is_set(self):
        self.assertIn("_NET_WM_ICON(CARDINAL)", xprop(self.env, self.window, "_NET_WM_ICON"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
