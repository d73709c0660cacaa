#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program as a viewer meets it: real keys through the display, the window read as a
screen reader reads it (AT-SPI), and what reaches the http handler (the recorder).

The same scenarios run on X11 (Xvfb and openbox) and, with CLUEWICK_TEST_PLATFORM=wayland, as a
native Wayland client of a headless sway; the few that only X11 can show run there alone."""

import os
import re
import subprocess
import time
import unittest
import urllib.parse
from typing import Any

from support import chromium_handler, loopback, screenshot, settings, viewer
from support.viewer import watch_until
from support.window import CLIENT_SIZE

START_STATUS = "Please follow the steps above..."
# The recorder fetches nothing, so these need not exist; set explicitly so that no build option
# changes what the tests expect.
ANAGRAM_SERVICE = "solver.example.com"
ENTRY_SERVER = "192.0.2.44:8080"
HOME_PAGE = "http://cluewick.example.com/"
# Made by setUpModule.
DESKTOP: viewer.Desktop = None


def qt_announces():
    """Whether the program's Qt hands screen readers announcements (6.8 on), by the version the
    build names."""
    return tuple(int(part) for part in os.environ["CLUEWICK_QT_VERSION"].split(".")[:2]) >= (6, 8)


def x11_only(reason):
    """A scenario of what only X11 shows."""
    return unittest.skipUnless(viewer.displays.chosen_platform() == "x11", "X11 only: " + reason)


def setUpModule():
    global DESKTOP
    DESKTOP = viewer.Desktop().__enter__()


def tearDownModule():
    DESKTOP.__exit__(None, None, None)


def kept_above(display, window):
    """Whether the window manager keeps the X window above others (_NET_WM_STATE_ABOVE)."""
    return "_NET_WM_STATE_ABOVE" in display.run("xprop", "-id", str(window), "_NET_WM_STATE").stdout


def stacking_order(display):
    """The managed windows, bottom to top, as the window manager stacks them."""
    stacking = display.run("xprop", "-root", "_NET_CLIENT_LIST_STACKING").stdout
    return [int(found, 16) for found in re.findall(r"0x[0-9a-f]+", stacking)]


def window_process(display, window):
    """The process id that an X window says is its owner (_NET_WM_PID), or None."""
    found = re.search(r"= (\d+)", display.run("xprop", "-id", str(window), "_NET_WM_PID", check=False).stdout)
    return int(found.group(1)) if found else None


def browser_windows(display):
    """The browsers' windows on show."""
    found = display.run("xdotool", "search", "--onlyvisible", "--class", "chromium", check=False).stdout
    return [int(window) for window in found.split()]


class ViewerTest(viewer.ViewerTestCase):
    def setUp(self):
        self.program = viewer.ViewedProgram(DESKTOP)
        self.addCleanup(self.program.remove)
        settings.write(self.program.config_home,
                       {"Addresses": settings.addresses(ANAGRAM_SERVICE, ENTRY_SERVER, HOME_PAGE)})

    def start(self, **environment):
        program = self.program.start(**environment)
        program.wait_for_focus("Letters")
        return program

    def test_fresh_window(self):
        """A fresh start as a screen reader meets it: the window's name, focus in the letters box,
        "Find Word" greyed, the first status; every control's name, tooltip and text; Tab walks the
        controls in the program's order, passing over the greyed "Find Word"."""
        program = self.start()
        # Read as a frame named by its caption, as other programs' main windows are.
        self.assertEqual(program.main_window().name, "Cluewick - Viewer Puzzle")
        self.assertEqual(program.main_window().getRole(), viewer.Atspi.Role.FRAME)
        # Its three steps as groups named by what they are for; no caption shows.
        self.assertEqual([child.name for child in program.main_window() if child.getRole() == viewer.Atspi.Role.PANEL],
                         ["Finding the word", "Your details", "Entering the competition"])
        self.assertEqual(program.client_size(), CLIENT_SIZE)
        self.assertEqual(program.focused(), ("text", "Letters"))
        self.assertFalse(viewer.enabled(program.control("Find Word")))
        self.assertEqual(program.status_line().name, START_STATUS)
        self.assertEqual(program.status_line().description, "Status..")
        self.assertIsNone(program.alert())
        program.picture("start")

        text, button = viewer.Atspi.Role.TEXT, viewer.Atspi.Role.PUSH_BUTTON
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
            control = program.control(name, role)
            self.assertEqual(control.description, description, name)
            self.assertEqual(viewer.enabled(control), is_enabled, name)
            if contents is not None:
                self.assertEqual(viewer.text_of(control), contents, name)
        # Nothing that takes the focus is left without a name.
        focusable = [a for a in viewer.walk(program.main_window())
                     if a.getState().contains(viewer.Atspi.StateType.FOCUSABLE)]
        self.assertEqual(sorted(a.name for a in focusable), sorted(name for _, name, *_ in expected))
        # The three instructions and the status line are read as labels.
        labels = [a.name for a in viewer.walk(program.main_window()) if a.getRole() == viewer.Atspi.Role.LABEL]
        self.assertIn(START_STATUS, labels)
        self.assertTrue(any(label.startswith("The first thing you need to do") for label in labels))
        self.assertTrue(any(label.startswith("Now that you (hopefully) know the word") for label in labels))
        self.assertTrue(any(label.startswith("This step is optional.") for label in labels))

        # Last, as it types into the window.
        for name in ("Name:", "Phone#:", "Email:", "Enter", "Total number of entries:", "Delay between entries:",
                     "About", "Letters"):
            program.press("Tab")
            program.wait_for_focus(name)
        program.press("shift+Tab")
        program.wait_for_focus("About")
        program.press("Tab")
        program.wait_for_focus("Letters")
        # With letters typed "Find Word" is enabled and takes its place after the letters box.
        program.type("ab")
        watch_until(lambda: viewer.enabled(program.control("Find Word")), message="Find Word stayed greyed")
        program.press("Tab")
        program.wait_for_focus("Find Word")
        program.press("Tab")
        program.wait_for_focus("Name:")

    def test_find_word_by_typing_and_return(self):
        """Letters typed and Return: the handler gets the anagram address, focus moves to "Enter"."""
        program = self.start()
        letters = "taco be"
        program.type(letters)
        self.assertEqual(viewer.text_of(program.control("Letters")), letters)
        watch_until(lambda: viewer.enabled(program.control("Find Word")), message="Find Word stayed greyed")
        pressed = time.time()
        program.press("Return")
        program.wait_for_status("Locate the word in the browser window.")
        program.wait_for_focus("Enter")
        launches = watch_until(program.launches, message="the http handler was never started")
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
        self.assertEqual(len(program.status_changes_since(pressed)), 2)
        # A second Return presses the focused "Enter": the details are checked, and nothing more
        # is looked up.
        program.press("Return")
        program.wait_for_alert("Incomplete field(s)..")
        program.wait_for_focus("OK")
        program.press("Return")
        program.wait_for_no_alert()
        program.wait_for_focus("Name:")
        self.assertEqual(len(program.launches()), 1)

    def test_offline_answers(self):
        """Letters typed: the exact anagrams show below the letters box, read as a list of items."""
        program = self.start()
        program.type("Ltcrea")
        answers = watch_until(lambda: self.shown_answers(program), message="no answers were shown")
        self.assertEqual(answers, ["cartel", "claret", "rectal"])
        # The letters box keeps the focus, and nothing else of the window changed.
        self.assertEqual(program.focused(), ("text", "Letters"))
        self.assertEqual(program.status_line().name, START_STATUS)
        program.picture("answers")
        # A click on a candidate takes it and closes the list.
        DESKTOP.click(next(a for a in viewer.walk(program.control("Answers", viewer.Atspi.Role.LIST))
                          if a.name == "claret"))
        watch_until(lambda: not self.shown_answers(program), message="the list stayed open after a click")
        self.assertEqual(program.display.clipboard(), "claret")
        self.assertEqual(program.display.primary_selection(), "claret")
        self.assertEqual(program.launches(), [])

    def test_answer_taken_by_keys(self):
        """Down into the answers, Down to the next, Return: the answer is taken, the status line
        says so, the focus is back in the letters box; a screen reader hears each answer."""
        program = self.start()
        program.type("Ltcrea")
        watch_until(lambda: self.shown_answers(program) == ["cartel", "claret", "rectal"], message="no answers")
        program.press("Down")
        watch_until(lambda: program.focused() == ("list item", "cartel"),
                   message=lambda: "the focus is in %r, not on the first answer" % (program.focused(),))
        program.press("Down")
        watch_until(lambda: program.focused() == ("list item", "claret"),
                   message=lambda: "the focus is in %r, not on the second answer" % (program.focused(),))
        program.press("Return")
        program.wait_for_status('"claret" copied.')
        program.wait_for_focus("Letters")
        watch_until(lambda: not self.shown_answers(program), message="the list stayed open")
        self.assertEqual(program.display.clipboard(), "claret")
        # Return's release came to the letters box, which looked nothing up.
        self.assertEqual(program.launches(), [])

    def test_answers_hide_when_another_window_takes_the_focus(self):
        """Another program's window takes the focus: the list hides; the letters stay."""
        program = self.start()
        program.type("cartel")
        watch_until(lambda: self.shown_answers(program), message="no answers were shown")
        other = viewer.ViewedProgram(DESKTOP)
        self.addCleanup(other.remove)
        other.start()
        watch_until(lambda: not self.shown_answers(program), message="the list stayed open behind another window")
        self.assertEqual(viewer.text_of(program.control("Letters")), "cartel")

    def read_only_folder(self, folder):
        """A command that runs the program it is given last with the folder read-only to it: as
        root, whom permissions do not stop, in a mount namespace of its own where the folder is
        mounted again read-only; otherwise by the folder's permissions, taken away until the end."""
        if os.geteuid() != 0:
            os.chmod(folder, 0o500)
            self.addCleanup(os.chmod, folder, 0o700)
            return ()
        return ("unshare", "--mount", "--propagation", "private", "sh", "-c",
                'mount --bind -o ro "$1" "$1" && shift && exec "$@"', "sh", folder)

    @staticmethod
    def shown_answers(program):
        answers = program.control("Answers", viewer.Atspi.Role.LIST)
        if not answers.getState().contains(viewer.Atspi.StateType.SHOWING):
            return []
        return [item.name for item in answers if item is not None]

    def fill_in(self, program, **texts):
        """Sets the boxes named by their object names (txtName, ...)."""
        for box, text in texts.items():
            viewer.set_text(program.box(box), text)

    def test_check_messages(self):
        """Each check of "Enter" as a real message box: its title and text, and the focus after OK."""
        program = self.start()
        enter = program.control("Enter")
        steps: list[tuple[dict[str, str], str, str, str]] = [
            # what changes before the click, the box's title and text, where the focus lands
            ({}, "Incomplete field(s)..", "You need to enter your full name!", "Name:"),
            ({"txtName": "Ann Lee"}, "Incomplete field(s)..", "You need to enter your phone number!", "Phone#:"),
            ({"txtName": "Ann", "txtPhone": "02079460000", "txtEMail": "annlee"}, "Incomplete name..",
             "You need to enter your FULL name!", "Name:"),
            ({"txtName": "Ann Lee"}, "No phone area code..", "You need to enter an area code with your phone number!",
             "Phone#:"),
            ({"txtPhone": "020 79460000"}, "Invalid email address..", "You need to enter a VALID email address!",
             "Email:"),
            ({"txtEMail": "ann@example.org", "txtEntryDelay": "0.5", "txtTotalEntries": "0"}, "prjCluewick",
             "The Entry Delay (in seconds) value cannot be lower than 1.", "Delay between entries:"),
            ({"txtEntryDelay": "1"}, "prjCluewick", "The Total Entries value cannot be lower than 1.",
             "Total number of entries:"),
        ]
        # Each step builds on the one before: the first that fails ends the scenario.
        for changes, title, text, focus in steps:
            self.fill_in(program, **changes)
            DESKTOP.click(enter)
            alert = program.wait_for_alert(title)
            self.assertEqual(viewer.labels_of(alert), [text])
            program.wait_for_focus("OK")
            if not changes:
                program.picture("check-message", program.window_titled(title))
            program.press("Return")
            program.wait_for_no_alert()
            program.wait_for_focus(focus)
            # A refused start changes nothing else.
            self.assertEqual(program.status_line().name, START_STATUS, text)
            self.assertEqual(program.control("Enter").name, "Enter", text)
        self.assertEqual(program.launches(), [])

    def start_run(self, program, total, delay):
        self.fill_in(program, txtName="Ann Lee", txtPhone="020 7946 0000", txtEMail="ann@example.org",
                     txtTotalEntries=total, txtEntryDelay=delay)
        started = time.time()
        DESKTOP.click(program.control("Enter"))
        program.wait_for_status_since(started, "Preparing to send...")
        self.assertEqual(program.control("Stop!").name, "Stop!")
        return started

    def test_run_by_the_keyboard(self):
        """A run started by Return on the focused "Enter", held down as long as the display repeats
        it, and stopped by Return on "Stop!": one start, one stop."""
        program = self.start()
        self.fill_in(program, txtName="Ann Lee", txtPhone="020 7946 0000", txtTotalEntries="3", txtEntryDelay="2")
        # The display repeats a key held this long, as the e-mail box shows.
        DESKTOP.click(program.control("Email:"))
        program.wait_for_focus("Email:")
        program.hold("a", 1.5)
        email = program.control("Email:")
        watch_until(lambda: len(viewer.text_of(email)) > 2, message="the held key was never repeated")
        self.fill_in(program, txtEMail="ann@example.org")
        program.press("Tab")
        program.wait_for_focus("Enter")
        started = time.time()
        program.hold("Return", 1.5)
        program.wait_for_status_since(started, "Preparing to send...")
        self.assertEqual(program.control("Stop!").name, "Stop!")
        watch_until(lambda: program.launches(), 10, "the first entry was never sent")
        program.wait_for_focus("Stop!")
        program.press("Return")
        program.wait_for_status("Operation aborted. Waiting...")
        self.assertEqual(program.control("Enter", viewer.Atspi.Role.PUSH_BUTTON).name, "Enter")
        statuses = program.statuses_since(started)
        self.assertEqual(statuses.count("Preparing to send..."), 1, statuses)
        self.assertEqual(statuses.count("Operation aborted. Waiting..."), 1, statuses)
        self.assertLess(len(program.launches()), 3)
        # Return and Escape in the details boxes start nothing.
        for caption in ("Name:", "Phone#:", "Email:", "Total number of entries:", "Delay between entries:"):
            DESKTOP.click(program.control(caption))
            program.wait_for_focus(caption)
            program.press("Return", "KP_Enter", "Escape")
        program.press("Tab")
        program.wait_for_focus("About")
        program.press("Escape")
        program.wait_for_focus("About")
        self.assertEqual(program.statuses_since(started)[-1], "Operation aborted. Waiting...")
        self.assertIsNone(program.alert())
        self.assertEqual(program.control("Enter", viewer.Atspi.Role.PUSH_BUTTON).name, "Enter")

    def test_run_of_three(self):
        """A run of 3 entries at 1 s: each tick's last status, the passing ones, and the end."""
        program = self.start()
        started = self.start_run(program, "3", "1")
        program.wait_for_status_since(started, "Complete. Sent 3 of 3 entries.")
        launches = watch_until(lambda: len(program.launches()) >= 3 and program.launches(), 5,
                              "3 entries were never sent")
        # Each status as it was when its change arrived: on a loaded machine within 0.2 s of its
        # tick, against the second it shows. The last tick's "Sent entry 3 of 3.." gives way to
        # "Complete..." before the program returns to its event loop.
        self.assertEqual(program.statuses_since(started),
                         ["Preparing to send...", "Sent entry 1 of 3..", "Sent entry 2 of 3..",
                          "Complete. Sent 3 of 3 entries."])
        self.assert_entry_times(program, launches, started, 1)
        for launch in launches:
            address = urllib.parse.urlsplit(launch["argv"][0])
            self.assertEqual((address.netloc, address.path), (ENTRY_SERVER, "/"))
            self.assertEqual(urllib.parse.parse_qsl(address.query, keep_blank_values=True)[1:4],
                             [("fullname", "Ann Lee"), ("daytel", "020 7946 0000"), ("email", "ann@example.org")])
        self.assertEqual(program.control("Enter", viewer.Atspi.Role.PUSH_BUTTON).name, "Enter")
        letters = program.control("Letters")
        program.wait_for_focus("Letters")
        # Qt sends a name change with no name in it, and a tick does not return to the event loop
        # between "Sending entry n of 3.." and "Sent entry n of 3..": no screen reader (and no
        # paint) can show the passing text, but its change is there, one per tick.
        # "Preparing to send...", then Sending and Sent at each of the 3 ticks, then "Complete...".
        self.assertEqual(len(program.status_changes_since(started)), 1 + 2 * 3 + 1)
        # From Qt 6.8 each text is also announced, with the text itself: the passing ones too.
        ticks = [text % n for n in (1, 2, 3) for text in ("Sending entry %d of 3..", "Sent entry %d of 3..")]
        announced = ["Preparing to send...", *ticks, "Complete. Sent 3 of 3 entries."] if qt_announces() else []
        self.assertEqual(program.announcements_since(started), announced)
        self.assertEqual(viewer.text_of(letters), "")
        program.picture("run")
        # Nothing is sent after the end.
        time.sleep(1.5)
        self.assertEqual(len(program.launches()), 3)

    def test_run_of_two_with_typed_details(self):
        """Details typed with real keys, shifted ones among them, then a run of 2 at 1 s: each
        entry carries the details as typed."""
        program = self.start()
        details = {"Name:": "Ann O'Lee", "Phone#:": "+44 20 7946 0000", "Email:": "ann_lee+quiz@example.org",
                   "Total number of entries:": "2", "Delay between entries:": "1"}
        for caption, text in details.items():
            DESKTOP.click(program.control(caption))
            program.wait_for_focus(caption)
            program.press("ctrl+a")
            program.type(text)
        watch_until(lambda: {caption: viewer.text_of(program.control(caption)) for caption in details} == details,
                   message=lambda: "the boxes read %r" % {caption: viewer.text_of(program.control(caption))
                                                          for caption in details})
        started = time.time()
        DESKTOP.click(program.control("Enter"))
        program.wait_for_status_since(started, "Complete. Sent 2 of 2 entries.")
        launches = watch_until(lambda: len(program.launches()) >= 2 and program.launches(), 5,
                              "2 entries were never sent")
        self.assertEqual(len(launches), 2)
        self.assert_entry_times(program, launches, started, 1)
        for launch in launches:
            address = urllib.parse.urlsplit(launch["argv"][0])
            self.assertEqual(urllib.parse.parse_qsl(address.query, keep_blank_values=True)[1:4],
                             [("fullname", details["Name:"]), ("daytel", details["Phone#:"]),
                              ("email", details["Email:"])])

    def test_stop_in_the_middle_of_a_run(self):
        """"Stop!" after the first of 5 entries: nothing more is sent, and the status says so."""
        program = self.start()
        started = self.start_run(program, "5", "1")
        watch_until(lambda: program.launches(), 5, "the first entry was never sent")
        DESKTOP.click(program.control("Stop!"))
        program.wait_for_status("Operation aborted. Waiting...")
        stopped = time.time()  # the program has taken the click by now
        self.assertEqual(program.control("Enter", viewer.Atspi.Role.PUSH_BUTTON).name, "Enter")
        # Three more delays pass without an entry, and a handler started before the click has
        # had the time to note itself.
        time.sleep(3)
        launches = program.launches()
        # The ticks that fell due before the program took the click, and no more. On a loaded
        # machine, from the first entry's note to the status after the click took up to 1.5 s
        # (the handler's start, the walk to "Stop!", two xdotool processes), so more entries
        # may come before the run stops.
        self.assertLessEqual(len(launches), int(stopped - started))
        self.assertEqual([launch for launch in launches if launch["created"] > stopped], [])
        self.assert_entry_times(program, launches, started, 1)
        self.assertEqual(program.status_line().name, "Operation aborted. Waiting...")

    def test_settings_across_a_restart(self):
        """Details typed with real keys are there at the next start; letters are not."""
        program = self.start()
        program.type("solve me")
        for caption, keys in (("Name:", "Ann Lee "), ("Phone#:", " 020 7946 0000"), ("Email:", "ann@example.org")):
            DESKTOP.click(program.control(caption))
            program.wait_for_focus(caption)
            program.type(keys)
        # The total emptied, the delay replaced.
        DESKTOP.click(program.control("Total number of entries:"))
        program.press("ctrl+a", "BackSpace")
        DESKTOP.click(program.control("Delay between entries:"))
        program.press("ctrl+a")
        program.type("2.5")
        watch_until(lambda: viewer.text_of(program.control("Delay between entries:")) == "2.5")
        program.close()

        program.start()
        expected = {"Letters": "", "Name:": "Ann Lee ", "Phone#:": " 020 7946 0000", "Email:": "ann@example.org",
                    "Total number of entries:": "", "Delay between entries:": "2.5"}
        self.assertEqual({name: viewer.text_of(program.control(name)) for name in expected}, expected)

    @x11_only("xdotool types on while the program is killed")
    def test_settings_after_a_kill_while_typing(self):
        """The program killed mid-word keeps the letters typed up to then, but for those handed
        to the store's thread since its last save began."""
        program = self.start()
        DESKTOP.click(program.control("Name:"))
        program.wait_for_focus("Name:")
        typed = "Zoe Quinn-Abernathy"
        # About 0.15 s a letter, 2.9 s in all: on a loaded machine the fifth letter was read and
        # the program killed at most 0.9 s after the typing began, 2.2 s or more before its end.
        typing = subprocess.Popen(["xdotool", "type", "--delay", "300", typed])
        try:
            name = program.control("Name:")
            seen = watch_until(lambda: len(viewer.text_of(name)) >= 5 and viewer.text_of(name),
                              message="the letters never arrived")
            program.kill()
            self.assertIsNone(typing.poll(), "the typing ended before the kill")
        finally:
            # Let it finish, into no window: stopped between a key's press and release, it would
            # leave the key down on the X server for the scenarios after this one.
            typing.wait(timeout=30)

        program.start()
        kept = viewer.text_of(program.control("Name:"))
        # The start of what was typed, never a damaged text. A kill loses the letters handed over
        # since the last save began: with 0.3 s between letters and a save of a few milliseconds
        # (a few tens on a loaded machine), the letter of the save under way and perhaps one more.
        # Letters that came after the box was read may be kept too.
        self.assertTrue(typed.startswith(kept), "kept %r of %r" % (kept, typed))
        self.assertGreaterEqual(len(kept), len(seen) - 2, "kept %r after seeing %r" % (kept, seen))
        self.assertLess(len(kept), len(typed))
        self.assertEqual(viewer.text_of(program.control("Total number of entries:")), "15")

    def test_settings_not_saved(self):
        """A store that cannot be written: the message says which file and why, for a full disk and
        for a folder that cannot be written."""
        folder = os.path.join(self.program.config_home, "Cluewick")
        store = os.path.join(folder, "cluewick.conf")
        # The full disk is the store's folder: the scratch copy of each save lies elsewhere.
        full_disk = {"LD_PRELOAD": os.environ["CLUEWICK_DISKSHIM"], "CLUEWICK_WRITE_ERROR": "28",
                     "CLUEWICK_DISK_FOLDER": os.path.realpath(folder)}
        # Each case's wrapper made as it starts, so that a folder made read-only stays so for its
        # own case only; the folder is there from the start, whichever case runs first.
        os.makedirs(folder, exist_ok=True)
        cases: list[tuple[str, Any, dict[str, str], str]] = [
            ("the disk is full", tuple, full_disk, "The disk is full."),
            ("the folder is read-only", lambda: self.read_only_folder(folder), {},
             "Its folder or the file itself cannot be written."),
        ]
        for case, wrapper, environment, cause in cases:
            with self.subTest(case):
                program = viewer.ViewedProgram(DESKTOP, wrapper=wrapper())
                self.addCleanup(program.remove)
                program.env["XDG_CONFIG_HOME"] = self.program.config_home
                program.start(**environment)
                program.wait_for_focus("Letters")
                DESKTOP.click(program.control("Name:"))
                program.wait_for_focus("Name:")
                program.type("A")
                alert = program.wait_for_alert("Settings not saved..")
                self.assertEqual(viewer.labels_of(alert), ["Your details cannot be saved in\n%s\n%s\n"
                                                           "They will not be there at the next start." % (store, cause)])
                program.picture("settings-not-saved-" + case.split()[1], program.window_titled("Settings not saved.."))
                program.press("Return")
                program.wait_for_no_alert()
                program.wait_for_focus("Name:")
                program.stop()

    @x11_only("a program can ask an X11 window manager to keep its window above; Wayland has no such request")
    def test_run_stays_above_the_browser(self):
        """A run of 3 with a real browser, whose window each entry brings to the front: the window
        is kept above each of them throughout, the last entry's too, which comes up once the run
        has completed, and then no longer. The screen while the last entry's browser shows is
        build/screenshots/run-above-the-browser.png."""
        with loopback.LoopbackServer() as server:
            # Each browser keeps its window 3 s after its page has loaded, as a viewer's would stay.
            program = viewer.ViewedProgram(DESKTOP, handler=os.path.abspath(chromium_handler.__file__),
                                           CLUEWICK_BROWSER_WINDOW="3")
            self.addCleanup(program.remove)
            settings.write(program.config_home, {"Addresses": settings.addresses(server.host, server.host,
                                                                                 "http://%s/home" % server.host)})
            program.start()
            program.wait_for_focus("Letters")
            display = DESKTOP.display
            ours = int(program.window)
            self.assertFalse(kept_above(display, ours))
            complete = "Complete. Sent 3 of 3 entries."
            # At the first start's delay: each entry's browser has that long to come up.
            started = self.start_run(program, "3", "5")
            browsers = set()
            compared = []  # each browser window seen stacked below ours
            pictured = []

            def watch():
                """Every browser window on show lies below ours while ours is kept above, which it
                is until the run has completed and a while after. True once it is no longer."""
                above = kept_above(display, ours)
                if complete not in program.statuses_since(started):
                    self.assertTrue(above, "not kept above during the run")
                stacking = stacking_order(display)
                for window in browser_windows(display):
                    browsers.add(window_process(display, window))
                    if above and window in stacking:
                        self.assertGreater(stacking.index(ours), stacking.index(window),
                                           "a browser's window over ours")
                        compared.append(window)
                if above and len(browsers) == 3 and not pictured:
                    picture = os.path.join(screenshot.SCREENSHOTS, "run-above-the-browser.png")
                    display.screen_picture(picture)
                    pictured.append(picture)
                return not above
            watch_until(watch, 120, "the window was kept above for good")
            self.assertEqual(program.status_line().name, complete)
            program.wait_for_handlers(90)
            self.assertEqual(len(server.paths("/?quizno=")), 3)
            self.assertEqual(len(browsers - {None}), 3, "not one browser window for each entry")
            self.assertTrue(compared, "no browser's window was ever in the stacking order to compare")
            self.assertTrue(pictured, "the last entry's browser window came up after the window was no longer above")

    def test_about(self):
        """About: the box; No changes nothing; Yes minimises the window (on Wayland: asks the
        compositor to, which may refuse) and opens the home page."""
        program = self.start(**DESKTOP.display.minimise_environment)
        prompt = "       Coded by Halvorek\n%s\n\n            Go there now?" % HOME_PAGE
        DESKTOP.click(program.control("About"))
        alert = program.wait_for_alert("v1.00")
        self.assertEqual(viewer.labels_of(alert), [prompt])
        program.wait_for_focus("Yes")
        DESKTOP.click(viewer.button_of(alert, "No"))
        program.wait_for_no_alert()
        self.assertFalse(program.minimised())
        self.assertEqual(program.launches(), [])

        DESKTOP.click(program.control("About"))
        alert = program.wait_for_alert("v1.00")
        DESKTOP.click(viewer.button_of(alert, "Yes"))
        launches = watch_until(program.launches, message="the home page was never opened")
        self.assertEqual([launch["argv"] for launch in launches], [[HOME_PAGE]])
        watch_until(program.minimised, message="the window was not minimised")

    def test_twice_the_resolution(self):
        """At scale 2 the window is twice the size; see it in build/screenshots/start-scale2.png."""
        program = self.start(QT_SCALE_FACTOR="2")
        self.assertEqual(program.client_size(), tuple(2 * size for size in CLIENT_SIZE))
        program.picture("start-scale2")


if __name__ == "__main__":
    unittest.main(verbosity=2)
