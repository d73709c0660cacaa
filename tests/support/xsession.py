#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs a command on a private X server with a window manager, then stops both.

    xsession.py [--screen WxHxD] [--dpi N] [--accessibility] -- COMMAND [ARG...]

Starts Xvfb on a free display (chosen by the server itself through -displayfd) and openbox on
it, waits until the window manager has finished starting, runs COMMAND with DISPLAY set (and
WAYLAND_DISPLAY unset), and exits with the command's status. The promises of a session, and
the buses of --accessibility, are support.session's.

Tests in Python import it and use XSession as a context manager instead.
"""

import argparse
import os
import shlex
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from support.session import Session, run_command_line


class XSession(Session):
    def __init__(self, screen="1024x768x24", dpi=96, window_manager=True, accessibility=False,
                 window_manager_environment=None, session_bus=False, under_pointer=None):
        super().__init__(accessibility, session_bus)
        self.screen = screen
        # openbox centres a lone new window by itself. Given (x, y), it places each new window
        # under the pointer instead, put there, so that a window is centred only if it centres
        # itself.
        self.under_pointer = under_pointer
        self.dpi = dpi
        self.window_manager = window_manager
        # Variables set for the window manager alone (a test preloads a shim into it).
        self.window_manager_environment = window_manager_environment or {}
        self.display = None

    def _start(self):
        number = self._start_and_read_line(["Xvfb", "-displayfd", "{fd}", "-screen", "0", self.screen,
                                            "-dpi", str(self.dpi), "-nolisten", "tcp", "-noreset"])
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self._set_dpi()
        if self.under_pointer:
            subprocess.run(["xdotool", "mousemove", *map(str, self.under_pointer)], env=self.env, check=True)
        self._start_buses()
        if self.window_manager:
            self._start_window_manager()

    def _set_dpi(self):
        # Qt reads the resolution from the Xft.dpi resource, as on a real desktop.
        merged = subprocess.run(["xrdb", "-nocpp", "-merge"], input="Xft.dpi: %d\n" % self.dpi, text=True,
                                env=self.env, capture_output=True)
        if merged.returncode != 0:
            raise RuntimeError("xrdb could not set Xft.dpi (status %d): %s"
                               % (merged.returncode, merged.stderr.strip()))

    def _start_window_manager(self):
        # openbox announces itself (_NET_SUPPORTING_WM_CHECK) before it has finished starting,
        # and a window mapped in between stays unmanaged and unmapped until some other X event
        # wakes openbox. It runs its --startup command once it has finished: that command's note
        # in a FIFO is what the session waits for.
        folder = self._folder("xsession-openbox-")
        ready = os.path.join(folder, "ready")
        os.mkfifo(ready)
        if self.under_pointer:
            self._write_placement_under_pointer(os.path.join(folder, "openbox", "rc.xml"))
        self._start_until_ready(["openbox", "--sm-disable",
                                 "--startup", "sh -c 'echo ready >\"$0\"' " + shlex.quote(ready)],
                                dict(self.env, XDG_CONFIG_HOME=folder, **self.window_manager_environment),
                                ready, os.path.join(folder, "openbox.log"), "openbox")

    @staticmethod
    def _write_placement_under_pointer(path):
        """openbox's own configuration, where the window manager reads a user's, with new windows
        placed under the pointer."""
        namespace = "http://openbox.org/3.4/rc"
        ElementTree.register_namespace("", namespace)
        config = ElementTree.parse("/etc/xdg/openbox/rc.xml")
        policy = config.find("{%s}placement/{%s}policy" % (namespace, namespace))
        if policy is None:
            raise RuntimeError("openbox's rc.xml has no placement policy to change")
        policy.text = "UnderMouse"
        os.makedirs(os.path.dirname(path))
        config.write(path, encoding="utf-8", xml_declaration=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--screen", default="1024x768x24")
    parser.add_argument("--dpi", type=int, default=96)
    parser.add_argument("--no-wm", action="store_true", help="run without a window manager")
    return run_command_line(parser, lambda args: XSession(args.screen, args.dpi, not args.no_wm, args.accessibility),
                            "X")


if __name__ == "__main__":
    sys.exit(main())
