#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program's window as a Wayland compositor (a headless sway) sees it: what the program
asks for, since the compositor decides where the window goes and whether it minimises.

    compositor_test.py DESKTOP_ENTRY

libwayland's WAYLAND_DEBUG output tells what the program sent and received."""

import os
import re
import sys
import unittest
from typing import Any

from support import viewer
from support.displays import OBJECT_NUMBER
from support.viewer import watch_until
from support.window import CLIENT_SIZE, TITLE

DESKTOP_ENTRY = sys.argv[1]
CONFIGURE = re.compile(r"xdg_toplevel" + OBJECT_NUMBER + r"\.configure\((\d+), (\d+),")
WINDOW_GEOMETRY = re.compile(r"xdg_surface" + OBJECT_NUMBER + r"\.set_window_geometry\((\d+), (\d+), (\d+), (\d+)\)")
# Made by setUpModule.
DESKTOP: viewer.Desktop = None


def setUpModule():
    global DESKTOP
    DESKTOP = viewer.Desktop(platform="wayland").__enter__()


def tearDownModule():
    DESKTOP.__exit__(None, None, None)


class CompositorTest(unittest.TestCase):
    # Made by setUpClass.
    program: Any
    window: Any
    @classmethod
    def setUpClass(cls):
        cls.program = viewer.ViewedProgram(DESKTOP)
        cls.program.start(WAYLAND_DEBUG="client")
        cls.window = cls.program.window

    @classmethod
    def tearDownClass(cls):
        cls.program.remove()

    def view(self):
        return DESKTOP.display.node(self.window)

    def test_title_and_app_id_name_the_desktop_entry(self):
        """A desktop finds the window's icon and name by its app_id: the desktop entry's name."""
        self.assertEqual(self.view()["name"], TITLE)
        self.assertEqual(self.view()["app_id"], os.path.basename(DESKTOP_ENTRY).removesuffix(".desktop"))

    def test_resize_request_leaves_the_client_at_its_size(self):
        """The fixed size is asked as min = max; a compositor's resize leaves the client at it."""
        width, height = CLIENT_SIZE
        for request in ("set_min_size", "set_max_size"):
            # The last of each, without the object's number.
            asked = [re.sub(OBJECT_NUMBER, "", line.split(" -> ")[1].strip()) for line in self.program.requests()
                     if ".%s(" % request in line]
            self.assertEqual(asked[-1:], ["xdg_toplevel.%s(%d, %d)" % (request, width, height)])
        before = len(self.program.wayland_messages())
        DESKTOP.session.command("[con_id=%s] resize set %d %d" % (self.window, width + 255, height + 132))
        answer = watch_until(lambda: self.answer_to_more_room(self.program.wayland_messages()[before:]),
                            message="the program never answered the resize")
        # What the program told the compositor of its size: a commit applies the last size asked
        # before it. And what it tells a screen reader.
        geometry: Any = None
        for line in answer:
            found = WINDOW_GEOMETRY.search(line)
            if found:
                geometry = (tuple(map(int, found.groups())), line)
            elif ".commit()" in line and geometry:
                self.assertEqual(geometry[0], (0, 0, width, height), geometry[1])
                geometry = None
        extents = self.program.main_window().queryComponent().getExtents(viewer.Atspi.CoordType.WINDOW)
        self.assertEqual((extents.width, extents.height), CLIENT_SIZE)
        self.assertEqual(DESKTOP.display.client_size(self.window), CLIENT_SIZE)

    @staticmethod
    def answer_to_more_room(messages):
        """The program's requests from the first configure event that offers it more room than its
        size, once it has acknowledged that event and committed its surface; else None."""
        offer = next((number for number, line in enumerate(messages)
                      if (found := CONFIGURE.search(line))
                      and all(offered > size for offered, size in zip(map(int, found.groups()), CLIENT_SIZE))), None)
        if offer is None:
            return None
        requests = [line for line in messages[offer:] if " -> " in line]
        acknowledged = next((number for number, line in enumerate(requests) if ".ack_configure(" in line), None)
        if acknowledged is None or not any(".commit()" in line for line in requests[acknowledged:]):
            return None
        return requests


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
