#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Windows packages as a viewer meets them, under Wine, on the current X display.

    wine_e2e_test.py --zip ZIP --setup SETUP.exe --recorder recorder.exe --probe windowprobe.exe
                     --clipboard setclipboard.exe --fileinfo fileinfo.exe --version VERSION

In a private Wine prefix made for the test (Windows 10, a temporary home, no menu builder)
and removed after it: the portable zip unpacked and started (the window, its styles and client
area; letters and Return; a run of two entries; the five values in the registry and back after
a restart), then the installer and its uninstaller, both silent. Every address points at
127.0.0.1, and the prefix's http and https handler is a recorder that logs its command line and
the show state it was started with, so nothing leaves the prefix. Pictures go to
$CLUEWICK_SCREENSHOT_DIR as windows-*.png.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screenshot  # noqa: E402
import wine_run  # noqa: E402
from viewer import activate_window, wait_until, xdotool  # noqa: E402

TITLE = "Cluewick - Viewer Puzzle"
SETTINGS_KEY = r"HKCU\Software\Cluewick\cluewick"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Cluewick"
WS_THICKFRAME = 0x00040000
WS_MAXIMIZEBOX = 0x00010000
WS_MINIMIZEBOX = 0x00020000
SW_SHOWNORMAL = 1
SW_SHOWMINIMIZED = 2
ENTRY_SERVER = "127.0.0.1:9"

# Where a click lands in each box, in client coordinates (the box's frame plus its place in it).
BOXES = {
    "txtWord": (160, 113),
    "txtName": (196, 213),
    "txtPhone": (196, 237),
    "txtEMail": (196, 261),
    "txtTotalEntries": (269, 396),
    "txtEntryDelay": (269, 419),
    "cmdEnter": (295, 454),
}
DETAILS = {
    "txtName": "Zoë O'Neil & Co = 100% 山田",
    "txtPhone": "+44 (0)20 7946 0958",
    "txtEMail": "ann+quiz@example.org",
    "txtTotalEntries": "2",
    "txtEntryDelay": "1",
}
REGISTRY_NAMES = {"txtName": "Name", "txtPhone": "Phone", "txtEMail": "EMail",
                  "txtTotalEntries": "Total Entries", "txtEntryDelay": "Entry Delay"}

options = None


class WinePrefix:
    """A private prefix with the recorder as its browser and the addresses on 127.0.0.1."""

    def __enter__(self):
        self.home = tempfile.mkdtemp(prefix="cluewick-wine-e2e-")
        self.env = wine_run.wine_environment(os.path.join(self.home, "prefix"), self.home,
                                             keep_display=True)
        wine_run.make_prefix(self.env)
        self.drive_c = os.path.join(self.env["WINEPREFIX"], "drive_c")
        tools = os.path.join(self.drive_c, "tools")
        os.makedirs(tools)
        for tool in (options.recorder, options.probe, options.clipboard, options.fileinfo):
            shutil.copy2(tool, tools)
        self.log = os.path.join(tools, "recorder.log")
        handler = '"C:\\tools\\recorder.exe" "%1"'
        addresses = {"Anagram Service": "127.0.0.1:9", "Entry Server": ENTRY_SERVER,
                     "Home Page": "http://127.0.0.1:9/"}
        keys = {r"HKLM\Software\Classes\%s\shell\open\command" % scheme: {"": handler}
                for scheme in ("http", "https")}
        keys[SETTINGS_KEY + r"\Addresses"] = addresses
        wine_run.import_registry(self.env, keys)
        # A step of the set-up that did not take would show later as a wrong address.
        for key, values in keys.items():
            stored = self.registry_values(key)
            assert stored == values, \
                "the prefix's %s holds %r" % (key, stored)
        return self

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "--kill"], env=self.env, timeout=60)
        subprocess.run(["wineserver", "--wait"], env=self.env, timeout=60)
        shutil.rmtree(self.home, ignore_errors=True)

    def run(self, *command, timeout=120):
        return subprocess.run(["wine", *command], env=self.env, capture_output=True, text=True,
                              errors="replace", timeout=timeout)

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

    def launches(self):
        """(show state, the address the recorder was given) for each start of it."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as log:
            lines = log.read().splitlines()
        result = []
        for line in lines:
            state, command_line = line.split("\t", 1)
            address = re.match(r'^"[^"]*recorder\.exe" "?(.*?)"?$', command_line).group(1)
            result.append((int(state), address))
        return result

    def wait_for_launches(self, count, timeout):
        return wait_until(lambda: len(self.launches()) >= count and self.launches(), timeout,
                          lambda: "the recorder saw %d starts, not %d; the windows on the display:\n    %s"
                          % (len(self.launches()), count, "\n    ".join(screenshot.windows_on_display())))

    def windows_path(self, *parts):
        return os.path.join(self.drive_c, *parts)


class Program:
    def __init__(self, prefix, exe):
        self.prefix = prefix
        self.process = subprocess.Popen(["wine", exe], env=prefix.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = screenshot.wait_for_window(self.process, timeout=60)
        activate_window(self.window)

    def probe(self):
        result = self.prefix.run("C:\\tools\\windowprobe.exe", TITLE)
        match = re.match(r"style=0x([0-9a-f]+) client=(\d+)x(\d+)", result.stdout)
        assert match, "windowprobe saw no window: %r" % result.stdout
        return int(match.group(1), 16), (int(match.group(2)), int(match.group(3)))

    def click(self, name):
        x, y = BOXES[name]
        xdotool("mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def replace_text(self, name, text):
        """Replaces a box's text as a paste would: xdotool cannot type every character into
        Wine, whose keyboard map is read once."""
        self.click(name)
        xdotool("key", "--clearmodifiers", "ctrl+a")
        result = self.prefix.run("C:\\tools\\setclipboard.exe", text.encode().hex())
        assert result.returncode == 0, "setclipboard failed: %r" % (result.stdout + result.stderr)
        xdotool("key", "--clearmodifiers", "ctrl+v")
        # The program stores each box as it changes: the registry shows that the paste landed.
        try:
            wait_until(lambda: (self.prefix.registry_values(SETTINGS_KEY + r"\Settings") or {})
                       .get(REGISTRY_NAMES[name]) == text, 30,
                       lambda: "%s never held %r; the registry has %r" % (
                           name, text, self.prefix.registry_values(SETTINGS_KEY + r"\Settings")))
        except AssertionError:
            self.picture("failed-paste")
            raise

    def picture(self, name):
        folder = os.environ.get("CLUEWICK_SCREENSHOT_DIR", "screenshots")
        screenshot.capture(self.window, os.path.join(folder, "windows-%s.png" % name))

    def close(self):
        subprocess.run(["wmctrl", "-c", TITLE], check=True)
        self.process.wait(timeout=60)


def entry_query(address):
    parts = urllib.parse.urlsplit(address)
    assert parts.netloc == ENTRY_SERVER, address
    return urllib.parse.parse_qsl(parts.query, keep_blank_values=True, strict_parsing=True)


EXPECTED_QUERY = [("quizno", ""), ("fullname", DETAILS["txtName"]), ("daytel", DETAILS["txtPhone"]),
                  ("email", DETAILS["txtEMail"]), ("optInC5", "0"), ("optIn3rdParty", "0")]


class WindowsPackagesTest(unittest.TestCase):
    def test_every_dll_has_its_notice(self):
        with zipfile.ZipFile(options.zip) as archive:
            names = archive.namelist()
            root = names[0].split("/")[0] + "/"
            index = archive.read(root + "licences/NOTICES.txt").decode("utf-8")
        notices = dict(line.split(": ", 1) for line in index.splitlines() if ": " in line)
        dlls = [os.path.basename(name) for name in names if name.lower().endswith(".dll")]
        self.assertIn("Qt6Core.dll", dlls)
        for dll in dlls:
            self.assertIn(dll, notices, "no notice for %s" % dll)
            for notice in notices[dll].split(", "):
                self.assertIn(root + notice, names)

    def test_portable_zip(self):
        with WinePrefix() as prefix:
            with zipfile.ZipFile(options.zip) as archive:
                archive.extractall(prefix.windows_path())
                folder = archive.namelist()[0].split("/")[0]
            exe = "C:\\%s\\cluewick.exe" % folder

            # What Explorer and the task bar show of the program file.
            result = prefix.run("C:\\tools\\fileinfo.exe", exe)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            info = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
            self.assertEqual(info["ProductName"], "Cluewick - Viewer Puzzle Solver")
            self.assertEqual(info["CompanyName"], "Cluewick")
            self.assertEqual(info["FileVersion"], options.version)
            self.assertEqual(info["ProductVersion"], options.version)
            self.assertTrue(info["FixedVersion"].startswith(options.version + "."), info)
            self.assertGreaterEqual(int(info["Icons"]), 1)

            program = Program(prefix, exe)

            style, client = program.probe()
            self.assertEqual(client, (345, 468))
            self.assertFalse(style & WS_THICKFRAME, "the window has a sizing border")
            self.assertFalse(style & WS_MAXIMIZEBOX, "the window has a maximise box")
            self.assertTrue(style & WS_MINIMIZEBOX)
            program.picture("start")

            xdotool("type", "--clearmodifiers", "--delay", "30", "claret")
            xdotool("key", "--clearmodifiers", "Return")
            [(state, address)] = prefix.wait_for_launches(1, 60)
            self.assertEqual(state, SW_SHOWNORMAL)
            parts = urllib.parse.urlsplit(address)
            self.assertEqual(parts.netloc, "127.0.0.1:9")
            self.assertIn(("anagram", "claret"), urllib.parse.parse_qsl(parts.query))

            for name, text in DETAILS.items():
                program.replace_text(name, text)
            program.click("cmdEnter")
            launches = prefix.wait_for_launches(3, 60)
            for state, address in launches[1:]:
                self.assertEqual(state, SW_SHOWMINIMIZED)
                self.assertEqual(entry_query(address), EXPECTED_QUERY)
            program.picture("run")

            stored = prefix.registry_values(SETTINGS_KEY + r"\Settings")
            self.assertEqual(stored, {REGISTRY_NAMES[name]: text for name, text in DETAILS.items()})
            program.close()

            # The details, the total and the delay come back: a run started at once sends two
            # entries with them.
            program = Program(prefix, exe)
            program.click("cmdEnter")
            launches = prefix.wait_for_launches(5, 60)
            for state, address in launches[3:]:
                self.assertEqual(state, SW_SHOWMINIMIZED)
                self.assertEqual(entry_query(address), EXPECTED_QUERY)
            program.close()
            self.assertEqual(len(prefix.launches()), 5)

    def test_installer(self):
        with WinePrefix() as prefix:
            result = prefix.run(options.setup, "/S", timeout=300)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            subprocess.run(["wineserver", "--wait"], env=prefix.env, timeout=300)

            installed = prefix.windows_path("Program Files", "Cluewick")
            with zipfile.ZipFile(options.zip) as archive:
                packaged = sorted("/".join(name.split("/")[1:]) for name in archive.namelist()
                                  if not name.endswith("/"))
            on_disk = sorted(os.path.relpath(os.path.join(d, n), installed).replace(os.sep, "/")
                             for d, _, names in os.walk(installed) for n in names)
            self.assertEqual(on_disk, sorted(packaged + ["uninstall.exe"]))
            shortcut = prefix.windows_path("ProgramData", "Microsoft", "Windows", "Start Menu",
                                           "Programs", "Cluewick.lnk")
            self.assertTrue(os.path.exists(shortcut))
            entry = prefix.registry_values(UNINSTALL_KEY)
            self.assertEqual(entry["DisplayName"], "Cluewick - Viewer Puzzle Solver")
            self.assertEqual(entry["Publisher"], "Cluewick")
            self.assertEqual(entry["DisplayVersion"], options.version)
            self.assertEqual(entry["DisplayIcon"], "C:\\Program Files\\Cluewick\\cluewick.exe,0")
            self.assertIsNone(prefix.registry_values(r"HKLM\Software\Cluewick"))

            program = Program(prefix, "C:\\Program Files\\Cluewick\\cluewick.exe")
            program.replace_text("txtName", DETAILS["txtName"])
            program.picture("installed")
            program.close()

            result = prefix.run("C:\\Program Files\\Cluewick\\uninstall.exe", "/S", timeout=300)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            # The uninstaller runs on from a copy of itself in the temporary folder.
            subprocess.run(["wineserver", "--wait"], env=prefix.env, timeout=300)
            self.assertFalse(os.path.exists(installed))
            self.assertFalse(os.path.exists(shortcut))
            self.assertIsNone(prefix.registry_values(UNINSTALL_KEY))
            # The viewer's own settings stay.
            self.assertEqual(prefix.registry_values(SETTINGS_KEY + r"\Settings")["Name"],
                             DETAILS["txtName"])


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("zip", "setup", "recorder", "probe", "clipboard", "fileinfo", "version"):
        parser.add_argument("--" + name, required=True)
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
