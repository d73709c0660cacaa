# SPDX-License-Identifier: MIT
"""The program on an X display, as a viewer's hands meet it: started with an environment of its
own and ended by process id, its window found by its title and given the focus, its boxes
clicked where the window has them (window.BOXES), keys typed and pressed through the X server
(xdotool).
"""

import os
import signal
import subprocess
import time

from support import processes, screenshot, window

# The program the tests start, unless they are given another.
PROGRAM = os.environ.get("CLUEWICK_PROGRAM", "build/cluewick")


def wait_until(condition, timeout=15, message="the condition never held", transient=()):
    """The first true value of condition(), asked again until timeout seconds have passed; an
    exception of a transient kind counts as not yet. message may be a callable, asked on
    failure."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except transient:
            if time.monotonic() > deadline:
                raise
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("%s (waited %g s)" % (message() if callable(message) else message, timeout))
        time.sleep(0.02)


def xdotool(*arguments, env=None):
    return subprocess.run(["xdotool", *arguments], env=env, capture_output=True, text=True,
                          check=True).stdout.strip()


def click(window_id, box, env=None):
    """Clicks the middle of a box of the window, by its place there."""
    x, y = window.BOXES[box].middle
    xdotool("mousemove", "--window", window_id, str(x), str(y), "click", "1", env=env)


class Program:
    """One program on an X display (the display of env). start() may be called again once it
    has ended: a restart with the same environment."""

    def __init__(self, command, env, start_timeout=20):
        self.command = command
        self.env = env
        self.start_timeout = start_timeout
        self.process = None
        self.window = None  # X window id
        self.start_seconds = None  # from the start to the window mapped

    def start(self, **environment):
        """Starts the program, waits for its window and gives it the keyboard focus."""
        started = time.monotonic()
        self.process = subprocess.Popen(self.command, env=dict(self.env, **environment))
        try:
            self.window = screenshot.wait_for_window(self.process, self.start_timeout, env=self.env)
        except RuntimeError:
            processes.stop(self.process)
            raise
        self.start_seconds = time.monotonic() - started
        self.activate()
        return self

    def activate(self):
        """Gives the window the keyboard focus: a fresh window manager does not always do so."""
        def active():
            # getactivewindow fails while no window is active, as when the window manager has
            # not yet taken the new window in.
            found = subprocess.run(["xdotool", "getactivewindow"], env=self.env, capture_output=True, text=True)
            if found.returncode == 0 and found.stdout.strip() == self.window:
                return True
            subprocess.run(["xdotool", "windowactivate", self.window], env=self.env, capture_output=True)
            return False
        wait_until(active, message="the window never became active")

    def xdotool(self, *arguments):
        return xdotool(*arguments, env=self.env)

    def click(self, box):
        click(self.window, box, self.env)

    def type(self, text, delay_ms=20):
        """Types text with real key events, delay_ms apart, into the focused control."""
        self.xdotool("type", "--clearmodifiers", "--delay", str(delay_ms), text)

    def press(self, *keys):
        """Presses and releases keys (xdotool names, e.g. Tab, shift+Tab, ctrl+a) in turn."""
        self.xdotool("key", "--clearmodifiers", *keys)

    def picture(self, name):
        """Saves the window, with its frame, as screenshot.SCREENSHOTS/name.png."""
        return screenshot.save(name, self.window)

    def close(self, timeout=10):
        """Closes the window through the window manager, as a viewer would, and waits for the
        program to end."""
        subprocess.run(["wmctrl", "-i", "-c", self.window], env=self.env, check=True)
        self.process.wait(timeout=timeout)

    def kill(self):
        """Ends the program at once, as a crash or a power cut would."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def stop(self):
        """Asks the program to end (SIGTERM), as the desktop does at log-out; one that does not
        within 10 s is killed, and that is a failure."""
        if self.process is not None and not processes.stop(self.process, timeout=10):
            raise AssertionError("the program did not end within 10 s of SIGTERM")
