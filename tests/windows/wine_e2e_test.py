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
import unittest
import urllib.parse
import zipfile

from support import screenshot, settings
from support.program import Program, wait_until
from support.window import BOXES, CLIENT_SIZE, TITLE
from support.wine import WinePrefix

SETTINGS_KEY = r"HKCU\Software\Cluewick\cluewick"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Cluewick"
WS_THICKFRAME = 0x00040000
WS_MAXIMIZEBOX = 0x00010000
WS_MINIMIZEBOX = 0x00020000
SW_SHOWNORMAL = 1
SW_SHOWMINIMIZED = 2
ENTRY_SERVER = "127.0.0.1:9"

DETAILS = {
    "txtName": "Zoë O'Neil & Co = 100% 山田",
    "txtPhone": "+44 (0)20 7946 0958",
    "txtEMail": "ann+quiz@example.org",
    "txtTotalEntries": "2",
    "txtEntryDelay": "1",
}

options = None


class ViewerPrefix(WinePrefix):
    """A prefix on the caller's display with the recorder as its browser and the addresses on
    127.0.0.1."""

    def __init__(self):
        super().__init__(display=True)

    def set_up(self):
        super().set_up()
        tools = self.path("tools")
        os.makedirs(tools)
        for tool in (options.recorder, options.probe, options.clipboard, options.fileinfo):
            shutil.copy2(tool, tools)
        self.log = os.path.join(tools, "recorder.log")
        handler = '"C:\\tools\\recorder.exe" "%1"'
        keys = {r"HKLM\Software\Classes\%s\shell\open\command" % scheme: {"": handler}
                for scheme in ("http", "https")}
        keys[SETTINGS_KEY + r"\Addresses"] = settings.addresses("127.0.0.1:9", ENTRY_SERVER, "http://127.0.0.1:9/")
        self.import_registry(keys)
        # A step of the set-up that did not take would show later as a wrong address.
        for key, values in keys.items():
            stored = self.registry_values(key)
            assert stored == values, "the prefix's %s holds %r" % (key, stored)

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


def start(prefix, exe):
    return Program(["wine", exe], prefix.env, start_timeout=60).start()


def probe(prefix):
    """The window's styles and client size, as Windows tells them."""
    result = prefix.run("C:\\tools\\windowprobe.exe", TITLE)
    match = re.match(r"style=0x([0-9a-f]+) client=(\d+)x(\d+)", result.stdout)
    assert match, "windowprobe saw no window: %r" % result.stdout
    return int(match.group(1), 16), (int(match.group(2)), int(match.group(3)))


def paste(prefix, program, box, text):
    """Replaces a box's text as a paste would: xdotool cannot type every character into Wine,
    whose keyboard map is read once."""
    program.click(box)
    program.press("ctrl+a")
    result = prefix.run("C:\\tools\\setclipboard.exe", text.encode().hex())
    assert result.returncode == 0, "setclipboard failed: %r" % (result.stdout + result.stderr)
    program.press("ctrl+v")
    # The program stores each box as it changes: the registry shows that the paste landed.
    stored = lambda: prefix.registry_values(SETTINGS_KEY + r"\Settings") or {}  # noqa: E731
    try:
        wait_until(lambda: stored().get(BOXES[box].setting) == text, 30,
                   lambda: "%s never held %r; the registry has %r" % (box, text, stored()))
    except AssertionError:
        program.picture("windows-failed-paste")
        raise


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
        with ViewerPrefix() as prefix:
            with zipfile.ZipFile(options.zip) as archive:
                archive.extractall(prefix.path())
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

            program = start(prefix, exe)

            style, client = probe(prefix)
            self.assertEqual(client, CLIENT_SIZE)
            self.assertFalse(style & WS_THICKFRAME, "the window has a sizing border")
            self.assertFalse(style & WS_MAXIMIZEBOX, "the window has a maximise box")
            self.assertTrue(style & WS_MINIMIZEBOX)
            program.picture("windows-start")

            program.type("claret", delay_ms=30)
            program.press("Return")
            [(state, address)] = prefix.wait_for_launches(1, 60)
            self.assertEqual(state, SW_SHOWNORMAL)
            parts = urllib.parse.urlsplit(address)
            self.assertEqual(parts.netloc, "127.0.0.1:9")
            self.assertIn(("anagram", "claret"), urllib.parse.parse_qsl(parts.query))

            for box, text in DETAILS.items():
                paste(prefix, program, box, text)
            program.click("cmdEnter")
            launches = prefix.wait_for_launches(3, 60)
            for state, address in launches[1:]:
                self.assertEqual(state, SW_SHOWMINIMIZED)
                self.assertEqual(entry_query(address), EXPECTED_QUERY)
            program.picture("windows-run")

            stored = prefix.registry_values(SETTINGS_KEY + r"\Settings")
            self.assertEqual(stored, {BOXES[box].setting: text for box, text in DETAILS.items()})
            program.close(timeout=60)

            # The details, the total and the delay come back: a run started at once sends two
            # entries with them.
            program = start(prefix, exe)
            program.click("cmdEnter")
            launches = prefix.wait_for_launches(5, 60)
            for state, address in launches[3:]:
                self.assertEqual(state, SW_SHOWMINIMIZED)
                self.assertEqual(entry_query(address), EXPECTED_QUERY)
            program.close(timeout=60)
            self.assertEqual(len(prefix.launches()), 5)

    def test_installer(self):
        with ViewerPrefix() as prefix:
            result = prefix.run(options.setup, "/S", timeout=300)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            subprocess.run(["wineserver", "--wait"], env=prefix.env, timeout=300)

            installed = prefix.path("Program Files", "Cluewick")
            with zipfile.ZipFile(options.zip) as archive:
                packaged = sorted("/".join(name.split("/")[1:]) for name in archive.namelist()
                                  if not name.endswith("/"))
            on_disk = sorted(os.path.relpath(os.path.join(d, n), installed).replace(os.sep, "/")
                             for d, _, names in os.walk(installed) for n in names)
            self.assertEqual(on_disk, sorted(packaged + ["uninstall.exe"]))
            shortcut = prefix.path("ProgramData", "Microsoft", "Windows", "Start Menu",
                                           "Programs", "Cluewick.lnk")
            self.assertTrue(os.path.exists(shortcut))
            entry = prefix.registry_values(UNINSTALL_KEY)
            self.assertEqual(entry["DisplayName"], "Cluewick - Viewer Puzzle Solver")
            self.assertEqual(entry["Publisher"], "Cluewick")
            self.assertEqual(entry["DisplayVersion"], options.version)
            self.assertEqual(entry["DisplayIcon"], "C:\\Program Files\\Cluewick\\cluewick.exe,0")
            self.assertIsNone(prefix.registry_values(r"HKLM\Software\Cluewick"))

            program = start(prefix, "C:\\Program Files\\Cluewick\\cluewick.exe")
            paste(prefix, program, "txtName", DETAILS["txtName"])
            program.picture("windows-installed")
            program.close(timeout=60)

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
