#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Wayland fixture's keyboard and pointer: typed text, with Shift and Ctrl, and clicks reach
the real program as a viewer's would, and no key is lost right after a start, over and over.
What arrived is read back as the program gives it away: selected and copied (ctrl+a, ctrl+c)
into the clipboard.

    wlinput_test.py      (the program from $CLUEWICK_PROGRAM, by default build/cluewick)
"""

import shutil
import string
import subprocess
import sys
import tempfile
import unittest
from typing import Any

from support import desktop, processes
from support.program import PROGRAM
from support.waiting import wait_until
from support.waylandsession import WaylandSession
from support.window import BOXES

# Every character of a "us" keyboard without AltGr: each letter and symbol on its key, with Shift
# for the upper ones.
PRINTABLE = string.ascii_letters + string.digits + string.punctuation + " "
ROUNDS = 10


class VirtualInputTest(unittest.TestCase):
    # Made by setUpClass.
    session: Any
    @classmethod
    def setUpClass(cls):
        cls.session = WaylandSession().__enter__()
        cls.addClassCleanup(cls.session.stop)

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="cluewick-wlinput-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def start(self):
        """The program started afresh, once its window has the keyboard focus."""
        program = subprocess.Popen([PROGRAM], env=desktop.isolated_environment(self.root, base=self.session.env))
        self.addCleanup(processes.stop, program)
        self.window = self.session.wait_for_focus(program.pid)
        return program

    def click(self, box):
        left, top, _, _ = self.session.client_area(self.window)
        x, y = BOXES[box].middle
        self.session.input.click(left + x, top + y)

    def assert_focused_box_holds(self, text):
        self.session.input.press("ctrl+a", "ctrl+c")
        wait_until(lambda: self.session.clipboard() == text, timeout=10,
                   message=lambda: "the box holds %r, not %r" % (self.session.clipboard(), text))

    def test_every_character_arrives(self):
        self.start()
        self.session.input.type(PRINTABLE)
        self.assert_focused_box_holds(PRINTABLE)

    def test_clicks_and_shift_tab_reach_the_box_aimed_at(self):
        program = self.start()
        # In the output's far corner, where a click scaled wrongly lands farthest from its aim.
        width, height = self.session.logical_size
        self.session.command("[pid=%d] move position %d %d" % (program.pid, width - self.window["rect"]["width"],
                                                                height - self.window["rect"]["height"]))
        self.window = wait_until(lambda: self.moved(program.pid), message="the window did not move")
        self.click("txtTotalEntries")
        self.session.input.press("ctrl+a")
        self.session.input.type("42")
        self.click("txtPhone")
        self.session.input.type("555")
        self.click("txtEMail")
        self.session.input.type("jo@example.org")
        # Back to the phone box, whose text a focus by the keyboard selects: typing replaces it.
        self.session.input.press("shift+Tab")
        self.session.input.type("0123")
        self.assert_focused_box_holds("0123")
        self.click("txtEMail")
        self.assert_focused_box_holds("jo@example.org")
        self.click("txtTotalEntries")
        self.assert_focused_box_holds("42")

    def moved(self, pid):
        """The window of pid once it has left its first place, its border laid around it."""
        window = self.session.window(pid)
        return window if window["rect"] != self.window["rect"] and self.session.bordered(window) else None

    def test_no_key_is_lost_right_after_a_start(self):
        for round_number in range(ROUNDS):
            with self.subTest(round=round_number):
                program = self.start()
                word = "Cartel%d" % round_number  # Shift on the very first key
                self.session.input.type(word)
                self.assert_focused_box_holds(word)
                processes.stop(program)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
