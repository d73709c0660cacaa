# SPDX-License-Identifier: MIT
"""A private Wine prefix for 64-bit Windows programs, made for a run and removed after it.

The prefix is Windows 10, in a temporary home, with winemenubuilder.exe disabled, so nothing
reaches the host's desktop. Wine gets neither Mono nor Gecko, so no dialog of its own waits for
an answer. Windows' own fonts are stood in for by Wine's. Without a display Wine gets none;
with one, it uses the X display of the caller. Each step is bounded in time; on leaving, the
prefix's Wine server and every program still running in it are stopped and the home removed.
"""

import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile

STEP_TIMEOUT = 240
WINE_FONTS = "/usr/share/wine/fonts"


def run_bounded(command, env, timeout, capture=False):
    """Runs command in a process group of its own; the whole group is killed on timeout.
    (status, output), the output None unless captured."""
    process = subprocess.Popen(command, env=env, start_new_session=True,
                               stdout=subprocess.PIPE if capture else None,
                               stderr=subprocess.STDOUT if capture else None, text=True)
    try:
        output, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise RuntimeError("%s took more than %d s" % (command[0], timeout))
    return process.returncode, output


class WinePrefix:
    """The prefix, as a context manager; display: whether Wine gets the caller's X display."""

    def __init__(self, display=False):
        self.display = display
        self.home = None
        self.env = None

    def __enter__(self):
        self.home = tempfile.mkdtemp(prefix="cluewick-wine-")
        self.env = self._environment()
        try:
            self.set_up()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "--kill"], env=self.env, timeout=60, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "--wait"], env=self.env, timeout=60, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.home, ignore_errors=True)

    def _environment(self):
        env = dict(os.environ, WINEPREFIX=os.path.join(self.home, "prefix"), WINEARCH="win64", WINEDEBUG="-all",
                   HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
                   # Qt logs to the debugger where no console is attached; Wine passes on
                   # WINEQT_NAME as QT_NAME, never QT_NAME itself.
                   WINEQT_FORCE_STDERR_LOGGING="1",
                   # Qt's offscreen platform reads the fonts of one folder: Windows' own.
                   WINEQT_QPA_FONTDIR="C:\\windows\\Fonts")
        if not self.display:
            env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def set_up(self):
        """Makes the prefix; a test's own prefix adds its set-up after this."""
        status, output = run_bounded(["wineboot", "--init"], self.env, STEP_TIMEOUT, capture=True)
        if status == 0:
            status, output = run_bounded(["wine", "winecfg", "/v", "win10"], self.env, STEP_TIMEOUT, capture=True)
        if status == 0:
            # wineboot returns before the prefix's server has written the registry.
            status, output = run_bounded(["wineserver", "--wait"], self.env, STEP_TIMEOUT, capture=True)
        if status != 0:
            print(output, end="")
            raise RuntimeError("could not create the Wine prefix (status %d)" % status)
        # Windows has Tahoma among its fonts. Debian's Wine ships its own faces (Tahoma among
        # them) in a folder it does not load them from: they go where Windows keeps its fonts,
        # listed as Windows lists them, where DirectWrite looks for them.
        fonts = self.path("windows", "Fonts")
        listed = {}
        for face in sorted(glob.glob(os.path.join(WINE_FONTS, "*.ttf"))):
            shutil.copy(face, fonts)
            name = os.path.basename(face)
            listed["%s (TrueType)" % os.path.splitext(name)[0]] = name
        self.import_registry({r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts": listed})

    def path(self, *parts):
        """The Linux path of C:\\ followed by parts."""
        return os.path.join(self.env["WINEPREFIX"], "drive_c", *parts)

    def run(self, *command, timeout=120):
        """Runs a Windows program to its end: the completed process, its output as text."""
        return subprocess.run(["wine", *command], env=self.env, capture_output=True, text=True,
                              errors="replace", timeout=timeout)

    def import_registry(self, keys):
        """Writes string values into the registry in one regedit import, as from a .reg file:
        keys maps a key (HKLM\\... or HKCU\\...) to its values by name, "" naming the key's
        default value."""
        roots = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}
        quoted = lambda text: '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')  # noqa: E731
        lines = ["Windows Registry Editor Version 5.00", ""]
        for key, values in keys.items():
            root, path = key.split("\\", 1)
            lines.append("[%s\\%s]" % (roots[root], path))
            lines += ["%s=%s" % (quoted(name) if name else "@", quoted(value)) for name, value in values.items()]
            lines.append("")
        listing = os.path.join(self.home, "import.reg")
        with open(listing, "w", encoding="utf-16") as out:
            out.write("\r\n".join(lines) + "\r\n")
        status, output = run_bounded(["wine", "regedit", "/S", "Z:" + listing.replace("/", "\\")],
                                     self.env, STEP_TIMEOUT, capture=True)
        os.remove(listing)
        if status != 0:
            print(output, end="")
            raise RuntimeError("regedit could not import %s (status %d)" % (", ".join(keys), status))

    def registry_values(self, key):
        """The string values of a key, by name ("" for its default value); None when the key is
        missing. Read from an export, which is UTF-16: reg query prints in the console's code
        page."""
        export = os.path.join(self.home, "export.reg")
        result = self.run("reg", "export", key, "Z:" + export.replace("/", "\\"), "/y", "/reg:64")
        if result.returncode != 0:
            return None
        with open(export, encoding="utf-16") as exported:
            lines = exported.read().splitlines()
        os.remove(export)
        unescape = lambda text: re.sub(r'\\(.)', r"\1", text)  # noqa: E731
        values = {}
        for line in lines:
            match = re.match(r'^(?:"((?:[^"\\]|\\.)*)"|@)="((?:[^"\\]|\\.)*)"$', line)
            if match:
                values[unescape(match.group(1) or "")] = unescape(match.group(2))
        return values
