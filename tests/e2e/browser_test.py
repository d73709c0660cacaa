#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a real browser fetches when the program opens its addresses: headless chromium as the
desktop's http handler, every address pointed at a recording server on 127.0.0.1, and what
arrives decoded by Python's urllib.parse."""

import os
import time
import unittest
import urllib.parse

from support import chromium_handler, loopback, settings, viewer
from support.viewer import watch_until

BROWSER = os.path.abspath(chromium_handler.__file__)
ANAGRAM_PATH = "/anagram/anagram.cgi?"
ENTRY_PATH = "/?quizno="


def setUpModule():
    global DESKTOP, SERVER
    DESKTOP = viewer.Desktop().__enter__()
    SERVER = loopback.LoopbackServer().__enter__()


def tearDownModule():
    SERVER.__exit__(None, None, None)
    DESKTOP.__exit__(None, None, None)


def query(path):
    return urllib.parse.parse_qsl(urllib.parse.urlsplit(path).query, keep_blank_values=True)


class BrowserTest(viewer.ViewerTestCase):
    def setUp(self):
        self.program = viewer.ViewedProgram(DESKTOP, handler=BROWSER)
        self.addCleanup(self.program.remove)
        # Nothing may leave the machine: all three addresses lead to the server here.
        self.home_page = "http://%s/home" % SERVER.host
        settings.write(self.program.config_home,
                       {"Addresses": settings.addresses(SERVER.host, SERVER.host, self.home_page)})
        self.program.start()
        self.program.wait_for_focus("Letters")

    def test_word_lookup_reaches_the_solver(self):
        """Letters typed and Return: the browser asks the solver for exactly what was typed."""
        before = len(SERVER.paths(ANAGRAM_PATH))
        letters = "ça và+&#%="
        # Set in one change, as a paste would (xdotool may lose a letter it must map first);
        # the key release of Return then looks the box's text up.
        viewer.set_text(self.program.control("Letters"), letters)
        self.program.press("Return")
        self.program.wait_for_status("Locate the word in the browser window.")
        watch_until(lambda: len(SERVER.paths(ANAGRAM_PATH)) > before, 90, "the browser never asked the solver")
        self.program.wait_for_handlers(90)
        requests = SERVER.paths(ANAGRAM_PATH)[before:]
        self.assertEqual(len(requests), 1)
        values = dict(query(requests[0]))
        self.assertEqual(values["anagram"], letters)
        self.assertEqual((values["n"], values["m"]), (str(len(letters)), str(len(letters))))
        self.assertEqual(values["where"], self.home_page)

    def test_entries_reach_the_entry_server(self):
        """A run of 3 at 1 s: exactly 3 entries arrive, each decoding to the details as typed."""
        details = {"Name:": "Zoë O'Brien & Co = #1 + 50% more",
                   "Phone#:": "+44 20 7946 0000",
                   "Email:": "ann+quiz@example.org",
                   "Total number of entries:": "3",
                   "Delay between entries:": "1"}
        for caption, text in details.items():
            viewer.set_text(self.program.control(caption), text)
        before = len(SERVER.paths(ENTRY_PATH))
        started = time.time()
        DESKTOP.click(self.program.control("Enter"))
        self.program.wait_for_status("Complete. Sent 3 of 3 entries.")
        launches = watch_until(lambda: len(self.program.launches()) >= 3 and self.program.launches(), 10,
                              "the browser was not started 3 times")
        # The browser's start is the entry's moment: what it does after that is its own business.
        self.assert_entry_times(self.program, launches, started, 1)
        watch_until(lambda: len(SERVER.paths(ENTRY_PATH)) >= before + 3, 90, "3 entries never arrived")
        self.program.wait_for_handlers(90)
        requests = SERVER.paths(ENTRY_PATH)[before:]
        self.assertEqual(len(requests), 3)
        for path in requests:
            self.assertEqual(query(path), [("quizno", ""), ("fullname", details["Name:"]),
                                           ("daytel", details["Phone#:"]), ("email", details["Email:"]),
                                           ("optInC5", "0"), ("optIn3rdParty", "0")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
