# SPDX-License-Identifier: MIT
"""The real program as a viewer meets it, for end-to-end tests.

Desktop: a private X display with openbox (XSession), or a headless sway (WaylandSession), as
$CLUEWICK_TEST_PLATFORM chooses (displays.py), with a session bus and the accessibility bus,
read the way a screen reader reads it, through AT-SPI (pyatspi, from Debian's python3).
ViewedProgram: build/cluewick on that display (a program.Program, typed into through the
display) with its own HOME and XDG folders and a chosen http handler (desktop.py), and its
controls found by the names a screen reader reads.
ViewerTestCase: a failing scenario names itself and saves a picture of the screen.

The roles, states and coordinate kinds asked about are Atspi's own: viewer.Atspi, libatspi at
the version pyatspi uses (viewer.Atspi.Role.LABEL, ...).
"""

import functools
import json
import os
import shutil
import subprocess
import tempfile
import time
import types
import unittest
import warnings
from typing import Any

import gi
import psutil

gi.require_version("Atspi", "2.0")  # the version pyatspi asks for
from gi.repository import Atspi, GLib  # noqa: E402

from support import desktop, displays, processes, program, screenshot, waiting
from support.window import BOXES, TITLE
from support.xsession import XSession

# pyatspi's own use of GObject introspection, not ours.
warnings.filterwarnings("ignore", category=ImportWarning)
warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")


def read_screen(session):
    """Makes this process a screen reader of the session's display: it finds the buses as any
    client there does. The pyatspi module, connected: imported only now, since it connects at
    import."""
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        if name in session.env:
            os.environ[name] = session.env[name]
        else:
            os.environ.pop(name, None)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.env["DBUS_SESSION_BUS_ADDRESS"]
    os.environ.pop("AT_SPI_BUS_ADDRESS", None)
    import pyatspi
    return pyatspi


def pump_events():
    """Delivers the accessibility events that have arrived."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def watch_until(condition, timeout=15, message="the condition never held"):
    """waiting.wait_until for a screen reader: the accessibility events delivered before each
    question, so that each is recorded as it arrives, and an object that goes away while it is
    asked about (a message box closing) counted as not yet."""
    def asked():
        pump_events()
        return condition()
    return waiting.wait_until(asked, timeout, message, transient=GLib.GError)


class Desktop:
    """The display of the platform chosen, its window manager or compositor and buses, and this
    process's AT-SPI view of it."""

    def __init__(self, screen=(1280, 1024), platform=None):
        self.platform = platform or displays.chosen_platform()
        # An X session or a Wayland one: what both offer, and the Wayland session's command().
        self.session: Any
        if self.platform == "x11":
            self.session = XSession(screen="%dx%dx24" % screen, accessibility=True)
        else:
            self.session = displays.wayland_session(screen)
        self.display = None
        self.registry = None  # pyatspi's, once the display is up
        self.name_changes = []  # (object path, time, name) of every accessible-name change
        self.announcements = []  # (object path, time, text) of every announcement

    def __enter__(self):
        self.session.__enter__()
        self.display = displays.display_of(self.session)
        self.registry = read_screen(self.session).Registry
        # Registered before any program starts, so that each asks for these events from the start.
        # Qt sends a reference to the object, not its new name: the event tells when a name
        # changed, and the name read as it arrives is the latest one then.
        self.registry.registerEventListener(self._name_changed, "object:property-change:accessible-name")
        self.registry.registerEventListener(self._announced, "object:announcement")
        return self

    def __exit__(self, *exc):
        self.session.stop()

    def _name_changed(self, event):
        try:
            name = event.source.name
        except GLib.GError:  # the object has gone since (a message box closed)
            name = None
        self.name_changes.append((event.source.path, time.time(), name))

    def _announced(self, event):
        # An announcement carries its text, unlike a name change.
        self.announcements.append((event.source.path, time.time(), event.any_data))

    def applications(self):
        return [app for app in self.registry.getDesktop(0) if app is not None]

    def click(self, accessible):
        """Clicks the middle of the control with the mouse, through the display."""
        box = accessible.queryComponent().getExtents(Atspi.CoordType.SCREEN)
        window = top_level_of(accessible)
        left, top = self.display.to_screen(accessible.get_process_id(), window.name, box.x, box.y)
        # Coming from outside, as a hand does: a pointer resting on the control since the last
        # click may have a tooltip up, which takes the next press.
        self.display.move_pointer(left - 5, top - 5)
        self.display.click_at(left + box.width // 2, top + box.height // 2)


class ViewedProgram(program.Program):
    """build/cluewick on the desktop, with its own folders (kept across restarts), as a screen
    reader reads it."""

    def __init__(self, desk, handler="recorder", wrapper=(), **environment):
        """wrapper: a command that runs the program as its last argument, in the same process
        (it ends by exec'ing it), so that the program's id is the one started."""
        self.desktop = desk
        self.root = tempfile.mkdtemp(prefix="cluewick-viewer-")
        env = desktop.isolated_environment(self.root, handler, base=desk.session.env)
        env.update(desk.display.program_environment, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **environment)
        super().__init__([*wrapper, program.PROGRAM], env, display=desk.display)
        self.app = None  # AT-SPI application

    @property
    def config_home(self):
        return self.env["XDG_CONFIG_HOME"]

    @property
    def request_log(self):
        return os.path.join(self.root, "wayland-requests.log")

    def popen(self, env):
        # Under WAYLAND_DEBUG libwayland writes every message on standard error: kept apart,
        # for requests() to read.
        if "WAYLAND_DEBUG" not in env:
            return super().popen(env)
        with open(self.request_log, "a", encoding="utf-8") as log:
            return subprocess.Popen(self.command, env=env, stderr=log)

    def wayland_messages(self):
        """The Wayland messages the program has sent (" -> " requests) and received (events), of
        every start with WAYLAND_DEBUG set."""
        try:
            with open(self.request_log, encoding="utf-8", errors="replace") as log:
                return log.readlines()
        except FileNotFoundError:
            return []

    def requests(self):
        return [line for line in self.wayland_messages() if " -> " in line]

    def start(self, **environment):
        super().start(**environment)
        self.app = watch_until(lambda: next((app for app in self.desktop.applications()
                                            if app.get_process_id() == self.process.pid), None),
                              message="the program never showed on the accessibility bus")
        # Read every name and state afresh: a cached one lags until its change event is handled.
        self.app.set_cache_mask(Atspi.Cache.NONE)
        watch_until(lambda: self.main_window() is not None, message="no main window on the accessibility bus")
        return self

    def stop(self):
        try:
            super().stop()
        finally:
            self._stop_handlers()

    def kill(self):
        super().kill()
        self._stop_handlers()

    def _stop_handlers(self):
        # The http handlers the program started, and what they started, are our doing too.
        for pid in self._running_handlers():
            processes.stop_tree(pid)

    def _running_handlers(self):
        """The process ids of the handlers started so far that still run: a recorded id that
        now belongs to another process (ids are reused) is left alone."""
        running = []
        for launch in self.launches():
            try:
                arguments = psutil.Process(launch["pid"]).cmdline()
            except psutil.Error:
                continue
            if processes.alive(launch["pid"]) and arguments[-len(launch["argv"]):] == launch["argv"]:
                running.append(launch["pid"])
        return running

    def remove(self):
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def launches(self):
        """What the http handler was started with, in order: {argv, pid, created, time} per start."""
        try:
            with open(self.env["CLUEWICK_RECORD_FILE"], encoding="utf-8") as record:
                return [json.loads(line) for line in record]
        except FileNotFoundError:
            return []

    def wait_for_handlers(self, timeout=60):
        """Waits until every handler started so far has ended (a browser fetches, then exits)."""
        watch_until(lambda: not self._running_handlers(), timeout, "an http handler is still running")

    # --- the screen reader's view -------------------------------------------------------
    def top_levels(self):
        """The program's windows, as (window, role, name); one that closes meanwhile is left out."""
        windows = []
        for child in self.app:
            if child is None:  # gone between the count and the list
                continue
            try:
                windows.append((child, child.getRole(), child.name))
            except GLib.GError:  # gone between the list and the question
                continue
        return windows

    def main_window(self):
        return next((window for window, _, name in self.top_levels() if name == TITLE), None)

    def alert(self):
        """The message box on show, or None."""
        return next((window for window, role, _ in self.top_levels() if role == Atspi.Role.ALERT), None)

    def box(self, name):
        """The control of the main window that window.BOXES names (e.g. "txtName"), found by
        what a screen reader reads of it."""
        return self.control(BOXES[name].name)

    def control(self, name, role=None):
        """The control of the main window with the accessible name, optionally of the role. A
        caption and the box it names share the name: the caption is not a control."""
        found = [a for a in walk(self.main_window()) if a.name == name
                 and (a.getRole() == role if role is not None else a.getRole() != Atspi.Role.LABEL)]
        if len(found) != 1:
            raise AssertionError("%d controls named %r" % (len(found), name))
        return found[0]

    def wait_for_alert(self, title):
        """The message box on show, which must be titled title."""
        alert = watch_until(self.alert, message="no message box appeared")
        if alert.name != title:
            raise AssertionError("a message box titled %r, not %r" % (alert.name, title))
        return alert

    def window_titled(self, title):
        """The display's handle of the program's window with the title, such as a message box's."""
        return self.display.wait_for_window(self.process, title=title)

    def wait_for_no_alert(self):
        watch_until(lambda: self.alert() is None, message="the message box stayed")

    def minimised(self):
        """Whether the window is minimised, as far as the display tells: on Wayland, whether the
        program asked (start it with the display's minimise_environment)."""
        return self.display.minimised(self)

    def status_line(self):
        # The one label that sits straight in the window, not in a step's frame.
        labels = [a for a in self.main_window() if a.getRole() == Atspi.Role.LABEL]
        if len(labels) != 1:
            raise AssertionError("%d labels in the window's bottom row" % len(labels))
        return labels[0]

    def focused(self):
        """(role name, accessible name) of the control with the keyboard focus, or None."""
        found = None
        for top, _, _ in self.top_levels():
            for accessible in walk(top):
                # A group that holds the focused control is marked too: the control comes later.
                if accessible.getState().contains(Atspi.StateType.FOCUSED):
                    found = accessible.getRoleName(), accessible.name
        return found

    def wait_for_focus(self, name):
        watch_until(lambda: (self.focused() or (None, None))[1] == name,
                   message=lambda: "the focus is in %r, not in %r" % (self.focused(), name))

    def wait_for_status(self, text):
        return watch_until(lambda: self.status_line().name == text,
                          message=lambda: "status line reads %r, not %r" % (self.status_line().name, text))

    def status_changes_since(self, moment):
        """The status line's name changes after moment (a time.time() value), as (time, name)
        with the name read as each change arrived."""
        path = self.status_line().path
        pump_events()
        return [(when, name) for source, when, name in self.desktop.name_changes if source == path and when > moment]

    def announcements_since(self, moment):
        """The texts announced from the status line after moment, in order."""
        path = self.status_line().path
        pump_events()
        return [text for source, when, text in self.desktop.announcements if source == path and when > moment]

    def statuses_since(self, moment):
        """The texts the status line showed after moment, in order, each once."""
        texts = []
        for _, name in self.status_changes_since(moment):
            if not texts or texts[-1] != name:
                texts.append(name)
        return texts

    def wait_for_status_since(self, moment, text, timeout=15):
        """Waits until the status line has shown text after moment, read as its change arrived:
        a text shown only briefly is not missed."""
        watch_until(lambda: text in self.statuses_since(moment), timeout,
                   lambda: "the status line showed %r, never %r" % (self.statuses_since(moment), text))


def walk(accessible):
    """The accessible and everything below it, depth first."""
    yield accessible
    for child in accessible:
        if child is not None:
            yield from walk(child)


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def set_text(accessible, text):
    """Replaces a box's whole text in one change, as a paste would: for text xdotool cannot type."""
    accessible.queryEditableText().setTextContents(text)


def top_level_of(accessible):
    """The window that holds the accessible (the program's main window or a message box)."""
    while accessible.parent is not None and accessible.parent.getRole() != Atspi.Role.APPLICATION:
        accessible = accessible.parent
    return accessible


def labels_of(accessible):
    return [a.name for a in walk(accessible) if a.getRole() == Atspi.Role.LABEL]


def button_of(accessible, name):
    found = [a for a in walk(accessible) if a.getRole() == Atspi.Role.PUSH_BUTTON and a.name == name]
    if len(found) != 1:
        raise AssertionError("%d buttons named %r" % (len(found), name))
    return found[0]


def enabled(accessible):
    return accessible.getState().contains(Atspi.StateType.ENABLED)


# How much later than its tick an entry may come: the program's start of the handler (the
# process's creation) after k delays from the arrival of the run's first status, by which the
# program had started its run. On a 2-core machine loaded by stress-ng --cpu 2 and a compiler,
# 48 entries came at most 0.01 s past that (the status arrived 0.05-0.2 s after its change, so
# the program itself was at most 0.2 s late), the same at every tick; while the click that
# started the run took up to 1.1 s through xdotool and the X server, which is why it is not the
# mark. Allowed 0.8 s: four times that, and under a delay, so each entry lies in its own tick.
ENTRY_LATENESS = 0.8
RUN_STARTED = "Preparing to send..."


class ViewerTestCase(unittest.TestCase):
    """Each test is a scenario: on failure it names itself and saves the screen its program
    (self.program, made first in setUp) is on, whose picture is SCREENSHOTS/FAILED-<scenario>.png."""

    def assert_entry_times(self, viewed, launches, clicked, delay):
        """Each entry at its own tick: entry k not before k delays after clicked (a time.time()
        value taken before the click that started the run), nor more than ENTRY_LATENESS after
        k delays from the arrival of the run's first status."""
        started = next((when for when, name in viewed.status_changes_since(clicked) if name == RUN_STARTED), None)
        self.assertIsNotNone(started, "the status line never showed %r" % RUN_STARTED)
        for number, launch in enumerate(launches, 1):
            # The kernel rounds the creation time down.
            self.assertGreaterEqual(launch["created"] + processes.CLOCK_TICK, clicked + number * delay,
                                    "entry %d came early" % number)
            self.assertLessEqual(launch["created"], started + number * delay + ENTRY_LATENESS,
                                 "entry %d came late" % number)

    def __init__(self, methodName="runTest"):
        super().__init__(methodName)
        method = getattr(type(self), methodName, None)
        if callable(method):
            # The set-up, which may start the program, is part of the scenario too.
            setattr(self, "setUp", types.MethodType(scenario(type(self).setUp, methodName), self))
            setattr(self, methodName, types.MethodType(scenario(method, methodName), self))


def scenario(method, name):
    """Wraps a step of the scenario name: a failure names it and saves a picture of the screen."""
    @functools.wraps(method)
    def run(self):
        try:
            return method(self)
        except Exception as error:
            try:
                shown = self.program.display
                picture = os.path.join(screenshot.SCREENSHOTS, "%sFAILED-%s.png" % (shown.picture_prefix, name))
                shown.screen_picture(picture)
            except Exception as capture_error:  # the failure matters more than its picture
                picture = "none (%s)" % capture_error
            raise AssertionError("scenario %s failed; screenshot: %s\n%s: %s"
                                 % (name, picture, type(error).__name__, error)) from error
    return run
