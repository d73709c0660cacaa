#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program's settings under SIGKILL, on a private X server with a window manager.

    settings_kill_test.py PROGRAM KILLSHIM

Types into the program with xdotool (real key events, so real change events), kills it inside
a save (through the preloaded KILLSHIM) or at random moments between keystrokes, starts it
again and reads the boxes back through the clipboard. Also runs a copy under another file name.
The program runs as a viewer's does, without a screen reader: its boxes are clicked where the
window has them.
"""

import glob
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import psutil
from typing import Any

from support import processes, settings
from support.program import Program
from support.waiting import wait_until
from support.window import BOXES
from support.xsession import XSession

PROGRAM, KILLSHIM = sys.argv[1:3]
# A prompt start takes about 1 s, a few on a loaded machine. The store's lock, a file left by a
# killed holder, is stale once its holder is gone, and a start never waits for it anyway.
PROMPT_START = 20


def clipboard(env):
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True,
                          timeout=10).stdout.decode()


def text_of(program, box):
    """The whole text of the box, read through the clipboard."""
    marker = "\x01nothing copied"
    owner = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", "clipboard"], env=program.env,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    owner.stdin.write(marker.encode())
    owner.stdin.close()
    try:
        wait_until(lambda: clipboard(program.env) == marker, 10, "xclip did not take the clipboard")
        program.click(box)
        program.press("ctrl+a", "ctrl+c")
        try:
            wait_until(lambda: clipboard(program.env) != marker, 10)
        except AssertionError:  # copying an empty box copies nothing: the marker stays
            pass
        copied = clipboard(program.env)
    finally:
        processes.stop(owner)
    return "" if copied == marker else copied


def unfinished_stores(config_home):
    """The new stores a save linked beside the old under QSaveFile's names and did not rename."""
    return glob.glob(glob.escape(settings.path(config_home)) + "." + "[A-Za-z0-9]" * 6)


class SettingsKillTest(unittest.TestCase):
    # Made by setUpClass.
    session: Any
    work: Any
    @classmethod
    def setUpClass(cls):
        cls.session = XSession().__enter__()
        cls.addClassCleanup(cls.session.stop)
        cls.work = tempfile.mkdtemp(prefix="settings-kill-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)

    def start(self, config_home, executable=PROGRAM, **environment):
        """A run of the program on the session's display, killed at the end of the test."""
        program = Program([executable], dict(self.session.env, XDG_CONFIG_HOME=config_home, QT_QPA_PLATFORM="xcb"),
                          start_timeout=60)
        program.start(**environment)
        self.addCleanup(program.kill)
        return program

    def restart_and_check(self, config_home, box, expected):
        """Starts again after a kill: prompt, the box holds the text, and saving works at once.
        Returns how long the start took."""
        left = unfinished_stores(config_home)
        program = self.start(config_home)
        self.assertLess(program.start_seconds, PROMPT_START, "the start was held up")
        self.assertEqual(text_of(program, box), expected, box)
        program.press("End")
        program.type("Z", delay_ms=60)
        key = BOXES[box].setting
        wait_until(lambda: settings.value(config_home, key) == expected + "Z", 20,
                   lambda: "the store holds %s=%r, not %r" % (key, settings.value(config_home, key), expected + "Z"))
        # Nothing tells what a killed save left unfinished from a viewer's file of that name: it
        # stays, and the save adds none.
        self.assertEqual(unfinished_stores(config_home), left, "files beside the store changed by a save")
        program.kill()
        return program.start_seconds

    def test_kill_inside_a_save(self):
        # Keys 150 ms apart are saved one at a time: save number 4 of "abcdef" writes "abcd".
        # Before the new file is in place the store must still hold "abc", after it "abcd".
        for kill_at, expected in (("lock-taken", "abc"), ("before-rename", "abc"), ("after-rename", "abcd")):
            with self.subTest(kill_at=kill_at):
                config_home = tempfile.mkdtemp(prefix=kill_at + "-", dir=self.work)
                settings.write(config_home, {"Settings": {"Name": ""}})
                program = self.start(config_home, LD_PRELOAD=KILLSHIM, CLUEWICK_KILL_AT="%s:4" % kill_at)
                program.click("txtName")
                program.type("abcdef", delay_ms=150)
                try:
                    program.process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    self.fail("the program was not killed inside the save")
                self.assertEqual(program.process.returncode, -signal.SIGKILL)
                # Killed before the rename, the new store was complete beside the old.
                self.assertEqual(len(unfinished_stores(config_home)), int(kill_at == "before-rename"),
                                 "the unfinished store")
                # Killed holding the lock, it left its lock file, which the next start takes as stale.
                self.assertTrue(os.path.exists(settings.path(config_home) + ".lock"), "no lock file left")
                start_seconds = self.restart_and_check(config_home, "txtName", expected)
                print("killed at %s: the box holds %r, the start took %.1f s" % (kill_at, expected, start_seconds))

    def test_kill_between_keystrokes(self):
        random.seed(os.environ.get("CLUEWICK_TEST_SEED", "settings"))
        key = BOXES["txtEMail"].setting
        for round_number in range(4):
            with self.subTest(round=round_number):
                config_home = tempfile.mkdtemp(prefix="random-", dir=self.work)
                settings.write(config_home, {"Settings": {key: ""}})
                typed = "".join(random.choice("abcdefghijklmnopqrstuvwxyz.@") for _ in range(16))
                program = self.start(config_home)
                program.click("txtEMail")
                typist = subprocess.Popen(["xdotool", "type", "--delay", str(random.randint(20, 80)), typed],
                                          env=program.env)
                try:
                    # The kill comes at a random moment once the typing has reached the store.
                    wait_until(lambda: settings.value(config_home, key), 20, "no keystroke reached the store")
                    time.sleep(random.uniform(0.0, 1.0))
                    program.kill()
                finally:
                    # Let it finish rather than kill it: a key it held down would stay down.
                    typist.wait(timeout=30)
                saved = settings.value(config_home, key)
                self.assertTrue(typed.startswith(saved), "the store holds %r, not a prefix of %r" % (saved, typed))
                program = self.start(config_home)
                self.assertLess(program.start_seconds, PROMPT_START, "the start was held up")
                text = text_of(program, "txtEMail")
                program.kill()
                self.assertEqual(text, saved, "the box and the store differ")
                print("killed in round %d: the box holds %r of %r" % (round_number, text, typed))

    def test_closing_while_a_stopped_copy_holds_the_lock(self):
        # A copy stopped inside its save holds the store's lock: another start shows its window
        # and takes keys, and closing it ends the program after one wait for the lock (5 s).
        config_home = tempfile.mkdtemp(prefix="stopped-", dir=self.work)
        settings.write(config_home, {"Settings": {"Name": "Old"}})
        # Its first save is the load's write-back of "Old"; the second, of "Oldh", stops it.
        holder = self.start(config_home, LD_PRELOAD=KILLSHIM, CLUEWICK_STOP_AT="lock-taken:2")
        holder.click("txtName")
        holder.press("End")
        holder.type("h", delay_ms=60)
        wait_until(lambda: psutil.Process(holder.process.pid).status() == psutil.STATUS_STOPPED, 20,
                   "the first copy never stopped in its save")
        # Out of sight: a stopped window over the next copy's, at the same place, would take its
        # clicks and never answer them.
        holder.display.xdotool("windowunmap", "--sync", holder.window)
        program = self.start(config_home)
        self.assertLess(program.start_seconds, PROMPT_START, "the start was held up")
        program.click("txtName")
        program.press("End")
        program.type("x", delay_ms=60)
        self.assertEqual(text_of(program, "txtName"), "Oldx")
        closing = time.monotonic()
        try:
            program.close(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end after its window closed")
        seconds = time.monotonic() - closing
        self.assertEqual(program.process.returncode, 0)
        # One lock wait of 5 s, begun at the key; the rest is room for a loaded machine, short of
        # the 10 s after which the program ends even with a save under way.
        self.assertLess(seconds, 8, "closing waited for more than one lock wait")
        self.assertEqual(settings.value(config_home, "Name"), "Old")
        print("closed behind a stopped copy's lock in %.1f s" % seconds)

    def test_renamed_copy_keeps_its_own_settings(self):
        config_home = tempfile.mkdtemp(prefix="renamed-", dir=self.work)
        settings.write(config_home, {"Settings": {"Name": "Original", "Total Entries": "3"}})
        with open(settings.path(config_home), "rb") as store:
            original = store.read()
        copy = os.path.join(self.work, "puzzle.bin")
        shutil.copy2(PROGRAM, copy)
        program = self.start(config_home, copy)
        self.assertEqual(text_of(program, "txtName"), "", "the copy loaded another name's settings")
        self.assertEqual(text_of(program, "txtTotalEntries"), "15", "the copy did not start with 15")
        program.click("txtName")
        program.type("Copy", delay_ms=60)
        wait_until(lambda: settings.value(config_home, "Name", program="puzzle") == "Copy", 20,
                   "the copy's store never held Name=Copy")
        # Read the same way, the box gives back what was typed: the empty name above was the
        # running copy's own.
        self.assertEqual(text_of(program, "txtName"), "Copy", "the copy's name box does not read back what was typed")
        program.kill()
        with open(settings.path(config_home), "rb") as store:
            self.assertEqual(store.read(), original, "the copy touched the first name's settings")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
