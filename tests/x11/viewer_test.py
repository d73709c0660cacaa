#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program as a viewer meets it: real keys through the X server, the window read as a
screen reader reads it (AT-SPI), and what reaches the http handler (the recorder)."""

import os
import re
import subprocess
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import loopback  # noqa: E402
import viewer  # noqa: E402
from viewer import press, type_text, wait_until  # noqa: E402

START_STATUS = "Please follow the steps above..."
# The recorder fetches nothing, so these need not exist; set explicitly so that no build option
# changes what the tests expect.
ANAGRAM_SERVICE = "solver.example.com"
ENTRY_SERVER = "192.0.2.44:8080"
HOME_PAGE = "http://cluewick.example.com/"


def setUpModule():
    global DESKTOP
    DESKTOP = viewer.Desktop().__enter__()


def tearDownModule():
    DESKTOP.__exit__(None, None, None)


def client_size(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
    return tuple(int(re.search(r"%s:\s+(\d+)" % name, info).group(1)) for name in ("Width", "Height"))


class ViewerTest(viewer.ViewerTestCase):
    def setUp(self):
        self.program = viewer.Program(DESKTOP)
        self.addCleanup(self.program.remove)
        loopback.write_addresses(self.program.config_home, ANAGRAM_SERVICE, ENTRY_SERVER, HOME_PAGE)

    def start(self, **environment):
        program = self.program.start(**environment)
        program.wait_for_focus("Letters")
        return program

    def test_start(self):
        """Start: the window's name, focus in the letters box, "Find Word" greyed, the first status."""
        program = self.start()
        self.assertEqual(program.main_window().name, "Cluewick - Viewer Puzzle")
        self.assertEqual(program.focused(), ("text", "Letters"))
        self.assertFalse(viewer.enabled(program.control("Find Word")))
        self.assertEqual(program.status_line().name, START_STATUS)
        self.assertEqual(program.status_line().description, "Status..")
        self.assertIsNone(program.alert())
        viewer.save_screen("start", program.window)

    def test_tab_cycle(self):
        """Tab walks the controls in the program's order, passing over the greyed "Find Word"."""
        program = self.start()
        for name in ("Name:", "Phone#:", "Email:", "Enter", "Total number of entries:", "Delay between entries:",
                     "About", "Letters"):
            press("Tab")
            program.wait_for_focus(name)
        press("shift+Tab")
        program.wait_for_focus("About")
        press("Tab")
        program.wait_for_focus("Letters")
        # With letters typed "Find Word" is enabled and takes its place after the letters box.
        type_text("ab")
        wait_until(lambda: viewer.enabled(program.control("Find Word")), message="Find Word stayed greyed")
        press("Tab")
        program.wait_for_focus("Find Word")
        press("Tab")
        program.wait_for_focus("Name:")

    def test_screen_reader_view(self):
        """Every control has a name a screen reader announces, its tooltip as description, its text."""
        program = self.start()
        pyatspi = viewer.pyatspi
        text, button = pyatspi.ROLE_TEXT, pyatspi.ROLE_PUSH_BUTTON
        expected = [
            # role, name, description (the tooltip), text, enabled
            (text, "Letters", "Enter the WORD above the clue letter and the CLUE LETTER itself - in ANY order.", "",
             True),
            (button, "Find Word", "Enter the letters of the word and the clue letter - then hit this button.", None,
             False),
            (text, "Name:", "Enter your full name.", "", True),
            (text, "Phone#:", "Enter your phone number - including area code.", "", True),
            (text, "Email:", "Enter your email address.", "", True),
            (text, "Total number of entries:", "Total number of entry tries.", "15", True),
            (text, "Delay between entries:", "Pause in seconds between each entry attempt.", "5", True),
            (button, "Enter", "Click to enter the competition - check your email!", None, True),
            (button, "About", "", None, True),
        ]
        for role, name, description, contents, is_enabled in expected:
            with self.subTest(control=name):
                control = program.control(name, role)
                self.assertEqual(control.description, description)
                self.assertEqual(viewer.enabled(control), is_enabled)
                if contents is not None:
                    self.assertEqual(viewer.text_of(control), contents)
        # Nothing that takes the focus is left without a name.
        focusable = [a for a in viewer.walk(program.main_window())
                     if a.getState().contains(pyatspi.STATE_FOCUSABLE)]
        self.assertEqual(sorted(a.name for a in focusable), sorted(name for _, name, *_ in expected))
        # The three instructions and the status line are read as labels.
        labels = [a.name for a in viewer.walk(program.main_window()) if a.getRole() == pyatspi.ROLE_LABEL]
        self.assertIn(START_STATUS, labels)
        self.assertTrue(any(label.startswith("The first thing you need to do") for label in labels))
        self.assertTrue(any(label.startswith("Now that you (hopefully) know the word") for label in labels))
        self.assertTrue(any(label.startswith("This step is optional.") for label in labels))

    def test_find_word_by_typing_and_return(self):
        """Letters typed and Return: the handler gets the anagram address, focus moves to "Enter"."""
        program = self.start()
        letters = "taco be"
        type_text(letters)
        self.assertEqual(viewer.text_of(program.control("Letters")), letters)
        wait_until(lambda: viewer.enabled(program.control("Find Word")), message="Find Word stayed greyed")
        pressed = time.time()
        press("Return")
        program.wait_for_status("Locate the word in the browser window.")
        program.wait_for_focus("Enter")
        launches = wait_until(program.launches, message="the http handler was never started")
        self.assertEqual(len(launches), 1)
        (address,) = launches[0]["argv"]
        parts = urllib.parse.urlsplit(address)
        self.assertEqual((parts.scheme, parts.netloc, parts.path), ("http", ANAGRAM_SERVICE, "/anagram/anagram.cgi"))
        count = str(len(letters))
        self.assertEqual(urllib.parse.parse_qsl(parts.query, keep_blank_values=True),
                         [("anagram", letters), ("include", ""), ("exclude", ""), ("d", "1"), ("n", count),
                          ("m", count), ("source", "adv"), ("a", "n"), ("l", "n"), ("language", "english"),
                          ("where", HOME_PAGE)])
        # "Checking word.." passes within one event of the program, before it paints or answers a
        # screen reader; its name-change event shows that it was there.
        self.assertEqual(program.status_changes_since(pressed), 2)
        # A second Return, from "Enter", starts nothing.
        press("Return")
        program.wait_for_focus("Enter")
        self.assertEqual(len(program.launches()), 1)

    def test_twice_the_resolution(self):
        """At scale 2 the window is twice the size; see it in build/screenshots/start-scale2.png."""
        program = self.start(QT_SCALE_FACTOR="2")
        self.assertEqual(client_size(program.window), (690, 936))
        viewer.save_screen("start-scale2", program.window)


if __name__ == "__main__":
    unittest.main(verbosity=2)
