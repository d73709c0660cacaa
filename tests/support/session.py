# SPDX-License-Identifier: MIT
"""What the private display sessions share (xsession.XSession on X11, waylandsession.WaylandSession
on Wayland): the promises, the buses and the command-line form.

A session is a context manager. Everything it starts is stopped by process id when it ends,
also when its start fails or the fixture is interrupted; a start that fails raises RuntimeError
(after that stop), so that the test fails. env is the environment its clients run in.

With accessibility it also starts a private D-Bus session bus and the accessibility bus
(at-spi-bus-launcher, which starts its own bus and the registry), so that a screen reader's view
of the programs on the display can be read through AT-SPI. A test may also ask for the session
bus alone: the accessibility bus is then started on demand, when a client first asks the session
bus for it.
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from support import processes

# How long a server or service may take to start on a loaded machine before the start fails.
START_TIMEOUT = 20


class Session:
    def __init__(self, accessibility=False, session_bus=False):
        self.accessibility = accessibility
        self.session_bus = session_bus or accessibility
        self.processes = []
        self.folders = []
        self.env = None
        self.runtime_folder = None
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

    def _start(self):
        """Starts the display server and what goes with it, and sets env; then _start_buses()."""
        raise NotImplementedError

    def _start_buses(self):
        if self.session_bus:
            self._start_session_bus()
        if self.accessibility:
            self._start_accessibility_bus()

    def _folder(self, prefix):
        path = tempfile.mkdtemp(prefix=prefix)
        self.folders.append(path)
        return path

    def _own_runtime_folder(self):
        """The clients' XDG_RUNTIME_DIR: a folder of the session's own (0700), made on first use."""
        if self.runtime_folder is None:
            self.runtime_folder = self._folder("session-runtime-")
            self.env["XDG_RUNTIME_DIR"] = self.runtime_folder
        return self.runtime_folder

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

    def _start_until_ready(self, command, env, ready, log_path, name):
        """Starts command, keeps it to be stopped, and waits until something it runs once it has
        finished starting writes a line to the FIFO ready. Returns that line. The command's
        output goes to log_path, and into the error when it exits or never gets ready."""
        # Held open for writing too, so that opening it blocks neither side.
        notes = os.open(ready, os.O_RDWR | os.O_NONBLOCK)
        try:
            with open(log_path, "w", encoding="utf-8") as log:
                try:
                    process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
                except FileNotFoundError:
                    raise RuntimeError("%s is not installed (%s not found)" % (name, command[0])) from None
            self.processes.append(process)
            ended = os.pidfd_open(process.pid)
            try:
                readable, _, _ = select.select([notes, ended], [], [], START_TIMEOUT)
            finally:
                os.close(ended)
            if notes in readable:
                return os.read(notes, 4096).decode("utf-8", errors="replace").strip()
        finally:
            os.close(notes)
        with open(log_path, encoding="utf-8", errors="replace") as log:
            output = log.read().strip() or "no output"
        if process.poll() is not None:
            raise RuntimeError("%s exited at start with status %d (%s)" % (name, process.returncode, output))
        raise RuntimeError("%s did not finish starting within %d s (%s)" % (name, START_TIMEOUT, output))

    def _start_session_bus(self):
        # The desktop's services keep the system's XDG_DATA_DIRS: at-spi-bus-launcher aborts
        # without GLib's settings schemas. Only the runtime folder, where the accessibility
        # bus puts its socket, is the session's own.
        runtime = self._own_runtime_folder()
        # Clients find the accessibility bus through the session bus (see _start_accessibility_bus).
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_and_read_line(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             "--address=unix:tmpdir=" + runtime, "--print-address={fd}"], self.env)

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

    def _wait_for_reply(self, arguments, process, until=None):
        """The value of a D-Bus method's reply, asked again until the service answers (with the
        value until, if given)."""
        deadline = time.monotonic() + START_TIMEOUT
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

    def accessibility_services(self):
        """The process ids of the accessibility bus's launcher, its bus and the registry, whether
        the session started them or the session bus did on demand: the bus and the registry
        are left to init by the processes that start them."""
        if not self.session_bus or not self.env or "DBUS_SESSION_BUS_ADDRESS" not in self.env:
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

    def stop(self):
        services = self.accessibility_services()  # found through the buses, before they go
        for process in reversed(self.processes):
            processes.stop_tree(process)
        self.processes.clear()
        for pid in services:
            processes.stop_pid(pid)
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)
        self.folders.clear()
        self.runtime_folder = None


def run_command_line(parser, session_from_arguments, kind):
    """The command-line form of a session: `PROGRAM [options] [--accessibility] -- COMMAND [ARG...]`
    runs COMMAND in the session made by session_from_arguments(the parsed options) and exits
    with its status, or with 1 when the session did not start."""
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
        with session_from_arguments(args) as session:
            return subprocess.run(command, env=session.env).returncode
    except RuntimeError as error:
        print("%s: the %s session did not start: %s" % (parser.prog, kind, error), file=sys.stderr)
        return 1
