# SPDX-License-Identifier: MIT
"""The program on a display, as a viewer's hands meet it: started with an environment of its
own and ended by process id, its window found by its title and given the focus, its boxes
clicked where the window has them (window.BOXES), keys typed and pressed through the display
(displays.py; an X display unless told otherwise).
"""

import os
import signal
import subprocess
import time

from support import displays, processes, screenshot, window

# The program the tests start, unless they are given another.
PROGRAM = os.environ.get("CLUEWICK_PROGRAM", "build/cluewick")


class Program:
    """One program on a display (by default the X display of env). start() may be called again
    once it has ended: a restart with the same environment."""

    def __init__(self, command, env, start_timeout=20, display=None):
        self.command = command
        self.env = env
        self.start_timeout = start_timeout
        self.display = display or displays.X11Display(env)
        self.process = None
        self.window = None  # the display's handle of the window
        self.start_seconds = None  # from the start to the window mapped

    def start(self, **environment):
        """Starts the program, waits for its window and gives it the keyboard focus."""
        started = time.monotonic()
        self.process = self.popen(dict(self.env, **environment))
        try:
            self.window = self.display.wait_for_window(self.process, self.start_timeout)
        except RuntimeError:
            processes.stop(self.process)
            raise
        self.start_seconds = time.monotonic() - started
        self.activate()
        return self

    def popen(self, env):
        return subprocess.Popen(self.command, env=env)

    def activate(self):
        self.display.activate(self.window)

    def click(self, box):
        """Clicks the middle of a box of the window, by its place there."""
        self.display.click(self.window, *window.BOXES[box].middle)

    def type(self, text, delay_ms=20):
        """Types text with real key events, delay_ms apart, into the focused control."""
        self.display.type(text, delay_ms)

    def press(self, *keys):
        """Presses and releases keys (xdotool names, e.g. Tab, shift+Tab, ctrl+a) in turn."""
        self.display.press(*keys)

    def picture(self, name, window=None):
        """Saves the window (by default the main one), with its frame, as
        screenshot.SCREENSHOTS/name.png (on Wayland wayland-name.png)."""
        path = os.path.join(screenshot.SCREENSHOTS, self.display.picture_prefix + name + ".png")
        self.display.picture(window or self.window, path)
        return path

    def client_size(self):
        return self.display.client_size(self.window)

    def close(self, timeout=10):
        """Closes the window as a viewer would, and waits for the program to end."""
        self.display.close(self.window)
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
