#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs a command on a private X server with a window manager, then stops both.

    xsession.py [--screen WxHxD] [--dpi N] [--accessibility] -- COMMAND [ARG...]

Starts Xvfb on a free display (chosen by the server itself through -displayfd) and openbox on
it, waits until the window manager has finished starting, runs COMMAND with DISPLAY set (and
WAYLAND_DISPLAY unset), and exits with the command's status. Everything it started is stopped
by process id, also when the command fails or the fixture is interrupted.

With --accessibility it also starts a private D-Bus session bus and the accessibility bus
(at-spi-bus-launcher, which starts its own bus and the registry), so that a screen reader's
view of the programs on the display can be read through AT-SPI. A test may also ask for the
session bus alone: the accessibility bus is then started on demand, when a client first asks
the session bus for it.

Tests in Python import it and use XSession as a context manager instead.
"""

import argparse
import os
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from support import processes


class XSession:
    def __init__(self, screen="1024x768x24", dpi=96, window_manager=True, accessibility=False,
                 window_manager_environment=None, session_bus=False, under_pointer=None):
        self.screen = screen
        # openbox centres a lone new window by itself. Given (x, y), it places each new window
        # under the pointer instead, put there, so that a window is centred only if it centres
        # itself.
        self.under_pointer = under_pointer
        self.dpi = dpi
        self.window_manager = window_manager
        # Variables set for the window manager alone (a test preloads a shim into it).
        self.window_manager_environment = window_manager_environment or {}
        self.accessibility = accessibility
        self.session_bus = session_bus or accessibility
        self.processes = []
        self.folders = []
        self.display = None
        self.env = None
        self.accessibility_bus = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def _start_and_read_line(self, command, env=None):
        """Starts command, whose arguments say {fd} for the write end of a pipe, keeps it to be
        stopped, and returns the first line it writes there (a server's display or address)."""
        read_end, write_end = os.pipe()
        process = subprocess.Popen([argument.format(fd=write_end) for argument in command], pass_fds=(write_end,),
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            line = pipe.readline().strip()
        if not line:
            raise RuntimeError("%s did not start" % command[0])
        return line

    def _start(self):
        number = self._start_and_read_line(["Xvfb", "-displayfd", "{fd}", "-screen", "0", self.screen,
                                            "-dpi", str(self.dpi), "-nolisten", "tcp", "-noreset"])
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self._set_dpi()
        if self.under_pointer:
            subprocess.run(["xdotool", "mousemove", *map(str, self.under_pointer)], env=self.env, check=True)
        if self.session_bus:
            self._start_session_bus()
        if self.accessibility:
            self._start_accessibility_bus()
        if self.window_manager:
            self._start_window_manager()

    def _folder(self, prefix):
        path = tempfile.mkdtemp(prefix=prefix)
        self.folders.append(path)
        return path

    def _start_session_bus(self):
        # The desktop's services keep the system's XDG_DATA_DIRS: at-spi-bus-launcher aborts
        # without GLib's settings schemas. Only the runtime folder, where the accessibility
        # bus puts its socket, is the session's own.
        self.env["XDG_RUNTIME_DIR"] = self._folder("xsession-runtime-")
        # Clients find the accessibility bus through the session bus (see _start_accessibility_bus).
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_and_read_line(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             "--address=unix:tmpdir=" + self.env["XDG_RUNTIME_DIR"], "--print-address={fd}"], self.env)

    def _start_accessibility_bus(self):
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(launcher)
        # Asking org.a11y.Bus before the launcher owns the name would make the session bus start
        # another launcher: wait for the owner first.
        session = ["--session", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus"]
        self._wait_for_reply([*session, "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"], launcher,
                             until="true")
        address = self._wait_for_reply(["--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                        "org.a11y.Bus.GetAddress"], launcher)
        # Not put in the environment: a Qt program given AT_SPI_BUS_ADDRESS joins that bus but
        # never registers with the registry, so no screen reader would see it.
        self.accessibility_bus = address
        # The accessibility bus starts the registry: here, by the ping.
        self._wait_for_reply(["--bus=" + address, "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                              "org.freedesktop.DBus.Peer.Ping"], launcher, until="")

    def _wait_for_reply(self, arguments, process, until=None, timeout=20):
        """The value of a D-Bus method's reply, asked again until the service answers (with the
        value until, if given)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise RuntimeError("%s exited at start" % process.args[0])
            value = self._reply(arguments)
            if value is not None and (until is None or value == until):
                return value
            time.sleep(0.05)
        raise RuntimeError("no reply to %s" % arguments[-1])

    def _reply(self, arguments):
        """The last word of a D-Bus method's reply, None when the call failed."""
        reply = subprocess.run(["dbus-send", "--print-reply=literal", *arguments], env=self.env,
                               capture_output=True, text=True)
        if reply.returncode != 0:
            return None
        return reply.stdout.split()[-1] if reply.stdout.split() else ""

    def _accessibility_services(self):
        """The process ids of the accessibility bus's launcher, its bus and the registry, whether
        the session started them or the session bus did on demand: the bus and the registry
        are left to init by the processes that start them."""
        if not self.session_bus or "DBUS_SESSION_BUS_ADDRESS" not in self.env:
            return []
        owner = ["--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.GetConnectionUnixProcessID"]
        # Asked of the bus daemons only: a call to a service that is not running would start it.
        launcher = self._reply(["--session", *owner, "string:org.a11y.Bus"])
        if launcher is None:
            return []
        services = processes.tree(int(launcher))
        address = self._reply(["--session", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"])
        registry = address and self._reply(["--bus=" + address, *owner, "string:org.a11y.atspi.Registry"])
        return services + [int(registry)] if registry else services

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
        # Held open for writing too, so that opening it blocks neither side.
        notes = os.open(ready, os.O_RDWR | os.O_NONBLOCK)
        log_path = os.path.join(folder, "openbox.log")
        if self.under_pointer:
            self._write_placement_under_pointer(os.path.join(folder, "openbox", "rc.xml"))
        try:
            with open(log_path, "w", encoding="utf-8") as log:
                wm = subprocess.Popen(["openbox", "--sm-disable",
                                       "--startup", "sh -c 'echo ready >\"$0\"' " + shlex.quote(ready)],
                                      env=dict(self.env, XDG_CONFIG_HOME=folder, **self.window_manager_environment),
                                      stdout=log, stderr=subprocess.STDOUT)
            self.processes.append(wm)
            ended = os.pidfd_open(wm.pid)
            try:
                readable, _, _ = select.select([notes, ended], [], [], 20)
            finally:
                os.close(ended)
        finally:
            os.close(notes)
        if notes in readable:
            return
        with open(log_path, encoding="utf-8", errors="replace") as log:
            output = log.read().strip() or "no output"
        if wm.poll() is not None:
            raise RuntimeError("openbox exited at start with status %d (%s)" % (wm.returncode, output))
        raise RuntimeError("openbox did not finish starting within 20 s (%s)" % output)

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

    def stop(self):
        services = self._accessibility_services()  # found through the buses, before they go
        for process in reversed(self.processes):
            processes.stop_tree(process)
        self.processes.clear()
        for pid in services:
            processes.stop_pid(pid)
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)
        self.folders.clear()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--screen", default="1024x768x24")
    parser.add_argument("--dpi", type=int, default=96)
    parser.add_argument("--no-wm", action="store_true", help="run without a window manager")
    parser.add_argument("--accessibility", action="store_true",
                        help="also start a session bus and the accessibility bus")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    # Stop the fixture when CTest or the user interrupts it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        with XSession(args.screen, args.dpi, not args.no_wm, args.accessibility) as session:
            return subprocess.run(command, env=session.env).returncode
    except RuntimeError as error:
        print("xsession.py: the X session did not start: %s" % error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
