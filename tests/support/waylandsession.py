#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs a command as a client of a private headless Wayland compositor (sway), then stops it.

    waylandsession.py [--output WxH] [--scale N] [--accessibility] -- COMMAND [ARG...]

Starts sway with its headless backend and one output, HEADLESS-1, of the given size (1280x1024
by default) and without Xwayland, waits until it runs its first command (its sign that it has
finished starting), makes the session's virtual keyboard and pointer (support.wlinput), runs
COMMAND with WAYLAND_DISPLAY set to the socket's absolute path (and DISPLAY unset), and exits
with the command's status. The promises of a session, and the buses of --accessibility, are
support.session's.

sway refuses to run as root: run as root (as CI is), the session runs it as nobody through
setpriv, in a runtime folder of its own (0700) handed to nobody; otherwise as the user itself.
Clients keep a runtime folder of their own; they reach sway by the socket's path.

Tests in Python import it and use WaylandSession as a context manager instead:

    with WaylandSession() as session:
        program = subprocess.Popen([...], env=session.env)
        window = session.wait_for_focus(program.pid)  # mapped, and keys now reach it
        session.input.type("cartel")                  # real keys (support.wlinput)
        left, top, width, height = session.client_area(window)
        session.input.click(left + 10, top + 10)      # output coordinates
        session.clipboard(), session.clipboard(primary=True)
        session.command("[pid=%d] resize set 500 500" % program.pid)
        session.window(program.pid), session.windows(), session.tree()  # sway's view of them

A window is a view in sway's tree (swaymsg -t get_tree): its pid, app_id, name (the title),
rect, window_rect, focused, and so on. sway floats a window whose minimum and maximum sizes
are equal, and centres it on the output; focus follows the pointer, as in sway's defaults.
"""

import argparse
import grp
import json
import os
import pwd
import shlex
import subprocess
import sys

from support import processes, wlinput
from support.waiting import wait_until
from support.session import Session, run_command_line

# The user sway runs as when the session is root's.
COMPOSITOR_USER, COMPOSITOR_GROUP = "nobody", "nogroup"


class WaylandSession(Session):
    def __init__(self, output_size=(1280, 1024), scale=1, accessibility=False, session_bus=False,
                 compositor_environment=None):
        super().__init__(accessibility, session_bus)
        self.output_size = output_size
        self.scale = scale
        # Variables set for the compositor alone, over the session's own.
        self.compositor_environment = compositor_environment or {}
        self.compositor = None  # sway's process
        self.socket = None  # the Wayland socket's absolute path
        self.ipc_socket = None  # sway's IPC socket
        self.input = None  # the session's wlinput.VirtualInput

    @property
    def logical_size(self):
        """The output's size in the coordinates of the tree and of clicks."""
        width, height = self.output_size
        return width // self.scale, height // self.scale

    def _start(self):
        folder = self._folder("waylandsession-sway-")
        config = os.path.join(folder, "config")
        ready = os.path.join(folder, "ready")
        os.mkfifo(ready, 0o600)
        with open(config, "w", encoding="utf-8") as lines:
            # Xwayland would take an X display beside the X sessions of other tests. sway sets
            # WAYLAND_DISPLAY and SWAYSOCK for its commands, so the first one names both sockets.
            lines.write("xwayland disable\n"
                        "output HEADLESS-1 resolution %dx%d scale %d\n"
                        "exec echo \"$WAYLAND_DISPLAY $SWAYSOCK\" >%s\n"
                        % (*self.output_size, self.scale, shlex.quote(ready)))
        self._hand_over(folder, config, ready)
        command = ["sway", "--config", config]
        if os.geteuid() == 0:
            command = ["setpriv", "--reuid=" + COMPOSITOR_USER, "--regid=" + COMPOSITOR_GROUP, "--clear-groups",
                       "--", *command]
        # Only what sway needs: the tests' DISPLAY and WAYLAND_DISPLAY would make it a nested one.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "XDG_RUNTIME_DIR": folder,
               "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1",
               **self.compositor_environment}
        sockets = self._start_until_ready(command, env, ready, os.path.join(folder, "sway.log"), "sway")
        self.compositor = self.processes[-1]
        display, self.ipc_socket = sockets.split()
        self.socket = os.path.join(folder, display)
        self.env = dict(os.environ, WAYLAND_DISPLAY=self.socket)
        self.env.pop("DISPLAY", None)
        self._own_runtime_folder()
        self._start_buses()
        # Made before any client starts: a client binds its keyboard only if the seat has one.
        self.input = wlinput.VirtualInput(self.socket, self.logical_size)

    def _hand_over(self, *paths):
        """Gives the compositor's folder and files to the user it runs as."""
        if os.geteuid() == 0:
            user, group = pwd.getpwnam(COMPOSITOR_USER).pw_uid, grp.getgrnam(COMPOSITOR_GROUP).gr_gid
            for path in paths:
                os.chown(path, user, group)

    def swaymsg(self, *arguments):
        """sway's answer to an IPC message (swaymsg's arguments, e.g. "-t", "get_outputs"), parsed."""
        answer = subprocess.run(["swaymsg", "--socket", self.ipc_socket, "--raw", *arguments],
                                capture_output=True, text=True)
        if answer.returncode != 0:
            raise RuntimeError("swaymsg %s failed (status %d): %s"
                               % (" ".join(arguments), answer.returncode, (answer.stderr or answer.stdout).strip()))
        return json.loads(answer.stdout)

    def command(self, text):
        """Runs a sway command (e.g. "[pid=42] resize set 400 300"); raises if sway refuses it."""
        for result in self.swaymsg(text):
            if not result.get("success"):
                raise RuntimeError("sway refused %r: %s" % (text, result.get("error")))

    def tree(self):
        return self.swaymsg("-t", "get_tree")

    def windows(self):
        """Every client's window (a view in sway's tree: its pid, app_id, name, rect, window_rect,
        focused...), tiled or floating."""
        found = []
        nodes = [self.tree()]
        while nodes:
            node = nodes.pop()
            if "pid" in node:
                found.append(node)
            nodes.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return found

    def window(self, pid):
        """The window of the client process pid, or None; the first if it has several."""
        return next((node for node in self.windows() if node["pid"] == pid), None)

    def wait_for_window(self, pid, timeout=20, focused=False):
        """The window of process pid once it has appeared with its border in place (and has the
        keyboard focus, if focused); fails at once if the process ends first."""
        def found():
            window = self.window(pid)
            if window is None and not processes.alive(pid):
                raise AssertionError("process %d (%s) ended before it showed a window"
                                     % (pid, processes.command_name(pid)))
            return window if window and self.bordered(window) and (window["focused"] or not focused) else None
        return wait_until(found, timeout, "no window of process %d %s" % (pid, "got the focus" if focused else "appeared"))

    def wait_for_focus(self, pid, timeout=20):
        """The window of process pid, once it has the keyboard focus: from then on the keys of
        session.input reach it."""
        return self.wait_for_window(pid, timeout, focused=True)

    def clipboard(self, primary=False):
        """The text in the clipboard, or in the primary selection; None when it holds none."""
        pasted = subprocess.run(["wl-paste", "--no-newline", *(["--primary"] if primary else [])], env=self.env,
                                capture_output=True, text=True)
        return pasted.stdout if pasted.returncode == 0 else None

    @staticmethod
    def bordered(window):
        """Whether sway has laid the window's border (and title bar) around its client: until then
        its place may already make room for a title bar that the client area does not yet leave,
        and the client is drawn lower once it does. Under Qt 6.8 sway may tell the window so a
        moment after it got the focus."""
        outer, inner, border = window["rect"], window["window_rect"], window["current_border_width"]
        return (outer["width"] == inner["x"] + inner["width"] + border
                and outer["height"] == inner["y"] + inner["height"] + border)

    @staticmethod
    def client_area(window):
        """(x, y, width, height) of a window's client area in output coordinates: its place
        (rect) plus the client's place in it (window_rect)."""
        outer, inner = window["rect"], window["window_rect"]
        return outer["x"] + inner["x"], outer["y"] + inner["y"], inner["width"], inner["height"]

    def stop(self):
        if self.input is not None:
            self.input.close()
            self.input = None
        super().stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default="1280x1024", help="the output's size, WxH")
    parser.add_argument("--scale", type=int, default=1)

    def session(args):
        width, height = (int(side) for side in args.output.split("x"))
        return WaylandSession((width, height), args.scale, args.accessibility)
    return run_command_line(parser, session, "Wayland")


if __name__ == "__main__":
    sys.exit(main())
