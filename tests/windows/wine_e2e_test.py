#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Windows packages as a viewer meets them, under Wine, on the current X display.

    wine_e2e_test.py --zip ZIP --setup SETUP.exe --recorder recorder.exe --probe windowprobe.exe
                     --clipboard setclipboard.exe --fileinfo fileinfo.exe --holdfile holdfile.exe
                     --runline runline.exe --modules modules.exe --facts FACTS.json
                     --package-folder FOLDER --icon ICO

The packages' contents as published: the notices of every DLL, of the program and of the
installer, the checksums, the Qt source, the build record, the exit codes README.txt lists, and
the winget and Scoop manifests read back against the packages. Then, each in a private Wine
prefix made for it (Windows 10, a temporary home, no menu builder) and removed after it: the
portable zip unpacked and started (the window, its styles and client area; letters and Return;
a run of two entries; the five values in the registry and back after a restart; plugins and a
Qt prefix planted in the folder above, never loaded); the window at 120 and 144 dots an inch;
the installer and its uninstaller, silent, each code as README.txt gives it: an install and
uninstall, an install to a folder of the viewer's choosing and again without one, only for the
user and for everyone, an upgrade from and a downgrade to an older build (made here from the
same files plus one of its own), the upgrades between the two modes, a copy of each beside the
other, the relaunch elevated (forced with the installer's test-only switch), an install and an
uninstall (as registered for quiet use) while Cluewick runs and while another program holds one
of its DLLs, an uninstall with a file of the viewer's own in the folder, a folder of someone
else's files, a file where a folder must go, an installed copy whose uninstaller cannot start,
a damaged installer, and an install on Windows 8.1. What Wine cannot show is left to real
Windows: the prompt itself and a standard user's start (every Wine user is an administrator),
and the folder's access list, which Wine does not keep. Every address points at
127.0.0.1, and the prefix's http and https handler is a recorder that logs its command line and
the show state it was started with, so nothing leaves the prefix. Pictures go to
$CLUEWICK_SCREENSHOT_DIR as windows-*.png.
"""

import argparse
import dataclasses
import hashlib
import json
import lzma
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import urllib.parse
import xml.etree.ElementTree
import zipfile

import facts
import installer
import yaml
from files import sha256
from typing import Any
from support import screenshot, settings
from support.program import Program
from support.waiting import wait_until
from support.window import BOXES, CLIENT_SIZE, TITLE
from support.wine import WinePrefix

SETTINGS_KEY = r"HKCU\Software\Cluewick\cluewick"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Cluewick"
USER_UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Cluewick"
# The installer's test-only switch: it takes itself for unelevated, as a standard user's start.
AS_UNELEVATED = "/TestAsUnelevated"
SEE_MASK_NOCLOSEPROCESS = 0x40
WS_THICKFRAME = 0x00040000
WS_MAXIMIZEBOX = 0x00010000
WS_MINIMIZEBOX = 0x00020000
PROGRAM_FILES = "C:\\Program Files\\Cluewick"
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

options: argparse.Namespace = None
# What the build says of the project (facts.Facts).
project: facts.Facts = None
# The installer's exit codes as README.txt lists them: {meaning: code}.
readme_codes = {}


def code(name):
    """The exit code README.txt gives for what installer.nsi calls name."""
    [meaning] = [meaning for _, known, meaning, _, _ in installer.EXIT_CODES if known == name]
    return readme_codes[meaning]


class ViewerPrefix(WinePrefix):
    """A prefix on the caller's display with the recorder as its browser and the addresses on
    127.0.0.1: of Windows 10 unless another version is named (winecfg's names), at Windows' own
    96 dots an inch unless log_pixels says otherwise."""

    def __init__(self, version="win10", log_pixels=None):
        super().__init__(display=True, version=version, log_pixels=log_pixels, from_template=True)

    @property
    def log(self):
        return self.path("tools", "recorder.log")

    @property
    def user_folder(self):
        """The Windows path of the prefix's one user's profile."""
        [user] = [name for name in os.listdir(self.path("users")) if name != "Public"]
        return "C:\\users\\" + user

    def per_user_folder(self):
        return self.user_folder + "\\AppData\\Local\\Programs\\Cluewick"

    def shortcut(self, all_users):
        """The Linux path of the Start menu's shortcut, for everyone or the user's own."""
        menu = "ProgramData" if all_users else self.user_folder[3:] + "\\AppData\\Roaming"
        return self.path(*menu.split("\\"), "Microsoft", "Windows", "Start Menu", "Programs",
                         "Cluewick.lnk")

    def set_up(self):
        super().set_up()
        tools = self.path("tools")
        os.makedirs(tools)
        for tool in (options.recorder, options.probe, options.clipboard, options.fileinfo,
                     options.holdfile, options.runline, options.modules):
            shutil.copy2(tool, tools)
        handler = '"C:\\tools\\recorder.exe" "%1"'
        keys = {r"HKLM\Software\Classes\%s\shell\open\command" % scheme: {"": handler}
                for scheme in ("http", "https")}
        keys[SETTINGS_KEY + r"\Addresses"] = settings.addresses("127.0.0.1:9", ENTRY_SERVER, "http://127.0.0.1:9/")
        self.import_registry(keys)
        # A step of the set-up that did not take would show later as a wrong address.
        for key, values in keys.items():
            stored = self.registry_values(key)
            assert stored == values, "the prefix's %s holds %r" % (key, stored)

    def install(self, setup, *arguments):
        """Runs an installer or uninstaller (a Linux path, or a Windows one) to its end, and
        everything it started; its exit code."""
        return self.install_watched(setup, *arguments)[0]

    def install_watched(self, setup, *arguments):
        """As install: (its exit code, what it started through ShellExecuteEx)."""
        program = setup if setup[1:2] == ":" else "Z:" + setup.replace("/", "\\")
        result = self.run_line_watched(" ".join(['"%s"' % program, *arguments]))
        subprocess.run(["wineserver", "--wait"], env=self.env, timeout=300)
        return result

    def run_line(self, line):
        """Runs a command line as a deployment tool does: as written, waited for; its exit code,
        whole (Wine's own exit status keeps only the low byte: 1150 would read 126)."""
        return self.run_line_watched(line)[0]

    def run_line_watched(self, line):
        """As run_line: (its exit code, [(mask, verb, parameters)] of each program it started
        through ShellExecuteEx, as Wine's own trace of it says)."""
        result = subprocess.run(["wine", "C:\\tools\\runline.exe"], input=line,
                                env=dict(self.env, WINEDEBUG="-all,+exec"), capture_output=True,
                                text=True, errors="replace", timeout=300)
        said = result.stdout.split()
        assert said and said[-1].isdigit(), "runline could not run %s: %s" % (line, result.stderr)
        unescape = lambda text: re.sub(r"\\(.)", r"\1", text)  # noqa: E731
        started = [(int(mask, 16), unescape(verb), unescape(parameters)) for mask, verb, parameters in
                   re.findall(r'trace:exec:SHELL_execute mask=(0x[0-9a-f]+) .*? verb=L"((?:[^"\\]|\\.)*)" '
                              r'.*? parm=L"((?:[^"\\]|\\.)*)"', result.stderr)]
        return int(said[-1]), started

    def quiet_uninstall(self, key=UNINSTALL_KEY):
        """Runs the uninstall registered for quiet use under key; its exit code."""
        return self.run_line(self.registry_values(key)["QuietUninstallString"])

    def quiet_uninstall_unelevated(self, key):
        """As quiet_uninstall, taken for unelevated (the switch before "_?=", which must be
        last): as run_line_watched."""
        command, folder = self.registry_values(key)["QuietUninstallString"].split(" _?=")
        return self.run_line_watched(" ".join([command, AS_UNELEVATED, "_?=" + folder]))

    def hold(self, windows_path):
        """Another program holding the file open with no sharing, until the context ends."""
        return HeldFile(self, windows_path)

    def files(self, windows_folder):
        """{path relative to the folder: SHA-256} of every file in a folder of the prefix."""
        folder = self.path(*windows_folder[3:].split("\\"))
        found = {}
        for directory, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(directory, name)
                with open(path, "rb") as data:
                    found[os.path.relpath(path, folder).replace(os.sep, "/")] = \
                        hashlib.sha256(data.read()).hexdigest()
        return found

    def uninstall_entries(self, key=UNINSTALL_KEY):
        """How many entries of "Apps and features" beside key name Cluewick."""
        lines = self.registry_export(key.rsplit("\\", 1)[0])
        return sum(line == '"DisplayName"="%s"' % project.product for line in lines or [])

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


class HeldFile:
    def __init__(self, prefix, windows_path):
        self.command = ["wine", "C:\\tools\\holdfile.exe", windows_path]
        self.env = prefix.env

    def __enter__(self):
        self.process = subprocess.Popen(self.command, env=self.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        said = self.process.stdout.readline().strip()
        if said != "held":
            self.__exit__()
            raise AssertionError("holdfile could not hold %s" % self.command[-1])
        return self

    def __exit__(self, *exc):
        self.process.stdin.close()
        self.process.wait(timeout=60)


class RunningProgram:
    """The program started from a Windows path until the context ends."""

    def __init__(self, prefix, exe):
        self.prefix, self.exe = prefix, exe

    def __enter__(self):
        self.program = start(self.prefix, self.exe)
        return self

    def __exit__(self, *exc):
        self.program.close(timeout=60)


def file_info(test, prefix, exe, version=None):
    """What fileinfo reads of a program file; the version resource (of version, by default the
    build's) checked as it goes."""
    version = version or project.version
    result = prefix.run("C:\\tools\\fileinfo.exe", exe)
    test.assertEqual(result.returncode, 0, result.stdout + result.stderr)
    info = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
    test.assertEqual(info["CompanyName"], "Cluewick")
    test.assertEqual(info["LegalCopyright"], project.copyright)
    test.assertEqual(info["FileVersion"], version)
    test.assertEqual(info["ProductVersion"], version)
    test.assertEqual(info["FixedVersion"], installer.file_version(version))
    return info


def manifest_elements(info, tag):
    """The elements named tag of the application manifest fileinfo read."""
    manifest = xml.etree.ElementTree.fromstring(info["Manifest"])
    return [element for element in manifest.iter() if element.tag.endswith("}" + tag)]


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


def unzip_into(prefix):
    """Unpacks the portable zip into C:\\; the program's Windows path."""
    with zipfile.ZipFile(options.zip) as archive:
        archive.extractall(prefix.path())
        return "C:\\%s\\cluewick.exe" % archive.namelist()[0].split("/")[0]


def packaged_files():
    with zipfile.ZipFile(options.zip) as archive:
        return sorted("/".join(name.split("/")[1:]) for name in archive.namelist()
                      if not name.endswith("/"))


def manifests():
    """The manifests as published: winget's in the folders of its public repository."""
    winget = "manifests/winget/c/Cluewick/Cluewick/%s/Cluewick.Cluewick" % project.version
    return [winget + ".yaml", winget + ".locale.en-US.yaml", winget + ".installer.yaml",
            "manifests/scoop/cluewick.json"]


class PublishedFilesTest(unittest.TestCase):
    """What is published, read as files: nothing here runs under Wine."""

    def setUp(self):
        self.archive = zipfile.ZipFile(options.zip)
        self.addCleanup(self.archive.close)
        self.root = self.archive.namelist()[0].split("/")[0] + "/"

    def read(self, name):
        return self.archive.read(self.root + name).decode("utf-8")

    def test_every_dll_has_its_notice(self):
        names = self.archive.namelist()
        index = self.read("licences/NOTICES.txt")
        notices = dict(line.split(": ", 1) for line in index.splitlines() if ": " in line)
        shipped = [name[len(self.root):] for name in names
                   if name.lower().endswith((".dll", ".exe"))]
        self.assertIn("Qt6Core.dll", shipped)
        for name in shipped:
            self.assertIn(name, notices, "no notice for %s" % name)
            for notice in notices[name].split(", "):
                self.assertIn(self.root + notice, names)
        # What Qt's attribution files name for the code in each DLL, and nothing it lacks (a
        # folder's entry, siphash's, only where its code went in, not where its headers were
        # read); Qt's entry point in the program; NSIS's parts in the installer.
        expected = [
            ("Qt6Core.dll", ["Qt", "unicode-character-database", "unicode-cldr", "zlib", "pcre2",
                             "doubleconversion", "tinycbor", "siphash"],
             ["libpng", "qeventdispatcher_cf"]),
            ("Qt6Gui.dll", ["Qt", "aglfn", "webgradients", "smooth-scaling-algorithm",
                            "xserverhelper", "libpng", "harfbuzz-ng", "freetype", "md4c"],
             ["libjpeg", "zlib", "pixman", "opengl-headers", "xcb-xinput", "siphash"]),
            ("Qt6Widgets.dll", ["Qt"], ["siphash"]),
            ("platforms/qwindows.dll", ["Qt"], ["freetype", "siphash"]),
            ("cluewick.exe", ["Cluewick", "Qt-entry-point", "GCC-runtime"], ["Qt"]),
            (os.path.basename(options.setup), ["Cluewick", "NSIS"], ["Qt"]),
            ("uninstall.exe", ["Cluewick", "NSIS"], ["Qt"]),
        ]
        for name, present, absent in expected:
            with self.subTest(name):
                listed = [os.path.basename(path)[:-len(".txt")] for path in notices[name].split(", ")]
                for notice in present:
                    self.assertIn(notice, listed)
                for notice in absent:
                    self.assertNotIn(notice, listed)
        entry_point = self.read("licences/Qt-entry-point.txt")
        for text in ("qtentrypoint_win.cpp", "Copyright (C) 2019 The Qt Company Ltd.",
                     "License: BSD-3-Clause", "Redistribution and use in source and binary forms"):
            self.assertIn(text, entry_point)
        # The holder is named: the template's own line would read as a second one.
        self.assertNotIn("<owner>", entry_point)
        nsis = self.read("licences/NSIS.txt")
        for text in ("Files: *", "License: Zlib", "Files: Source/7zip/*", "License: lzma-cpl-exception",
                     "Special exception for LZMA compression module", "Files: Contrib/System/Source/Call.S",
                     "License: Expat"):
            self.assertIn(text, nsis)

    def test_licence_texts_are_shipped_in_full(self):
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "LICENSE"),
                  encoding="utf-8") as licence:
            self.assertEqual(self.read("licences/Cluewick.txt"), licence.read())
        for name in self.archive.namelist():
            if name.startswith(self.root + "licences/") and name.endswith(".txt"):
                self.assertNotIn("/usr/share/", self.read(name[len(self.root):]), name)
        self.assertIn("GNU GENERAL PUBLIC LICENSE", self.read("licences/GPL-3.txt"))
        readme = self.read("README.txt")
        self.assertIn("Windows 10 version 1809 or later", readme)
        self.assertIn(project.copyright, readme)
        self.assertIn("cluewick-%s-qt-source.tar.xz" % project.version, readme)
        self.assertIn("HKEY_CURRENT_USER\\Software\\Cluewick\\cluewick", readme)
        for text in ("/S /AllUsers /REMOVESELF _?=", "/S /CurrentUser", "%LOCALAPPDATA%\\Programs\\Cluewick",
                     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Cluewick"):
            self.assertIn(text, readme)
        # Every code the installer is built with, no other, as the tests below see them.
        self.assertEqual(sorted(readme_codes.values()), sorted(code for code, *_ in installer.EXIT_CODES))

    def test_checksums_and_qt_source(self):
        folder = os.path.dirname(os.path.abspath(options.zip))
        result = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=folder,
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(folder, "SHA256SUMS"), encoding="utf-8") as sums:
            listed = sorted(line.split()[1] for line in sums)
        source = "cluewick-%s-qt-source.tar.xz" % project.version
        buildinfo = "cluewick-%s-buildinfo.txt" % project.version
        self.assertEqual(listed, sorted([os.path.basename(options.zip), os.path.basename(options.setup),
                                         source, buildinfo] + manifests()))
        # The Debian source package whole, by the checksums its own .dsc gives, and how it
        # was built.
        with tarfile.open(fileobj=lzma.open(os.path.join(folder, source))) as archive:
            members = {member.name.split("/", 1)[1]: member for member in archive.getmembers()}
            [dsc] = [name for name in members if name.endswith(".dsc")]
            text = archive.extractfile(members[dsc]).read().decode()
            checksums = re.search(r"^Checksums-Sha256:\n((?: .*\n)+)", text, re.MULTILINE).group(1)
            for line in checksums.splitlines():
                digest, size, name = line.split()
                data = archive.extractfile(members[name]).read()
                self.assertEqual((len(data), hashlib.sha256(data).hexdigest()), (int(size), digest))
        for name in ("qt-build/qt-windows.sh", "qt-build/mingw-toolchain.cmake",
                     "qt-build/config.summary", "qt-build/sources.txt", "README.txt"):
            self.assertIn(name, members)
        # README.txt names the source archived, by the version its .dsc gives.
        dsc_version = re.search(r"^Version: (\S+)$", text, re.MULTILINE).group(1)
        self.assertIn("qt6-base source package, version %s " % dsc_version,
                      " ".join(self.read("README.txt").split()) + " ")

        # What made the bytes: this commit, both time stamps, each package's exact version, and
        # nothing of this machine or this build's folder.
        with open(os.path.join(folder, buildinfo), encoding="utf-8") as file:
            record = file.read()
        head = subprocess.run(["git", "-C", os.path.dirname(__file__), "rev-parse", "HEAD"],
                              capture_output=True, text=True, check=True).stdout.strip()
        self.assertIn("commit %s\n" % head, record)
        self.assertRegex(record, r"\nSOURCE_DATE_EPOCH \d+ ")
        self.assertRegex(record, r"\nQt SOURCE_DATE_EPOCH \d+ ")
        self.assertIn("qt6-base %s (%s)" % (dsc_version, dsc), record)
        # The interpreter that ran the packaging (Debian's, as the build runs it), and the zlib
        # and liblzma that compressed the zip and the source archive.
        interpreter = subprocess.run(["dpkg-query", "-S", os.path.realpath("/usr/bin/python3")],
                                     capture_output=True, text=True, check=True).stdout.split(":")[0]
        for package_name in ("g++-mingw-w64-x86-64-posix", "binutils-mingw-w64-x86-64",
                             "mingw-w64-x86-64-dev", "nsis", interpreter, "zlib1g", "liblzma5",
                             "imagemagick", "wbritish", "qt6-base-dev-tools"):
            version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package_name],
                                     capture_output=True, text=True, check=True).stdout
            self.assertIn("\n    %s %s\n" % (package_name, version), record)
        for local in (folder, os.path.expanduser("~")):
            self.assertNotIn(local, record)

    def test_manifests_read_back(self):
        """winget's three and Scoop's, against the packages as built."""
        folder = os.path.dirname(os.path.abspath(options.zip))
        read = {}
        for name in manifests():
            with open(os.path.join(folder, name), encoding="utf-8") as text:
                read[os.path.basename(name)] = (json.load(text) if name.endswith(".json")
                                                else yaml.safe_load(text))
        # Nothing else under manifests/: a reviewer takes the folder as it is.
        published = sorted(os.path.relpath(os.path.join(d, n), folder).replace(os.sep, "/")
                           for d, _, names in os.walk(os.path.join(folder, "manifests")) for n in names)
        self.assertEqual(published, sorted(manifests()))
        setup_name, zip_name = os.path.basename(options.setup), os.path.basename(options.zip)
        identity = {"PackageIdentifier": "Cluewick.Cluewick", "PackageVersion": project.version,
                    "ManifestVersion": "1.10.0"}
        version = read["Cluewick.Cluewick.yaml"]
        self.assertEqual(version, dict(identity, DefaultLocale="en-US", ManifestType="version"))
        locale = read["Cluewick.Cluewick.locale.en-US.yaml"]
        self.assertEqual({key: locale[key] for key in identity}, identity)
        self.assertEqual((locale["PackageLocale"], locale["Publisher"], locale["PackageName"],
                          locale["License"], locale["ManifestType"], locale["Copyright"]),
                         ("en-US", "Cluewick", project.product, "MIT", "defaultLocale",
                          project.copyright))
        self.assertEqual((locale["PublisherUrl"], locale["PackageUrl"], locale["PublisherSupportUrl"],
                          locale["PrivacyUrl"]),
                         (project.about_url, project.about_url, project.help_url, project.privacy_url))
        self.assertTrue(locale["PrivacyUrl"].startswith(project.about_url))
        self.assertTrue(locale["LicenseUrl"].startswith("https://"))
        self.assertTrue(locale["ShortDescription"])
        self.assertGreater(len(locale["Description"]), len(locale["ShortDescription"]))
        self.assertTrue(locale["Tags"])
        for tag in locale["Tags"]:
            self.assertRegex(tag, r"^[a-z0-9-]{1,40}$")

        installer_manifest = read["Cluewick.Cluewick.installer.yaml"]
        self.assertEqual({key: installer_manifest[key] for key in identity}, identity)
        # One file, for the user's scope and the machine's, each with its own switch (which
        # winget puts before /D=).
        file = {"Architecture": "x64", "InstallerUrl": project.download_url + setup_name,
                "InstallerSha256": sha256(options.setup).upper()}
        self.assertEqual(installer_manifest["Installers"], [
            dict(file, Scope="user", InstallerSwitches={"Custom": "/CurrentUser"}),
            dict(file, Scope="machine", ElevationRequirement="elevatesSelf",
                 InstallerSwitches={"Custom": "/AllUsers"})])
        self.assertTrue(file["InstallerUrl"].startswith("https://"))
        self.assertEqual((installer_manifest["InstallerType"], installer_manifest["MinimumOSVersion"], installer_manifest["ManifestType"],
                          installer_manifest["UpgradeBehavior"], installer_manifest["InstallModes"]),
                         ("nullsoft", "10.0.17763.0", "installer", "install",
                          ["interactive", "silent", "silentWithProgress"]))
        self.assertRegex(str(installer_manifest["ReleaseDate"]), r"^\d{4}-\d{2}-\d{2}$")
        # winget's own for NSIS: /S, and /D= for the folder.
        self.assertNotIn("InstallerSwitches", installer_manifest)
        # The uninstall entry's key, as the installer writes it (test_installer reads it there).
        self.assertEqual("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                         + installer_manifest["ProductCode"], UNINSTALL_KEY)
        responses = {item["InstallerReturnCode"]: item["ReturnResponse"]
                     for item in installer_manifest["ExpectedReturnCodes"]}
        self.assertEqual(responses[code("EXIT_NOT_ADMINISTRATOR")], "custom")
        self.assertEqual(responses[code("EXIT_RUNNING")], "packageInUse")
        self.assertEqual(responses[code("EXIT_IN_USE")], "fileInUse")
        self.assertEqual(responses[code("EXIT_OLD_WINDOWS")], "systemNotSupported")
        self.assertEqual(responses[code("EXIT_DOWNGRADE")], "downgrade")
        self.assertEqual(responses[code("EXIT_INSTALLED_FOR_EVERYONE")], "alreadyInstalled")
        # A custom code's reader is sent to the table of codes.
        for item in installer_manifest["ExpectedReturnCodes"]:
            self.assertEqual(item.get("ReturnResponseUrl"),
                             project.help_url + "#exit-codes" if item["ReturnResponse"] == "custom" else None)
        self.assertTrue(project.help_url.startswith("https://"))
        # Every code the installer decides itself, none that README.txt lacks.
        self.assertEqual(set(responses) - set(readme_codes.values()), set())
        decided = {code(name) for _, name, *_ in installer.EXIT_CODES if name}
        self.assertEqual(decided - set(responses), set())

        scoop = read["cluewick.json"]
        self.assertEqual(scoop, {
            "version": project.version, "description": locale["ShortDescription"],
            "homepage": project.about_url, "license": "MIT", "notes": scoop["notes"],
            "architecture": {"64bit": {"url": project.download_url + zip_name,
                                       "hash": sha256(options.zip),
                                       "extract_dir": zip_name[:-len(".zip")]}},
            "shortcuts": [["cluewick.exe", "Cluewick"]],
            "checkver": scoop["checkver"], "autoupdate": scoop["autoupdate"]})
        self.assertIn("HKEY_CURRENT_USER\\Software\\Cluewick\\cluewick", scoop["notes"])
        with zipfile.ZipFile(options.zip) as archive:
            self.assertIn(scoop["architecture"]["64bit"]["extract_dir"] + "/" + scoop["shortcuts"][0][0],
                          archive.namelist())


class WindowsPackagesTest(unittest.TestCase):
    def test_portable_zip(self):
        with ViewerPrefix() as prefix:
            exe = unzip_into(prefix)
            # What anyone may create beside a folder outside Program Files: Qt's plugins (real
            # ones, which Qt would take) and, to make the folder above look like Qt's prefix,
            # its import library.
            for plugin in project.plugins:
                os.makedirs(os.path.dirname(prefix.path("plugins", plugin)), exist_ok=True)
                shutil.copy2(os.path.join(options.package_folder, plugin), prefix.path("plugins", plugin))
            os.makedirs(prefix.path("lib"))
            open(prefix.path("lib", "libQt6Core.a"), "wb").close()

            # What Explorer and the task bar show of the program file, and what Windows reads
            # before it starts it.
            info = file_info(self, prefix, exe)
            self.assertEqual(info["ProductName"], project.product)
            self.assertGreaterEqual(int(info["Icons"]), 1)
            found = lambda tag: [element.attrib for element in manifest_elements(info, tag)]  # noqa: E731
            self.assertEqual(found("requestedExecutionLevel"), [{"level": "asInvoker", "uiAccess": "false"}])
            self.assertEqual(found("supportedOS"), [{"Id": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}])
            self.assertIn(("Microsoft.Windows.Common-Controls", "6.0.0.0"),
                          [(a.get("name"), a.get("version")) for a in found("assemblyIdentity")])
            self.assertEqual([element.text for element in manifest_elements(info, "dpiAwareness")],
                             ["PerMonitorV2"])

            program = start(prefix, exe)

            # The plugins it loaded are its own.
            loaded = [path.lower() for path in prefix.run("C:\\tools\\modules.exe", "cluewick.exe")
                      .stdout.splitlines()]
            program_folder = exe.rsplit("\\", 1)[0].lower() + "\\"
            for plugin in project.plugins:
                self.assertIn(program_folder + plugin.replace("/", "\\"), loaded)
            self.assertEqual([path for path in loaded if path.startswith(("c:\\plugins", "c:\\lib"))], [])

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

    def test_window_at_higher_dpi(self):
        """The window on a display scaled to 125 % and 150 %: Qt scales it whole, and a picture
        of each is kept (the labels' fit is wmain_test's, run at these scales too)."""
        for log_pixels in (120, 144):
            with self.subTest(log_pixels=log_pixels), ViewerPrefix(log_pixels=log_pixels) as prefix:
                program = start(prefix, unzip_into(prefix))
                program.picture("windows-dpi%d" % log_pixels)
                _, client = probe(prefix)
                scale = log_pixels / 96
                for size, logical in zip(client, CLIENT_SIZE):
                    self.assertLessEqual(abs(size - logical * scale), 1, client)
                program.close(timeout=60)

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
            self.assertEqual(entry["DisplayName"], project.product)
            self.assertEqual(entry["Publisher"], "Cluewick")
            self.assertEqual(entry["DisplayVersion"], project.version)
            self.assertEqual(entry["DisplayIcon"], "C:\\Program Files\\Cluewick\\cluewick.exe,0")
            self.assertEqual(entry["URLInfoAbout"], project.about_url)
            self.assertEqual(entry["HelpLink"], project.help_url)
            self.assertEqual(entry["QuietUninstallString"],
                             '"%s\\uninstall.exe" /S /AllUsers /REMOVESELF _?=%s' % (PROGRAM_FILES, PROGRAM_FILES))
            self.assertEqual(entry["UninstallString"], '"%s\\uninstall.exe" /AllUsers' % PROGRAM_FILES)
            # Within the uninstaller's few hundred KB of the files' own size.
            size = sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(installed)
                       for n in names) // 1024
            self.assertLessEqual(abs(entry["EstimatedSize"] - size), 512, entry)
            setup_info = file_info(self, prefix, "Z:" + options.setup.replace("/", "\\"))
            self.assertEqual(setup_info["FileDescription"], project.product + " setup")
            # Both start with the viewer's own rights, sharp on every screen, with long paths.
            for info in (setup_info, file_info(self, prefix, PROGRAM_FILES + "\\uninstall.exe")):
                self.assertEqual([e.attrib["level"] for e in manifest_elements(info, "requestedExecutionLevel")],
                                 ["asInvoker"])
                self.assertEqual([e.text for e in manifest_elements(info, "dpiAwareness")],
                                 ["PerMonitorV2,System"])
                self.assertEqual([e.text for e in manifest_elements(info, "longPathAware")], ["true"])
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


OLDER = "0.9.1"


class InstallerCasesTest(unittest.TestCase):
    """Installs over installs, and what must stop one; each case in a prefix of its own."""
    # Made by setUpClass.
    older: Any
    older_files: Any
    work: Any

    @classmethod
    def setUpClass(cls):
        # An older build: the same files, one more of its own, and an earlier version, with a
        # patch number (which each version resource must hold).
        cls.work = tempfile.mkdtemp(prefix="cluewick-older-")
        folder = os.path.join(cls.work, "cluewick-%s-windows-x64" % OLDER)
        shutil.copytree(options.package_folder, folder)
        with open(os.path.join(folder, "only-in-older.txt"), "w", encoding="utf-8") as extra:
            extra.write("A file that later versions no longer ship.\n")
        cls.older = os.path.join(cls.work, "cluewick-%s-windows-x64-setup.exe" % OLDER)
        installer.write_installer(dataclasses.replace(project, version=OLDER), folder, options.icon,
                                  cls.older)
        cls.older_files = sorted(packaged_files() + ["only-in-older.txt", "uninstall.exe"])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def assertInstalled(self, prefix, folder, files, version, key=UNINSTALL_KEY):
        """Exactly files in folder, of version, the one entry under key naming them, its
        shortcut there, and nothing of the other mode."""
        self.assertEqual(sorted(prefix.files(folder)), files)
        entry = prefix.registry_values(key)
        self.assertEqual((entry["InstallLocation"], entry["DisplayVersion"]), (folder, version))
        self.assertEqual(prefix.uninstall_entries(key), 1)
        other = USER_UNINSTALL_KEY if key == UNINSTALL_KEY else UNINSTALL_KEY
        self.assertIsNone(prefix.registry_values(other))
        self.assertEqual([os.path.exists(prefix.shortcut(all_users)) for all_users in (True, False)],
                         [key == UNINSTALL_KEY, key != UNINSTALL_KEY])

    def current_files(self):
        return sorted(packaged_files() + ["uninstall.exe"])

    def test_only_for_the_user_and_for_everyone(self):
        """/CurrentUser into the user's own folder (or the one /D= names), its entry in the
        user's hive and its shortcut in the user's Start menu; /AllUsers into Program Files; each
        removed by the uninstall its entry registers, with everything of it."""
        for name, switches, key in [
                ("only for the user", ["/CurrentUser"], USER_UNINSTALL_KEY),
                ("only for the user, into a folder named", ["/CurrentUser", "/D=C:\\My Apps\\Cluewick"],
                 USER_UNINSTALL_KEY),
                ("for everyone", ["/AllUsers"], UNINSTALL_KEY)]:
            with self.subTest(name), ViewerPrefix() as prefix:
                named = [switch[3:] for switch in switches if switch.startswith("/D=")]
                folder = (named or [prefix.per_user_folder() if key == USER_UNINSTALL_KEY else PROGRAM_FILES])[0]
                # Elevated already (Wine's users are administrators), or only for the user: no
                # second start.
                self.assertEqual(prefix.install_watched(options.setup, "/S", *switches), (0, []))
                self.assertInstalled(prefix, folder, self.current_files(), project.version, key)
                self.assertEqual(prefix.registry_values(key)["QuietUninstallString"],
                                 '"%s\\uninstall.exe" /S %s /REMOVESELF _?=%s' % (folder, switches[0], folder))
                self.assertEqual(prefix.quiet_uninstall(key), 0)
                subprocess.run(["wineserver", "--wait"], env=prefix.env, timeout=300)
                self.assertFalse(os.path.exists(prefix.path(*folder[3:].split("\\"))))
                self.assertIsNone(prefix.registry_values(key))
                self.assertFalse(os.path.exists(prefix.shortcut(key == UNINSTALL_KEY)))

    def test_upgrades_between_the_modes(self):
        """Per-user over per-user upgrades; for everyone over the user's own copy replaces it;
        per-user where a copy for everyone is refused with its code, nothing changed."""
        for name, first, second, expected, key in [
                ("per-user over per-user", (self.older, "/CurrentUser"), (options.setup, "/CurrentUser"),
                 0, USER_UNINSTALL_KEY),
                ("for everyone over per-user", (self.older, "/CurrentUser"), (options.setup, "/AllUsers"),
                 0, UNINSTALL_KEY),
                ("per-user over for everyone", (self.older, "/AllUsers"), (options.setup, "/CurrentUser"),
                 code("EXIT_INSTALLED_FOR_EVERYONE"), UNINSTALL_KEY)]:
            with self.subTest(name), ViewerPrefix() as prefix:
                self.assertEqual(prefix.install(first[0], "/S", first[1]), 0)
                self.assertEqual(prefix.install(second[0], "/S", second[1]), expected)
                folder = PROGRAM_FILES if key == UNINSTALL_KEY else prefix.per_user_folder()
                files, version = ((self.current_files(), project.version) if expected == 0
                                  else (self.older_files, OLDER))
                self.assertInstalled(prefix, folder, files, version, key)
                if key == UNINSTALL_KEY:
                    self.assertFalse(os.path.exists(prefix.path(*prefix.per_user_folder()[3:].split("\\"))))

    def test_each_uninstall_removes_only_its_own_copy(self):
        """A copy for everyone that another account installed, beside the user's own: each
        uninstall, from its own entry, removes only its own files, entry and shortcut, in
        either order."""
        for first in (USER_UNINSTALL_KEY, UNINSTALL_KEY):
            with self.subTest(first=first.split("\\")[0]), ViewerPrefix() as prefix:
                self.assertEqual(prefix.install(options.setup, "/S", "/AllUsers"), 0)
                machine = prefix.registry_values(UNINSTALL_KEY)
                # As another account's install would leave it: this user's install sees no entry.
                self.assertEqual(prefix.run("reg", "delete", UNINSTALL_KEY, "/f", "/reg:64").returncode, 0)
                self.assertEqual(prefix.install(options.setup, "/S", "/CurrentUser"), 0)
                prefix.import_registry({UNINSTALL_KEY: machine})
                copies = {UNINSTALL_KEY: (PROGRAM_FILES, True),
                          USER_UNINSTALL_KEY: (prefix.per_user_folder(), False)}
                copy = lambda key: (prefix.registry_values(key), prefix.files(copies[key][0]),  # noqa: E731
                                    os.path.exists(prefix.shortcut(copies[key][1])))
                second = [key for key in copies if key != first][0]
                for key, kept in [(first, copy(second)), (second, None)]:
                    self.assertEqual(prefix.quiet_uninstall(key), 0)
                    subprocess.run(["wineserver", "--wait"], env=prefix.env, timeout=300)
                    self.assertEqual(copy(key), (None, {}, False))
                    self.assertFalse(os.path.exists(prefix.path(*copies[key][0][3:].split("\\"))))
                    if kept:
                        self.assertEqual(copy(second), kept)

    def test_relaunch_elevated(self):
        """Taken for unelevated (Wine's users are all administrators): /S alone refuses with 740
        and no prompt; /AllUsers runs an elevated copy of itself ("runas", its process handle
        kept), with /D= last, and hands back its code, a refusal's as well as success; the
        uninstaller for everyone does the same, keeping /REMOVESELF and _?=."""
        runas = lambda parameters: [(SEE_MASK_NOCLOSEPROCESS, "runas", parameters)]  # noqa: E731
        with ViewerPrefix() as prefix:
            self.assertEqual(prefix.install_watched(options.setup, "/S", AS_UNELEVATED),
                             (code("EXIT_NOT_ADMINISTRATOR"), []))
            os.makedirs(prefix.path("Stuff"))
            open(prefix.path("Stuff", "mine.txt"), "wb").close()
            self.assertEqual(prefix.install_watched(options.setup, "/S", "/AllUsers", AS_UNELEVATED, "/D=C:\\Stuff"),
                             (code("EXIT_FOREIGN_FOLDER"), runas("/S /AllUsers /D=C:\\Stuff")))
            self.assertEqual(sorted(prefix.files("C:\\Stuff")), ["mine.txt"])
            self.assertIsNone(prefix.registry_values(UNINSTALL_KEY))
            chosen = "C:\\Shared Apps\\Cluewick"
            self.assertEqual(prefix.install_watched(options.setup, "/S", "/AllUsers", AS_UNELEVATED, "/D=" + chosen),
                             (0, runas("/S /AllUsers /D=" + chosen)))
            self.assertInstalled(prefix, chosen, self.current_files(), project.version)
            self.assertEqual(prefix.quiet_uninstall_unelevated(UNINSTALL_KEY),
                             (0, runas("/S /AllUsers /REMOVESELF _?=" + chosen)))
            subprocess.run(["wineserver", "--wait"], env=prefix.env, timeout=300)
            self.assertFalse(os.path.exists(prefix.path("Shared Apps", "Cluewick")))
            self.assertIsNone(prefix.registry_values(UNINSTALL_KEY))

    def test_upgrade_and_downgrade(self):
        """From the older build the file only it had goes; back to it asks first, and under /S
        is refused with its code, the newer copy left as it was."""
        current = self.current_files()
        for first, second, expected in [(self.older, options.setup, 0),
                                        (options.setup, self.older, code("EXIT_DOWNGRADE"))]:
            with self.subTest(installed=os.path.basename(first)), ViewerPrefix() as prefix:
                if first == self.older:
                    file_info(self, prefix, "Z:" + first.replace("/", "\\"), OLDER)
                self.assertEqual(prefix.install(first, "/S"), 0)
                self.assertEqual(prefix.install(second, "/S"), expected)
                self.assertInstalled(prefix, PROGRAM_FILES, current, project.version)

    def test_busy_files_stop_install_and_uninstall(self):
        """Cluewick running, or another program holding one of its DLLs: the silent reinstall
        and the uninstall registered for quiet use each refuse with their code and change
        nothing; once free, the quiet uninstall removes everything, its own file too."""
        folder = "C:\\Cluewick"
        for name, mode, key, busy, expected in [
                ("Cluewick running", "/AllUsers", UNINSTALL_KEY,
                 lambda prefix: RunningProgram(prefix, folder + "\\cluewick.exe"), "EXIT_RUNNING"),
                ("a DLL held open", "/AllUsers", UNINSTALL_KEY,
                 lambda prefix: prefix.hold(folder + "\\Qt6Core.dll"), "EXIT_IN_USE"),
                ("a DLL held open, only for the user", "/CurrentUser", USER_UNINSTALL_KEY,
                 lambda prefix: prefix.hold(folder + "\\Qt6Core.dll"), "EXIT_IN_USE")]:
            with self.subTest(name), ViewerPrefix() as prefix:
                self.assertEqual(prefix.install(options.setup, "/S", mode, "/D=" + folder), 0)
                before = prefix.files(folder), prefix.registry_values(key)
                with busy(prefix):
                    # Not prefix.install: what holds the file keeps the prefix busy.
                    self.assertEqual(prefix.run_line('"Z:%s" /S %s' % (options.setup.replace("/", "\\"), mode)),
                                     code(expected), "the installer went ahead")
                    self.assertEqual(prefix.quiet_uninstall(key), code(expected),
                                     "the uninstaller went ahead")
                    self.assertEqual((prefix.files(folder), prefix.registry_values(key)), before)
                self.assertEqual(prefix.quiet_uninstall(key), 0)
                subprocess.run(["wineserver", "--wait"], env=prefix.env, timeout=300)
                self.assertFalse(os.path.exists(prefix.path("Cluewick")))
                self.assertIsNone(prefix.registry_values(key))

    def test_refused_with_nothing_changed(self):
        """A folder of someone else's files, and a damaged installer (NSIS's own code)."""
        def foreign_folder(prefix, named="C:\\Stuff"):
            os.makedirs(prefix.path("Stuff"))
            with open(prefix.path("Stuff", "mine.txt"), "w", encoding="utf-8") as mine:
                mine.write("mine\n")
            return prefix.install(options.setup, "/S", "/D=" + named)

        def by_way_of_program_files(prefix):
            # Outside Program Files, though its name begins there.
            return foreign_folder(prefix, "C:\\Program Files\\..\\Stuff")

        def damaged_download(prefix):
            damaged = prefix.path("damaged-setup.exe")
            with open(options.setup, "rb") as whole, open(damaged, "wb") as half:
                half.write(whole.read()[:os.path.getsize(options.setup) // 2])
            return prefix.install("C:\\damaged-setup.exe", "/S", "/D=C:\\Stuff")

        cases: list[tuple[str, Any, int, list[str]]] = [
            ("someone else's folder", foreign_folder, code("EXIT_FOREIGN_FOLDER"), ["mine.txt"]),
            ("someone else's folder by way of ..", by_way_of_program_files, code("EXIT_FOREIGN_FOLDER"),
             ["mine.txt"]),
            ("a damaged installer", damaged_download, 2, [])]
        for name, case, expected, left in cases:
            with self.subTest(name), ViewerPrefix() as prefix:
                self.assertEqual(case(prefix), expected)
                self.assertEqual(sorted(prefix.files("C:\\Stuff")), left)
                self.assertIsNone(prefix.registry_values(UNINSTALL_KEY))
                self.assertFalse(os.path.exists(prefix.path("Program Files", "Cluewick")))

    def test_failures_part_way(self):
        """A file where one of the package's folders goes, and an installed copy whose
        uninstaller cannot start: each its own code, and no entry claims an install."""
        def file_for_folder(prefix):
            os.makedirs(prefix.path("Program Files", "Cluewick"))
            open(prefix.path("Program Files", "Cluewick", "platforms"), "wb").close()
            return prefix.install(options.setup, "/S")

        def damaged_uninstaller(prefix):
            self.assertEqual(prefix.install(options.setup, "/S"), 0)
            open(prefix.path("Program Files", "Cluewick", "uninstall.exe"), "wb").close()
            return prefix.install(options.setup, "/S")

        for name, case, expected, entry in [
                ("a file where a folder goes", file_for_folder, "EXIT_WRITE_FAILED", False),
                ("the uninstaller cannot start", damaged_uninstaller, "EXIT_UNINSTALL_FAILED", True)]:
            with self.subTest(name), ViewerPrefix() as prefix:
                self.assertEqual(case(prefix), code(expected))
                # The copy that stays is the one its entry names, unchanged.
                self.assertEqual(prefix.registry_values(UNINSTALL_KEY) is not None, entry)

    def test_uninstall_keeps_what_the_viewer_added(self):
        with ViewerPrefix() as prefix:
            self.assertEqual(prefix.install(options.setup, "/S"), 0)
            own = prefix.path("Program Files", "Cluewick", "my notes.txt")
            with open(own, "w", encoding="utf-8") as notes:
                notes.write("mine\n")
            details = {SETTINGS_KEY + r"\Settings": {"Name": DETAILS["txtName"]}}
            prefix.import_registry(details)
            self.assertEqual(prefix.install(PROGRAM_FILES + "\\uninstall.exe", "/S"), 0)
            self.assertEqual(list(prefix.files(PROGRAM_FILES)), ["my notes.txt"])
            self.assertIsNone(prefix.registry_values(UNINSTALL_KEY))
            self.assertEqual(prefix.registry_values(SETTINGS_KEY + r"\Settings"),
                             details[SETTINGS_KEY + r"\Settings"])

    def test_uninstall_offers_to_remove_the_viewers_details(self):
        """Left unticked, as it comes, the details stay; ticked, they go, by the start the viewer
        made even when an elevated copy removes the files. The uninstaller's pages are driven by
        keys: Next on the first, Space on the components list (which has the focus) to tick,
        Return to uninstall, then Close once it is done."""
        for name, keys, kept, extra in [("left unticked", ["Return", "Return"], True, ""),
                                        ("ticked", ["Return", "space", "Return"], False, ""),
                                        ("ticked, unelevated", ["Return", "space", "Return"], False,
                                         " " + AS_UNELEVATED)]:
            with self.subTest(name), ViewerPrefix() as prefix:
                self.assertEqual(prefix.install(options.setup, "/S"), 0)
                details = {SETTINGS_KEY + r"\Settings": {"Name": DETAILS["txtName"]}}
                prefix.import_registry(details)
                # In place, so that what is waited for is the uninstaller itself; NSIS's caption
                # ends in a blank.
                self.assertEqual(drive_wizard(prefix, '"%s\\uninstall.exe"%s _?=%s' % (PROGRAM_FILES, extra, PROGRAM_FILES),
                                              project.product + " Uninstall ", keys,
                                              lambda: prefix.registry_values(UNINSTALL_KEY) is None), 0)
                self.assertEqual(prefix.registry_values(SETTINGS_KEY + r"\Settings"),
                                 details[SETTINGS_KEY + r"\Settings"] if kept else None)

    def test_a_person_chooses_the_mode(self):
        """The installer's first page: "Only for me" as it comes (no copy for everyone), or
        "For everyone" (Alt+E); then Return through the licence, the folder and the end."""
        for name, keys, key in [("only for me", [], USER_UNINSTALL_KEY),
                                ("for everyone", ["alt+e"], UNINSTALL_KEY)]:
            with self.subTest(name), ViewerPrefix() as prefix:
                setup = '"Z:%s"' % options.setup.replace("/", "\\")
                self.assertEqual(drive_wizard(prefix, setup, project.product + " Setup", keys,
                                              lambda: prefix.registry_values(key) is not None), 0)
                folder = PROGRAM_FILES if key == UNINSTALL_KEY else prefix.per_user_folder()
                self.assertInstalled(prefix, folder, self.current_files(), project.version, key)

    def test_windows_8_1_is_refused(self):
        with ViewerPrefix(version="win81") as prefix:
            self.assertEqual(prefix.install(options.setup, "/S"), code("EXIT_OLD_WINDOWS"))
            self.assertFalse(os.path.exists(prefix.path("Program Files", "Cluewick")))
            self.assertIsNone(prefix.registry_values(UNINSTALL_KEY))


def screen_picture(name):
    """Saves the whole screen, whatever covers the window waited for, as
    screenshot.SCREENSHOTS/name.png; its path."""
    path = os.path.join(screenshot.SCREENSHOTS, name + ".png")
    screenshot.capture("root", path)
    return path


def drive_wizard(prefix, line, title, keys, finished):
    """Runs a command line (through runline, so that what is waited for is that program itself)
    whose wizard is titled title, types keys into it, then presses Return (the default button:
    Next, Install, Close, Finish) until finished() holds and again until it ends; its exit code.
    A key typed while a page is being replaced is lost: Return is pressed again until the
    wizard has done its work, which an extra Return cannot undo."""
    wizard = subprocess.Popen(["wine", "C:\\tools\\runline.exe"], env=prefix.env,
                              stdin=subprocess.PIPE, text=True)
    wizard.stdin.write(line)
    wizard.stdin.close()

    def returned_until(condition):
        def pressed():
            if condition():
                return True
            subprocess.run(["xdotool", "key", "Return"], check=True, timeout=60)
            return False
        return pressed
    try:
        window = screenshot.wait_for_window(wizard, 120, title=title)
        subprocess.run(["xdotool", "windowactivate", "--sync", window] + (["key", "--delay", "200", *keys] if keys else []),
                       check=True, timeout=60)
        wait_until(returned_until(finished), 120, lambda: "%s never finished its work (picture: %s); the windows:\n    %s"
                   % (line, screen_picture("windows-failed-wizard"), "\n    ".join(screenshot.windows_on_display())))
        wait_until(returned_until(lambda: wizard.poll() is not None), 120, "%s never closed" % line)
    finally:
        if wizard.poll() is None:
            wizard.kill()
    return wizard.returncode


def read_readme_codes():
    """The exit codes README.txt lists, by what each means."""
    with zipfile.ZipFile(options.zip) as archive:
        root = archive.namelist()[0].split("/")[0]
        readme = archive.read(root + "/README.txt").decode("utf-8").replace("\r\n", "\n")
    table = readme.split("Exit codes", 1)[1].split("\n\n", 1)[0]
    return {meaning: int(number) for number, meaning in
            re.findall(r"^ +(\d+)  (.+?)(?: \(both\))?$", table, re.MULTILINE)}


def main():
    global options, project, readme_codes
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("zip", "setup", "recorder", "probe", "clipboard", "fileinfo", "holdfile",
                 "runline", "modules", "facts", "package-folder", "icon"):
        parser.add_argument("--" + name, required=True)
    options, rest = parser.parse_known_args()
    project = facts.Facts.read(options.facts)
    readme_codes = read_readme_codes()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
