#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs a command on a private X server with a window manager, then stops both.

    xsession.py [--screen WxHxD] [--dpi N] -- COMMAND [ARG...]

Starts Xvfb on a free display (chosen by the server itself through -displayfd) and openbox on
it, waits until the window manager has taken the screen, runs COMMAND with DISPLAY set (and
WAYLAND_DISPLAY unset), and exits with the command's status. Everything it started is stopped
by process id, also when the command fails or the fixture is interrupted.

Tests in Python import it and use XSession as a context manager instead.
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time


def stop_process(process):
    """Asks a process started here to end, and kills it if it has not within 5 seconds."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class XSession:
    def __init__(self, screen="1024x768x24", dpi=96, window_manager=True):
        self.screen = screen
        self.dpi = dpi
        self.window_manager = window_manager
        self.processes = []
        self.display = None
        self.env = None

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
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
             "-dpi", str(self.dpi), "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(server)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self._set_dpi()
        if self.window_manager:
            self._start_window_manager()

    def _set_dpi(self):
        # Qt reads the resolution from the Xft.dpi resource, as on a real desktop.
        subprocess.run(["xrdb", "-merge"], input="Xft.dpi: %d\n" % self.dpi, text=True,
                       env=self.env, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _start_window_manager(self):
        config_home = tempfile.mkdtemp(prefix="xsession-openbox-")
        self._config_home = config_home
        wm = subprocess.Popen(["openbox", "--sm-disable"],
                              env=dict(self.env, XDG_CONFIG_HOME=config_home),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(wm)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if wm.poll() is not None:
                raise RuntimeError("openbox exited at start")
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                   capture_output=True, text=True)
            if "window id" in probe.stdout:
                return
            time.sleep(0.05)
        raise RuntimeError("openbox did not take the screen")

    def stop(self):
        for process in reversed(self.processes):
            stop_process(process)
        self.processes.clear()
        if getattr(self, "_config_home", None):
            subprocess.run(["rm", "-rf", self._config_home], check=False)
            self._config_home = None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--screen", default="1024x768x24")
    parser.add_argument("--dpi", type=int, default=96)
    parser.add_argument("--no-wm", action="store_true", help="run without a window manager")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    # Stop the fixture when CTest or the user interrupts it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    with XSession(args.screen, args.dpi, not args.no_wm) as session:
        return subprocess.run(command, env=session.env).returncode


if __name__ == "__main__":
    sys.exit(main())
