#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program's settings under SIGKILL, on a private X server with a window manager.

    settings_kill_test.py PROGRAM KILLSHIM

Types into the program with xdotool (real key events, so real change events), kills it inside
a save (through the preloaded KILLSHIM) or at random moments between keystrokes, starts it
again and reads the boxes back through the clipboard. Also runs a copy under another file name.
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from xsession import XSession  # noqa: E402

TITLE = "^Cluewick - Viewer Puzzle$"
# The middle of each box, in the window at 96 dpi.
CENTRES = {"txtName": (196, 213), "txtEMail": (196, 261), "txtTotalEntries": (269, 396)}
# A start held up by a lock left behind waits 30 s in QLockFile; a prompt one takes about 1 s,
# a few on a loaded machine, and waits up to 2 s more for an empty lock file to be taken as
# abandoned (after a kill just after the lock file was created).
PROMPT_START = 20


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Program:
    """One run of the program on the session's display, stopped by its process id."""

    def __init__(self, session, executable, config_home, kill_at=None, kill_on=None, shim=None):
        env = dict(session.env, XDG_CONFIG_HOME=config_home, QT_QPA_PLATFORM="xcb")
        if kill_at:
            env.update(LD_PRELOAD=shim, CLUEWICK_KILL_AT="%s:%d" % (kill_at, kill_on))
        self.env = session.env
        started = time.monotonic()
        self.process = subprocess.Popen([executable], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        try:
            found = self.xdotool("search", "--sync", "--onlyvisible", "--pid", str(self.process.pid),
                                 "--name", TITLE, timeout=60)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("the window did not appear within 60 s")
        self.start_seconds = time.monotonic() - started
        self.window = found.split()[0]
        self.xdotool("windowactivate", "--sync", self.window)

    def xdotool(self, *arguments, timeout=30):
        return subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True, text=True,
                              timeout=timeout, check=True).stdout

    def focus(self, box):
        x, y = CENTRES[box]
        self.xdotool("mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def type(self, text, delay_ms=60):
        self.xdotool("type", "--delay", str(delay_ms), text)

    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                              capture_output=True, timeout=10).stdout.decode()

    def text_of(self, box):
        """The whole text of the box, read through the clipboard."""
        marker = "\x01nothing copied"
        owner = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", "clipboard"], env=self.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        owner.stdin.write(marker.encode())
        owner.stdin.close()
        try:
            check(poll(lambda: self.clipboard() == marker, 10), "xclip did not take the clipboard")
            self.focus(box)
            self.xdotool("key", "ctrl+a", "ctrl+c")
            # Copying an empty box copies nothing: the marker stays.
            poll(lambda: self.clipboard() != marker, 10)
            copied = self.clipboard()
        finally:
            if owner.poll() is None:
                owner.kill()
            owner.wait()
        return "" if copied == marker else copied

    def wait_killed(self, seconds=30):
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("the program was not killed inside the save")
        check(self.process.returncode == -signal.SIGKILL, "exit status %s" % self.process.returncode)

    def kill(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
        self.process.wait()


def poll(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def store_file(config_home, name="cluewick"):
    return os.path.join(config_home, "Cluewick", name + ".conf")


def write_store(config_home, lines):
    os.makedirs(os.path.join(config_home, "Cluewick"), exist_ok=True)
    with open(store_file(config_home), "w") as store:
        store.write("\n".join(["[Settings]"] + lines) + "\n")


def stored_value(config_home, key, name="cluewick"):
    """The key's text in the store on disk, None when it is missing. The tests store only
    letters, "." and "@", which QSettings writes as they are but for a doubled leading "@"."""
    path = store_file(config_home, name)
    if not os.path.exists(path):
        return None
    for line in open(path, encoding="utf-8").read().splitlines():
        if line.startswith(key + "="):
            value = line[len(key) + 1:]
            return value[1:] if value.startswith("@@") else value
    return None


def wait_for_line(path, line, seconds=20):
    def holds():
        return os.path.exists(path) and line in open(path, encoding="utf-8").read().splitlines()
    check(poll(holds, seconds), "%s never held %r" % (path, line))


def restart_and_check(session, program, config_home, box, expected):
    """Starts again after a kill: prompt, the box holds the text, and saving works at once.
    Returns how long the start took."""
    run = Program(session, program, config_home)
    try:
        check(run.start_seconds < PROMPT_START, "start took %.1f s" % run.start_seconds)
        text = run.text_of(box)
        check(text == expected, "%s holds %r, expected %r" % (box, text, expected))
        run.xdotool("key", "End")
        run.type("Z")
        key = {"txtName": "Name", "txtEMail": "EMail"}[box]
        wait_for_line(store_file(config_home), "%s=%sZ" % (key, expected))
        # The save lets go of its lock just after the new store is in place.
        check(poll(lambda: not os.path.exists(store_file(config_home) + ".lock"), 20), "lock file left after a save")
    finally:
        run.kill()
    return run.start_seconds


def kill_inside_a_save(session, program, shim, work):
    # Save number 4 of "abcdef" writes "abcd": before the new file is in place the store must
    # still hold "abc", after it "abcd".
    for kill_at, expected in (("lock-created", "abc"), ("before-rename", "abc"), ("after-rename", "abcd")):
        config_home = tempfile.mkdtemp(prefix=kill_at + "-", dir=work)
        write_store(config_home, ["Name="])
        run = Program(session, program, config_home, kill_at=kill_at, kill_on=4, shim=shim)
        run.focus("txtName")
        run.type("abcdef", delay_ms=150)
        run.wait_killed()
        # The kill came while the lock was held.
        check(os.path.exists(store_file(config_home) + ".lock"), kill_at + ": no lock file was held")
        start_seconds = restart_and_check(session, program, config_home, "txtName", expected)
        print("PASS kill %s: the box holds %r, start took %.1f s" % (kill_at, expected, start_seconds))


def kill_between_keystrokes(session, program, work, rounds=4):
    random.seed(os.environ.get("CLUEWICK_TEST_SEED", "settings"))
    for round_number in range(rounds):
        config_home = tempfile.mkdtemp(prefix="random-", dir=work)
        write_store(config_home, ["EMail="])
        typed = "".join(random.choice("abcdefghijklmnopqrstuvwxyz.@") for _ in range(16))
        run = Program(session, program, config_home)
        run.focus("txtEMail")
        typist = subprocess.Popen(["xdotool", "type", "--delay", str(random.randint(20, 80)), typed],
                                  env=session.env)
        # The kill comes at a random moment once the typing has reached the store.
        typing_saved = poll(lambda: stored_value(config_home, "EMail"), 20)
        time.sleep(random.uniform(0.0, 1.0))
        run.kill()
        # Let it finish rather than kill it: a key it held down would stay down.
        typist.wait(timeout=30)
        check(typing_saved, "round %d: no keystroke reached the store" % round_number)
        saved = stored_value(config_home, "EMail")
        check(typed.startswith(saved), "round %d: the store holds %r, not a prefix of %r" % (round_number, saved, typed))
        run = Program(session, program, config_home)
        try:
            check(run.start_seconds < PROMPT_START, "start took %.1f s" % run.start_seconds)
            text = run.text_of("txtEMail")
        finally:
            run.kill()
        check(text == saved, "round %d: the box holds %r, the store %r" % (round_number, text, saved))
        print("PASS random kill %d: the box holds %r of %r" % (round_number, text, typed))


def renamed_copy(session, program, work):
    config_home = tempfile.mkdtemp(prefix="renamed-", dir=work)
    write_store(config_home, ["Name=Original", "Total%20Entries=3"])
    with open(store_file(config_home), "rb") as store:
        original = store.read()
    copy = os.path.join(work, "puzzle.bin")
    shutil.copy2(program, copy)
    run = Program(session, copy, config_home)
    try:
        check(run.text_of("txtName") == "", "the copy loaded another name's settings")
        check(run.text_of("txtTotalEntries") == "15", "the copy did not start with 15")
        run.focus("txtName")
        run.type("Copy")
        wait_for_line(store_file(config_home, "puzzle"), "Name=Copy")
        # Read the same way, the box gives back what was typed: the empty name above was the
        # running copy's own.
        check(run.text_of("txtName") == "Copy", "the copy's name box does not read back what was typed")
    finally:
        run.kill()
    with open(store_file(config_home), "rb") as store:
        check(store.read() == original, "the copy touched the first name's settings")
    print("PASS renamed copy keeps its own settings")


def main():
    program, shim = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="settings-kill-")
    try:
        with XSession() as session:
            kill_inside_a_save(session, program, shim, work)
            kill_between_keystrokes(session, program, work)
            renamed_copy(session, program, work)
    except Failure as failure:
        print("FAIL", failure)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
