# SPDX-License-Identifier: MIT
"""A private Wine prefix for 64-bit Windows programs, made for a run and removed after it.

The prefix is Windows 10, in a temporary home, with winemenubuilder.exe disabled, so nothing
reaches the host's desktop. Wine gets neither Mono nor Gecko, so no dialog of its own waits for
an answer. Windows' own fonts are stood in for by Wine's. Without a display Wine gets none;
with one, it uses the X display of the caller. Each step is bounded in time; on leaving, the
prefix's Wine server and every program still running in it are stopped and the home removed.
A prefix made from_template is a copy of one set up once per run for its kind (making a prefix
is most of a short test's time), so that it is as fresh as a new one.
"""

import atexit
import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile

STEP_TIMEOUT = 240
# The two ways wineboot was seen to fail now and then on a busy machine, its prefix then made
# again from nothing: glibc's check of the loaded libraries as the process ends, after its work,
# and a process of the new prefix's that found no kernel32.dll yet.
WINEBOOT_LOAD_FAILURES = ("Inconsistency detected by ld.so: dl-fini.c", "could not load kernel32.dll")
WINE_FONTS = "/usr/share/wine/fonts"
# What Wine's reg says of a key that is not there.
KEY_MISSING = "Unable to find the specified registry key"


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


def full_key(key):
    """A key's name as regedit writes it: HKLM\\Software as HKEY_LOCAL_MACHINE\\Software."""
    root, path = key.split("\\", 1)
    return "%s\\%s" % ({"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}[root], path)


class WinePrefix:
    """The prefix, as a context manager; display: whether Wine gets the caller's X display;
    version: the Windows version in winecfg's terms; log_pixels: the display's scale in dots an
    inch (Windows' own 96 when None; 120 is 125 %, 144 is 150 %); from_template: whether it is a
    copy of a prefix of its kind set up once per run."""

    # {(class, display, version, log_pixels): the home of the prefix set up once, never run in}
    _templates = {}

    def __init__(self, display=False, version="win10", log_pixels=None, from_template=False):
        self.display = display
        self.version = version
        self.log_pixels = log_pixels
        self.from_template = from_template
        self.home = None
        self.env = None

    def __enter__(self):
        try:
            if self.from_template:
                self._copy_template()
            else:
                self._make_home()
                self.set_up()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _make_home(self):
        self.home = tempfile.mkdtemp(prefix="cluewick-wine-")
        self.env = self._environment()

    def _copy_template(self):
        kind = (type(self), self.display, self.version, self.log_pixels)
        if kind not in WinePrefix._templates:
            self._make_home()
            atexit.register(shutil.rmtree, self.home, True)
            self.set_up()
            # Its registry is on disk once its server has ended.
            run_bounded(["wineserver", "--wait"], self.env, STEP_TIMEOUT)
            WinePrefix._templates[kind] = self.home
        template = WinePrefix._templates[kind]
        self._make_home()
        shutil.copytree(template, self.home, symlinks=True, dirs_exist_ok=True)
        # Wine links the user's folders (Desktop, Documents...) to the home it was made in.
        for directory, subfolders, names in os.walk(self.home):
            for name in subfolders + names:
                link = os.path.join(directory, name)
                target = os.readlink(link) if os.path.islink(link) else ""
                if target == template or target.startswith(template + "/"):
                    target = self.home + target[len(template):]
                    os.remove(link)
                    os.symlink(target, link)

    def __exit__(self, *exc):
        if self.env is None:
            return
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
        seen = [failure for failure in WINEBOOT_LOAD_FAILURES if status != 0 and failure in (output or "")]
        if seen:
            print("wineboot failed (%s); making the prefix again" % seen[0], flush=True)
            run_bounded(["wineserver", "--kill"], self.env, STEP_TIMEOUT)
            run_bounded(["wineserver", "--wait"], self.env, STEP_TIMEOUT)
            shutil.rmtree(self.env["WINEPREFIX"])
            status, output = run_bounded(["wineboot", "--init"], self.env, STEP_TIMEOUT, capture=True)
        if status == 0:
            status, output = run_bounded(["wine", "winecfg", "/v", self.version], self.env, STEP_TIMEOUT,
                                         capture=True)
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
        keys = {r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts": listed}
        if self.log_pixels:
            # Where Windows keeps the scale of the display, and where Wine's older releases read it.
            keys[r"HKCU\Control Panel\Desktop"] = {"LogPixels": self.log_pixels}
            keys[r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"] = {
                "LogPixels": self.log_pixels}
        self.import_registry(keys)

    def path(self, *parts):
        """The Linux path of C:\\ followed by parts."""
        return os.path.join(self.env["WINEPREFIX"], "drive_c", *parts)

    def run(self, *command, timeout=120):
        """Runs a Windows program to its end: the completed process, its output as text."""
        return subprocess.run(["wine", *command], env=self.env, capture_output=True, text=True,
                              errors="replace", timeout=timeout)

    def import_registry(self, keys):
        """Writes values into the registry in one regedit import, as from a .reg file: keys maps a
        key (HKLM\\... or HKCU\\...) to its values by name, "" naming the key's default value; a
        string is written as a string, an int as a DWORD."""
        quoted = lambda text: '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')  # noqa: E731
        lines = ["Windows Registry Editor Version 5.00", ""]
        for key, values in keys.items():
            lines.append("[%s]" % full_key(key))
            lines += ["%s=%s" % (quoted(name) if name else "@",
                                 "dword:%08x" % value if isinstance(value, int) else quoted(value))
                      for name, value in values.items()]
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

    def registry_export(self, key):
        """The lines of a key's export, its subkeys' included; None when the key is missing.
        An export is UTF-16: reg query prints in the console's code page."""
        export = os.path.join(self.home, "export.reg")
        result = self.run("reg", "export", key, "Z:" + export.replace("/", "\\"), "/y", "/reg:64")
        if result.returncode != 0:
            said = (result.stdout + result.stderr).strip()
            if KEY_MISSING in said:
                return None
            # Any other failure is the fixture's, said with its reason, never read as a key
            # that is not there.
            raise RuntimeError("reg export %s failed (status %d): %s" % (key, result.returncode, said))
        with open(export, encoding="utf-16") as exported:
            lines = exported.read().splitlines()
        os.remove(export)
        return lines

    def registry_values(self, key):
        """The string and DWORD values of a key (not its subkeys'), by name ("" for its default
        value); None when the key is missing."""
        lines = self.registry_export(key)
        if lines is None:
            return None
        unescape = lambda text: re.sub(r'\\(.)', r"\1", text)  # noqa: E731
        values, own = {}, False
        for line in lines:
            if line.startswith("["):
                own = line.lower() == "[%s]" % full_key(key).lower()
            match = own and re.match(
                r'^(?:"((?:[^"\\]|\\.)*)"|@)=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))$', line)
            if match:
                values[unescape(match.group(1) or "")] = (
                    unescape(match.group(2)) if match.group(3) is None else int(match.group(3), 16))
        return values
