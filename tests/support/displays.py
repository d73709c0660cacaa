# SPDX-License-Identifier: MIT
"""Which platform runs a scenario, hidden behind one face: a display finds the program's window,
gives it the focus, reads its client size, clicks and types as a viewer's hands do, takes
pictures, reads the clipboard and the primary selection and closes the window.

X11Display: an X server with a window manager (xdotool, xwininfo, wmctrl, import, xclip).
WaylandDisplay: a sway session (swaymsg, grim, wl-paste) typed into through its one long-lived
virtual keyboard and pointer.

A window is named by a handle of the display's own: an X window id, or a sway container id.
Keys are named as xdotool names them: "Return", "shift+Tab", "ctrl+a".
"""

import os
import re
import subprocess

from support import screenshot
from support.waiting import wait_until
from support.waylandsession import WaylandSession
from support.window import TITLE
from support.xsession import XSession

# How the environment chooses the platform of the end-to-end tests: "x11" (the default) or "wayland".
PLATFORM_VARIABLE = "CLUEWICK_TEST_PLATFORM"


def chosen_platform():
    platform = os.environ.get(PLATFORM_VARIABLE, "x11")
    if platform not in ("x11", "wayland"):
        raise RuntimeError("%s=%s: neither x11 nor wayland" % (PLATFORM_VARIABLE, platform))
    return platform


class X11Display:
    """The X display of env (DISPLAY), managed by a window manager."""

    picture_prefix = ""
    # What a program must be told to run here.
    program_environment = {"QT_QPA_PLATFORM": "xcb"}

    def __init__(self, env, own_windows=False):
        self.env = env
        # Whether a program's window is told from others of the same title by its process:
        # not under Wine, whose windows name another.
        self.own_windows = own_windows

    def run(self, *command, check=True):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, check=check)

    def xdotool(self, *arguments):
        return self.run("xdotool", *arguments).stdout.strip()

    def wait_for_window(self, process, timeout=20, title=TITLE):
        return screenshot.wait_for_window(process, timeout, title, env=self.env, own=self.own_windows)

    def activate(self, window):
        """Gives the window the keyboard focus: a fresh window manager does not always do so."""
        def active():
            # getactivewindow fails while no window is active, as when the window manager has
            # not yet taken the new window in.
            found = self.run("xdotool", "getactivewindow", check=False)
            if found.returncode == 0 and found.stdout.strip() == window:
                return True
            self.run("xdotool", "windowactivate", window, check=False)
            return False
        wait_until(active, message="the window never became active")

    def client_size(self, window):
        return screenshot.geometry(window, self.env)[2:]

    def to_screen(self, pid, title, x, y):
        """A point of the program's window with the title, as a screen reader gives it, on the
        screen: AT-SPI tells X11 places on the screen already."""
        return x, y

    def move_pointer(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y))

    def click_at(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    def click(self, window, x, y):
        """Clicks the point of the window, in its client coordinates."""
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def type(self, text, delay_ms=20):
        """Types text with real key events, delay_ms apart, into the focused control."""
        self.xdotool("type", "--clearmodifiers", "--delay", str(delay_ms), text)

    def press(self, *keys):
        """Presses and releases keys (xdotool names, e.g. Tab, shift+Tab, ctrl+a) in turn."""
        self.xdotool("key", "--clearmodifiers", *keys)

    def picture(self, window, path):
        """Saves the window, with its frame, as a PNG file."""
        screenshot.capture(window, path, self.env)

    def screen_picture(self, path):
        screenshot.capture("root", path, self.env)

    def clipboard(self):
        return self.run("xclip", "-o", "-selection", "clipboard").stdout

    def primary_selection(self):
        return self.run("xclip", "-o", "-selection", "primary").stdout

    def close(self, window):
        """Asks the window manager to close the window, as a viewer would."""
        self.run("wmctrl", "-i", "-c", window)

    # The environment a program needs for minimised() to tell.
    minimise_environment = {}

    def minimised(self, program):
        """Whether the program's window is minimised: X11 tells its state."""
        return "_NET_WM_STATE_HIDDEN" in self.run("xprop", "-id", program.window, "_NET_WM_STATE").stdout


def wayland_session(output_size):
    """A headless sway for the end-to-end tests, with the accessibility bus."""
    return WaylandSession(output_size=output_size, accessibility=True)


def display_of(session):
    """The display of a started XSession or WaylandSession, where several programs may show
    windows of the same title."""
    return X11Display(session.env, own_windows=True) if isinstance(session, XSession) else WaylandDisplay(session)


class WaylandDisplay:
    """A sway session (waylandsession.WaylandSession), its windows read from sway's tree and
    typed into through the session's one virtual keyboard and pointer."""

    picture_prefix = "wayland-"
    program_environment = {"QT_QPA_PLATFORM": "wayland"}
    # libwayland then writes every request the program sends to its standard error, the
    # minimise among them: nothing else tells of one the compositor ignores.
    minimise_environment = {"WAYLAND_DEBUG": "client"}

    def __init__(self, session):
        self.session = session
        self.env = session.env

    def run(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, check=True)

    def node(self, window):
        """sway's view of the window (its pid, app_id, name, rect, window_rect, geometry...)."""
        found = next((node for node in self.session.windows() if str(node["id"]) == window), None)
        if found is None:
            raise RuntimeError("window %s is not in sway's tree" % window)
        return found

    def window_of(self, pid, title):
        """sway's id of the process's shown window with the title, or None."""
        return next((str(node["id"]) for node in self.session.windows()
                     if node["pid"] == pid and node["name"] == title and node["visible"]), None)

    def wait_for_window(self, process, timeout=20, title=TITLE):
        return screenshot.wait_for(lambda: self.window_of(process.pid, title), process, timeout,
                                   "window titled %r" % title)

    def activate(self, window):
        def focused():
            if self.node(window)["focused"]:
                return True
            self.session.command("[con_id=%s] focus" % window)
            return False
        wait_until(focused, message="the window never took the focus")

    def client_size(self, window):
        """The size the client gave its window (xdg_surface.set_window_geometry): sway's
        window_rect is the room it offers, which a fixed-size client may leave partly empty."""
        geometry = self.node(window)["geometry"]
        return geometry["width"], geometry["height"]

    def to_screen(self, pid, title, x, y):
        """A point of the program's window with the title, as a screen reader gives it, on the
        output: AT-SPI tells Wayland places within the window."""
        left, top, _, _ = self.session.client_area(self.node(self.window_of(pid, title)))
        return left + x, top + y

    def move_pointer(self, x, y):
        self.session.input.move(x, y)

    def click_at(self, x, y):
        self.session.input.click(x, y)

    def click(self, window, x, y):
        left, top, _, _ = self.session.client_area(self.node(window))
        self.click_at(left + x, top + y)

    def type(self, text, delay_ms=20):
        # Each key waits for the compositor to have handled it: no delay is needed between them.
        self.session.input.type(text)

    def press(self, *keys):
        self.session.input.press(*keys)

    def picture(self, window, path):
        """Saves the window, with sway's frame and title bar, as a PNG file."""
        node = self.node(window)
        parts = [node["rect"]] + ([node["deco_rect"]] if node["deco_rect"]["height"] else [])
        left, top = min(part["x"] for part in parts), min(part["y"] for part in parts)
        right = max(part["x"] + part["width"] for part in parts)
        bottom = max(part["y"] + part["height"] for part in parts)
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        self.run("grim", "-g", "%d,%d %dx%d" % (left, top, right - left, bottom - top), path)

    def screen_picture(self, path):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        self.run("grim", path)

    def clipboard(self):
        return self.run("wl-paste", "--no-newline").stdout

    def primary_selection(self):
        return self.run("wl-paste", "--primary", "--no-newline").stdout

    def close(self, window):
        """Asks sway to close the window, as a viewer would."""
        self.session.command("[con_id=%s] kill" % window)

    def minimised(self, program):
        """Whether the program has asked to be minimised (it must run with minimise_environment):
        sway ignores the request and shows no state for it."""
        return any(MINIMISE_REQUEST.search(line) for line in program.requests())


# How libwayland's WAYLAND_DEBUG output numbers an object after its interface: "xdg_toplevel@34"
# up to libwayland 1.22 (Debian 12), "xdg_toplevel#34" from 1.23 (Debian 13).
OBJECT_NUMBER = r"[@#]\d+"
# How that output shows the minimise request.
MINIMISE_REQUEST = re.compile(r"-> xdg_toplevel" + OBJECT_NUMBER + r"\.set_minimized\(\)")
