#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Makes the Windows packages of Cluewick from a Windows build tree: a portable zip and an
installer holding exactly the same files, the source of the Qt they ship, and their checksums.

    package.py --build build-windows --qt QT_PREFIX --qt-source QT_SOURCE_TREE --version 1.0
               --icon cluewick.ico --about-url URL --help-url URL --download-url URL
               [--out FOLDER]

Writes into the build folder (or FOLDER) cluewick-VERSION-windows-x64.zip,
cluewick-VERSION-windows-x64-setup.exe, cluewick-VERSION-qt-source.tar.xz,
cluewick-VERSION-buildinfo.txt (the commit, the time stamps and the Debian packages that made
the bytes), the winget manifests (manifests/winget/, in the folders of winget's public
repository) and Scoop's (manifests/scoop/), for the files as published at the download address,
and, last, SHA256SUMS. The packages hold cluewick.exe; the DLLs it needs,
found from the import tables; the Qt plugins it loads; the word list; README.txt (with the
installer's exit codes); and licences/: every shipped file's notices in full (Qt's from its
qt_attribution.json files, decided from the Qt build's record in QT_PREFIX/cluewick-record;
the installer's from Debian's NSIS), indexed in NOTICES.txt, and the script and options that
built Qt.

Every time stamp comes from SOURCE_DATE_EPOCH (the commit's time when unset), so that the same
commit and the same Qt build give the same bytes. With a signing key named (see
scripts/windows/sign.sh), cluewick.exe, the DLLs, the uninstaller and the installer are signed
and each signature checked.
"""

import argparse
import hashlib
import io
import json
import lzma
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
import zipfile

import notices
import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
STRIP = "x86_64-w64-mingw32-strip"
SIGN = os.path.join(HERE, "sign.sh")
PLUGINS = ["platforms/qwindows.dll", "styles/qwindowsvistastyle.dll"]
WORD_LIST = "british-english"
PRODUCT = "Cluewick - Viewer Puzzle Solver"
QT_BUILD_FILES = ["qt-windows.sh", "mingw-toolchain.cmake", "qt-record.py"]
INSTALLER = os.path.join(REPO, "data", "windows", "installer.nsi")
# The uninstall entry's key, which winget takes as the product code.
PRODUCT_CODE = "Cluewick"
PACKAGE_IDENTIFIER = "Cluewick.Cluewick"
# As the desktop entry and the AppStream metadata say it.
SHORT_DESCRIPTION = "Find the puzzle word and enter the viewers' competition"
DESCRIPTION = ("Cluewick looks up the word of a television quiz's letter puzzle, offline from a "
               "word list or in the browser, and enters the viewer's details into the "
               "programme's competition as many times as the viewer asks, a delay apart.")
TAGS = ["puzzle", "anagram", "word-finder", "quiz", "competition"]
COPYRIGHT = "Copyright (c) 2026 The Cluewick developers"
# Where the viewer's details stay after an uninstall.
SETTINGS_KEY = "HKEY_CURRENT_USER\\Software\\Cluewick\\cluewick"
OLDEST_WINDOWS = "10.0.17763.0"

# The installer's and uninstaller's exit codes: (code, its name in installer.nsi, what it
# means, whether the uninstaller gives it too, winget's reading of it). 0 to 2 are NSIS's own.
EXIT_CODES = [
    (0, None, "done", True, None),
    (1, None, "cancelled: the viewer chose Cancel, or No to a downgrade", True, "cancelledByUser"),
    (2, None, "NSIS's own failure: a damaged download, or an installer that could not start",
     True, None),
    (3, "EXIT_RUNNING", "Cluewick is running from the folder; nothing was changed", True,
     "packageInUse"),
    (4, "EXIT_UNINSTALL_FAILED", "the installed copy's uninstaller failed or could not start",
     False, "custom"),
    (5, "EXIT_IN_USE", "another file of the folder is in use (held open by a program) or "
     "read-only; nothing was changed", True, "fileInUse"),
    (6, "EXIT_WRITE_FAILED", "a file could not be written or removed part way: the install or "
     "removal is incomplete", True, "custom"),
    (7, "EXIT_REGISTRY", "the entry in Apps and features could not be written or removed", True,
     "custom"),
    (8, "EXIT_RIGHTS", "the rights of a folder outside Program Files could not be set", False,
     "custom"),
    (9, "EXIT_FOREIGN_FOLDER", "the folder chosen holds other files and no Cluewick; nothing "
     "was changed", False, "invalidParameter"),
    (10, "EXIT_INSTALLED_FOR_EVERYONE", "only for you (/CurrentUser), where Cluewick is "
     "installed for everyone: install for everyone (/AllUsers) to upgrade it; nothing was changed",
     False, "alreadyInstalled"),
    (11, "EXIT_DOWNGRADE", "a newer version is installed, and /S does not replace it with an "
     "older one; nothing was changed", False, "downgrade"),
    (740, "EXIT_NOT_ADMINISTRATOR", "for everyone without an administrator: /S without /AllUsers "
     "run unelevated (UAC off, or a deployment agent running as a standard user), or the "
     "elevated copy could not start; nothing was changed", True, "custom"),
    (1150, "EXIT_OLD_WINDOWS", "Windows is older than 10 version 1809; nothing was changed",
     False, "systemNotSupported"),
]

# The Debian packages whose versions make the published bytes.
BUILD_PACKAGES = [
    "g++-mingw-w64-x86-64-posix", "gcc-mingw-w64-x86-64-posix", "gcc-mingw-w64-x86-64-posix-runtime",
    "gcc-mingw-w64-base", "binutils-mingw-w64-x86-64", "mingw-w64-x86-64-dev", "mingw-w64-common",
    "nsis", "nsis-common", "imagemagick", "wbritish", "qt6-base-dev",
    "qt6-base-dev-tools", "cmake", "ninja-build",
]
# And what this process runs on that writes bytes: the interpreter, and the libraries that
# compress the zip (zlib) and the source archive (liblzma), found by the files it has loaded.
RUNNING_LIBRARIES = ["libz.so", "liblzma.so"]


# The notices of what is not Qt's, each from a file of the repository or of this machine.
# Debian's copyright files name the licences' texts by their place on a Debian system: those
# texts are shipped too (see common_licences).
LOCAL_NOTICES = {
    "Cluewick": os.path.join(REPO, "LICENSE"),
    "GCC runtime": "/usr/share/doc/gcc-mingw-w64-base/copyright",
    "mingw-w64 and winpthreads": "/usr/share/doc/mingw-w64-common/copyright",
    "Word list": "/usr/share/doc/wbritish/copyright",
}
COMMON_LICENCES = "/usr/share/common-licenses/"
COMMON_LICENCE = re.compile(re.escape(COMMON_LICENCES) + r"([A-Za-z0-9+-]+(?:\.[0-9]+)?)")
# Qt's Windows entry point (WinMain calling main), linked statically into the program.
ENTRY_POINT = "src/entrypoint/qtentrypoint_win.cpp"
ENTRY_POINT_LICENCE = "LICENSES/BSD-3-Clause.txt"
NSIS_COPYRIGHT = "/usr/share/doc/nsis/copyright"
# What of Debian's NSIS goes into the installer and its uninstaller: the stub and the plugins
# (Files: *), the LZMA decoder, and the System plugin's call code.
NSIS_PARTS = ["*", "Source/7zip/*", "Contrib/System/Source/Call.S"]
NOT_QT = {
    "cluewick.exe": ["Cluewick", "Qt entry point", "GCC runtime", "mingw-w64 and winpthreads"],
    "libstdc++-6.dll": ["GCC runtime"],
    "libgcc_s_seh-1.dll": ["GCC runtime"],
    "libwinpthread-1.dll": ["mingw-w64 and winpthreads"],
    WORD_LIST: ["Word list"],
    "qt.conf": [],
}
QT_LICENCES = ["LICENSES/LGPL-3.0-only.txt", "LICENSES/GPL-3.0-only.txt"]

README = """Cluewick - Viewer Puzzle Solver {version}, for 64-bit Windows 10 version 1809 or later

Start Cluewick from the Start menu, or cluewick.exe from this folder. Type the puzzle's letters and press Return to look the word up; fill in your
details and press Enter to enter the competition. Your details and the two run settings are
kept in the registry, under {settings_key}, for each Windows
account on its own. Uninstalling keeps them unless you tick "Your saved details"
(a silent uninstall always keeps them); it removes those of the account that started it.

Offline answers come from the word list british-english beside the program (one word a line,
UTF-8). Another list can be named in the registry: key Word Finder, value Word List.

{signature}

Two ways to install: only for you, with no administrator, into
%LOCALAPPDATA%\\Programs\\Cluewick, listed in your own Apps and features and Start menu; or for
everyone who uses the PC, into Program Files, which an administrator must agree to (Windows
asks). The installer's first page offers the choice. Installing for everyone removes your own
copy for you; installing only for you where Cluewick is installed for everyone offers to
upgrade that copy instead.

Installing from a script: the installer takes /S (silent), /CurrentUser (only for you, never a
prompt) or /AllUsers (for everyone: unelevated, it asks once for an administrator and returns
that install's code), and /D=FOLDER (the folder; last on the command line, unquoted even with
blanks), e.g.
    {setup} /S /CurrentUser
    {setup} /S /AllUsers /D=C:\\Program Files\\Cluewick
/S with neither installs for everyone, as earlier versions did: never a prompt, and code 740
unless it runs as an administrator. A later install goes where that way's last one went; under
/S a newer installed version is not replaced by an older one. To uninstall from a script, run
the QuietUninstallString of the registry key
    HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{product_code}
(for everyone) or
    HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{product_code}
(only for you), e.g.
    "C:\\Program Files\\Cluewick\\uninstall.exe" /S /AllUsers /REMOVESELF _?=C:\\Program Files\\Cluewick
It runs in place, so that its exit code is its own, removes only its own copy, and removes its
own file once it has ended. (Plain "uninstall.exe /S" hands its work to a copy of itself and
returns 0 at once.) Unelevated, the uninstaller for everyone asks for an administrator in the
same way. A busy file is tried again for about 10 seconds.

Exit codes (installer; "both": the uninstaller's too):
{exit_codes}

Licences: Cluewick itself is {copyright}, under the MIT licence
in licences/Cluewick.txt. licences/NOTICES.txt names, for every file shipped here, the notices
that apply to it; their full texts are in licences/. Portions of this software are copyright
(C) 2022 The FreeType Project (www.freetype.org). All rights reserved.

The Qt libraries (Qt6*.dll and the plugins) are Qt 6.4.2 under the GNU LGPL version 3, and
you may replace them with your own build. Their complete source is published beside this
package as
    {qt_archive}
Debian 12's qt6-base source package, version {qt_package} (its .dsc and tarballs), with the
script, CMake toolchain file and options that built these DLLs from it, and the record of
that build. The script and toolchain file are also in licences/qt-build/.
"""
UNSIGNED = """This package is not signed: Windows SmartScreen may say that it protected your PC
from an unrecognised app (More info, then Run anyway), and the installer's permission prompt
names an unknown publisher."""
SIGNED = "The program, its DLLs, the installer and the uninstaller are signed."
TIME_STAMPED = """Each signature is time-stamped (RFC 3161) by {server}, so it stays valid
after the certificate expires."""
NOT_TIME_STAMPED = """The signatures are not time-stamped: they are valid only while the
certificate is."""

QT_SOURCE_README = """The source of the Qt DLLs shipped with Cluewick {version} for Windows.

{dsc}, with the tarballs it names: Debian 12's qt6-base source package,
unpacked with "dpkg-source -x {dsc} tree".
qt-build/qt-windows.sh and qt-build/mingw-toolchain.cmake: the script and CMake toolchain file
that configured and built Qt for Windows from that tree (its options: qt_options in the
script), with Debian 12's g++-mingw-w64-x86-64-posix and Debian's Qt 6.4.2 as host tools.
qt-build/config.summary: Qt's configure summary of that build. qt-build/sources.txt: the files of
the tree that went into each DLL, written by qt-build/qt-record.py.
"""


def run(command, **options):
    subprocess.run(command, check=True, **options)


def source_date_epoch():
    if "SOURCE_DATE_EPOCH" not in os.environ:
        os.environ["SOURCE_DATE_EPOCH"] = subprocess.run(
            ["git", "-C", REPO, "log", "-1", "--format=%ct"], check=True, capture_output=True,
            text=True).stdout.strip()
    return int(os.environ["SOURCE_DATE_EPOCH"])


def signing():
    return bool(os.environ.get("CLUEWICK_SIGN_PFX") or os.environ.get("CLUEWICK_SIGN_PKCS11_KEY"))


def signature_text():
    if not signing():
        return UNSIGNED
    server = os.environ.get("CLUEWICK_SIGN_TIMESTAMP_URL")
    return SIGNED + "\n" + (TIME_STAMPED.format(server=server) if server else NOT_TIME_STAMPED)


def qt_dsc(qt_source):
    """The .dsc of the Debian source package the Qt tree was unpacked from, beside the tree."""
    debian = os.path.dirname(os.path.abspath(qt_source))
    [dsc] = [name for name in sorted(os.listdir(debian)) if name.endswith(".dsc")]
    return os.path.join(debian, dsc)


def qt_package_version(qt_source):
    """The version the archived .dsc names: the source the DLLs were built from."""
    with open(qt_dsc(qt_source), encoding="utf-8") as dsc:
        return re.search(r"^Version: (\S+)$", dsc.read(), re.MULTILINE).group(1)


def file_version(version):
    """The version as Windows' version resources hold it: four numbers."""
    numbers = version.split(".")
    return ".".join(numbers + ["0"] * (4 - len(numbers)))


def exit_codes_table():
    return "\n".join("    %4d  %s%s" % (code, meaning, " (both)" if uninstaller else "")
                     for code, _, meaning, uninstaller, _ in EXIT_CODES)


def notice_file(name):
    return "licences/" + name.replace(" ", "-") + ".txt"


def write_text(path, text, newline="\n"):
    with open(path, "w", encoding="utf-8", newline=newline) as out:
        out.write(text)


def copyright_paragraphs(path):
    """A machine-readable Debian copyright file as paragraphs of {field: value}."""
    with open(path, encoding="utf-8") as text:
        paragraphs = [part for part in re.split(r"\n[ \t]*\n", text.read()) if part.strip()]
    result = []
    for paragraph in paragraphs:
        fields, key = {}, None
        for line in paragraph.splitlines():
            if line[:1] in (" ", "\t") and key:
                fields[key] += "\n" + line
            else:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        result.append((paragraph, fields))
    return result


def nsis_notice():
    """What of Debian's NSIS the installer and its uninstaller hold (the stub and the plugins it
    runs, the LZMA decoder, the System plugin's call code): those paragraphs of its copyright
    file, then the texts of the licences they name."""
    paragraphs = copyright_paragraphs(NSIS_COPYRIGHT)
    parts = [(text, fields) for text, fields in paragraphs
             if "Files" in fields and set(fields["Files"].split()) & set(NSIS_PARTS)]
    named = {fields["License"].splitlines()[0].strip() for _, fields in parts}
    licences = [text for text, fields in paragraphs
                if "Files" not in fields and fields.get("License", "").splitlines()[:1]
                and fields["License"].splitlines()[0].strip() in named]
    if len(parts) != len(NSIS_PARTS) or len(licences) != len(named):
        sys.exit("%s no longer describes NSIS's parts as expected: %d of %d parts, %d of %d "
                 "licences" % (NSIS_COPYRIGHT, len(parts), len(NSIS_PARTS), len(licences), len(named)))
    nsis = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "nsis"], check=True,
                          capture_output=True, text=True).stdout
    heading = ("NSIS, Debian 12's nsis %s: the installer and its uninstaller hold its stub, the "
               "plugins they run and its LZMA decoder. From Debian's copyright file of nsis:"
               % nsis)
    return "\n\n".join([heading] + [text for text, _ in parts + [(t, None) for t in licences]]) + "\n"


class Notices:
    """The notices of the shipped files: {file: [notice name]} and {notice name: [texts]}, and
    the licences that Debian's copyright files name by their place on Debian (common)."""

    def __init__(self, qt, qt_source):
        record = os.path.join(qt, "cluewick-record", "sources.txt")
        if not os.path.exists(record):
            sys.exit("%s is missing: the Qt build's record, which the notices come from. Write it "
                     "from Qt's build folder with scripts/windows/qt-record.py, or build Qt again "
                     "(scripts/windows/qt-windows.sh after removing %s)" % (record, qt))
        self.qt = qt
        self.record = notices.read_record(record)
        self.tree = notices.QtTree(qt_source)
        self.needs, self.texts, self.common = {}, {}, set()
        for name, path in LOCAL_NOTICES.items():
            self.texts[name] = [self.local_text(path)]
        self.texts["Qt"] = [self.tree_text(path) for path in QT_LICENCES]
        self.texts["Qt entry point"] = [self.entry_point_text(), self.entry_point_licence()]

    def entry_point_text(self):
        """Who holds the entry point's copyright, as its source says, under the licence chosen."""
        with open(os.path.join(self.tree.root, ENTRY_POINT), encoding="utf-8") as source:
            copyright = re.findall(r"^// (Copyright .*)$", source.read(), re.MULTILINE)
        if not copyright:
            sys.exit("%s names no copyright" % ENTRY_POINT)
        return ("Qt's Windows entry point (%s of Qt 6.4.2), linked into cluewick.exe\n%s\n"
                "License: BSD-3-Clause\n" % (ENTRY_POINT, "\n".join(copyright)))

    def entry_point_licence(self):
        """The licence's text, without the template's own copyright line ("<year> <owner>"): the
        holder is named above it."""
        text = self.tree_text(ENTRY_POINT_LICENCE)
        placeholder = re.compile(r"^Copyright \(c\) <year> <owner>\.?\n\n?", re.MULTILINE)
        if not placeholder.search(text):
            sys.exit("%s no longer begins with the template's copyright line" % ENTRY_POINT_LICENCE)
        return placeholder.sub("", text, count=1)

    def add_installer(self, names):
        """The installer and its uninstaller (names), which hold what NSIS put into them."""
        self.texts["NSIS"] = [nsis_notice()]
        for name in names:
            self.needs[name] = ["Cluewick", "NSIS"]

    def tree_text(self, relative):
        with open(os.path.join(self.tree.root, relative), encoding="utf-8") as text:
            return text.read()

    def local_text(self, path):
        """The file, with each licence it names by its place on Debian pointed at its copy."""
        with open(path, encoding="utf-8", errors="replace") as text:
            content = text.read()
        for licence in sorted(set(COMMON_LICENCE.findall(content))):
            with open(COMMON_LICENCES + licence, encoding="utf-8") as text:
                self.texts[licence] = [text.read()]
            self.common.add(licence)
        return COMMON_LICENCE.sub(lambda m: notice_file(m.group(1)) + " (shipped here)", content)

    def add(self, shipped):
        """Decides the notices of one shipped file, by its path in the package."""
        name = os.path.basename(shipped)
        if name in NOT_QT:
            self.needs[shipped] = NOT_QT[name]
            return
        built = ("bin/" if "/" not in shipped else "plugins/") + shipped
        if built not in self.record:
            sys.exit("no notice is known for %s: it is neither Qt's nor listed in NOT_QT" % shipped)
        entries = notices.check_symbols(os.path.join(self.qt, built),
                                        self.tree.entries_for(self.record[built]))
        self.needs[shipped] = ["Qt"] + [entry["Id"] for _, entry in entries]
        for folder, entry in entries:
            self.texts[entry["Id"]] = notices.notice_text(self.tree, folder, entry)

    def write(self, folder):
        names = sorted({notice for needed in self.needs.values() for notice in needed}
                       | self.common)
        for name in names:
            write_text(os.path.join(folder, notice_file(name)),
                       ("\n" + "=" * 72 + "\n\n").join(self.texts[name]))
        lines = ["What each file of Cluewick for Windows is under, and where its notice is.", ""]
        lines += ["%s: %s" % (shipped, ", ".join(notice_file(n) for n in needed))
                  for shipped, needed in sorted(self.needs.items()) if needed]
        write_text(os.path.join(folder, "licences", "NOTICES.txt"), "\n".join(lines) + "\n")


def stage(options, folder, names):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy2(os.path.join(options.build, "cluewick.exe"), folder)
    run([STRIP, "--strip-unneeded", os.path.join(folder, "cluewick.exe")])
    deploy = [sys.executable, os.path.join(HERE, "deploy.py"), "--qt", options.qt, "--into",
              folder, "--strip"]
    for plugin in PLUGINS:
        deploy += ["--plugin", plugin]
    run(deploy + [os.path.join(folder, "cluewick.exe")])
    for name in (WORD_LIST, "qt.conf"):
        shutil.copy2(os.path.join(options.build, name), folder)
    programs = sorted(os.path.relpath(os.path.join(d, n), folder)
                      for d, _, names in os.walk(folder) for n in names)
    if signing():
        for program in programs:
            if program.endswith((".exe", ".dll")):
                run([SIGN, os.path.join(folder, program)])

    found = Notices(options.qt, options.qt_source)
    for shipped in programs:
        found.add(shipped)
    found.add_installer([names["setup"], "uninstall.exe"])
    os.makedirs(os.path.join(folder, "licences", "qt-build"))
    found.write(folder)
    for script in ["qt-windows.sh", "mingw-toolchain.cmake"]:
        shutil.copy2(os.path.join(HERE, script), os.path.join(folder, "licences", "qt-build"))
    write_text(os.path.join(folder, "README.txt"),
               README.format(version=options.version, qt_package=qt_package_version(options.qt_source),
                             qt_archive=names["qt_source"], signature=signature_text(),
                             setup=names["setup"], product_code=PRODUCT_CODE,
                             settings_key=SETTINGS_KEY, copyright=COPYRIGHT,
                             exit_codes=exit_codes_table()),
               newline="\r\n")


def package_files(folder):
    """Every file under folder, relative to it, in one fixed order."""
    files = []
    for directory, subfolders, names in os.walk(folder):
        subfolders.sort()
        files += [os.path.relpath(os.path.join(directory, name), folder) for name in sorted(names)]
    return files


def write_zip(folder, path):
    root = os.path.basename(folder)
    stamp = time.gmtime(max(source_date_epoch(), 315532800))[:6]  # a zip's times begin in 1980
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for relative in package_files(folder):
            entry = zipfile.ZipInfo(root + "/" + relative, date_time=stamp)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, relative), "rb") as data:
                archive.writestr(entry, data.read())


def write_installer(folder, version, icon, about_url, help_url, path):
    """The installer, with lists of exactly the files it installs, checks and its uninstaller
    removes."""
    install, uninstall, writable, subfolders = [], [], [], set()
    for directory, _, names in sorted(os.walk(folder)):
        relative = os.path.relpath(directory, folder)
        target = "$INSTDIR" if relative == "." else "$INSTDIR\\" + relative.replace("/", "\\")
        if names:
            install.append('SetOutPath "%s"' % target)
        for name in sorted(names):
            install.append('File "%s"' % os.path.join(directory, name))
            uninstall.append('Delete "%s\\%s"' % (target, name))
            writable.append('!insertmacro WRITABLE "%s"'
                            % os.path.normpath(os.path.join(relative, name)).replace("/", "\\"))
        if relative != ".":
            subfolders.add(target)
    # Deepest folders first, and only when empty.
    uninstall += ['RMDir "%s"' % sub for sub in sorted(subfolders, key=len, reverse=True)]
    lists = os.path.dirname(path)
    for name, lines in (("install", install), ("uninstall", uninstall), ("writable", writable)):
        write_text(os.path.join(lists, name + ".nsh"), "\n".join(lines) + "\n")
    size_kb = sum(os.path.getsize(os.path.join(folder, f)) for f in package_files(folder)) // 1024
    command = ["makensis", "-V2", "-DVERSION=" + version, "-DFILE_VERSION=" + file_version(version),
               "-DOUTFILE=" + path, "-DICON=" + icon, "-DABOUT_URL=" + about_url,
               "-DHELP_URL=" + help_url, "-DSIZE_KB=%d" % size_kb,
               "-DLICENCE=" + os.path.join(REPO, "LICENSE"),
               "-DINSTALL_LIST=" + os.path.join(lists, "install.nsh"),
               "-DUNINSTALL_LIST=" + os.path.join(lists, "uninstall.nsh"),
               "-DWRITABLE_LIST=" + os.path.join(lists, "writable.nsh")]
    command += ["-D%s=%d" % (name, code) for code, name, _, _, _ in EXIT_CODES if name]
    if signing():
        command.append("-DSIGN=" + SIGN)
    run(command + [INSTALLER])


def write_qt_source(options, path):
    """The Debian source package Qt was built from, with how it was built, as one tar.xz whose
    bytes depend only on its contents: sorted, one time, root's ownership, single-threaded xz."""
    dsc_path = qt_dsc(options.qt_source)
    debian, dsc = os.path.split(dsc_path)
    with open(dsc_path, encoding="utf-8") as text:
        listed = re.search(r"^Files:\n((?: .*\n)+)", text.read(), re.MULTILINE).group(1)
    members = {name: os.path.join(debian, name) for name in
               [dsc] + [line.split()[2] for line in listed.splitlines()]}
    for script in QT_BUILD_FILES:
        members["qt-build/" + script] = os.path.join(HERE, script)
    for name in ("config.summary", "sources.txt"):
        members["qt-build/" + name] = os.path.join(options.qt, "cluewick-record", name)
    readme = QT_SOURCE_README.format(version=options.version, dsc=dsc).encode()
    root = os.path.basename(path)[:-len(".tar.xz")]
    with lzma.open(path, "wb", preset=1) as compressed, \
            tarfile.open(fileobj=compressed, mode="w", format=tarfile.GNU_FORMAT) as archive:
        entries = [("README.txt", None)] + sorted(members.items())
        for name, source in entries:
            info = tarfile.TarInfo(root + "/" + name)
            info.mtime, info.mode, info.uid, info.gid = source_date_epoch(), 0o644, 0, 0
            info.uname = info.gname = "root"
            if source is None:
                info.size = len(readme)
                archive.addfile(info, io.BytesIO(readme))
            else:
                info.size = os.path.getsize(source)
                with open(source, "rb") as data:
                    archive.addfile(info, data)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write_buildinfo(options, path):
    """What made the published bytes, itself the same from build to build: no dates, hosts or
    paths."""
    commit = subprocess.run(["git", "-C", REPO, "rev-parse", "HEAD"], check=True,
                            capture_output=True, text=True).stdout.strip()
    qt_epoch = subprocess.run(["dpkg-parsechangelog", "-l",
                               os.path.join(options.qt_source, "debian", "changelog"), "-STimestamp"],
                              check=True, capture_output=True, text=True).stdout.strip()
    packages = BUILD_PACKAGES + running_packages() + (["osslsigncode"] if signing() else [])
    versions = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\\n", *packages],
                              check=True, capture_output=True, text=True).stdout
    with open(os.path.join(options.qt, "cluewick-stamp"), encoding="utf-8") as stamp:
        qt_stamp = stamp.read()
    lines = ["Cluewick %s for Windows: what built these packages" % options.version, "",
             "commit %s" % commit,
             "SOURCE_DATE_EPOCH %d (the packages: the commit's time)" % source_date_epoch(),
             "Qt SOURCE_DATE_EPOCH %s (the Qt DLLs: from the changelog of the Qt source)" % qt_epoch,
             "Qt source qt6-base %s (%s)" % (qt_package_version(options.qt_source),
                                             os.path.basename(qt_dsc(options.qt_source))),
             "", "Qt build (scripts/windows/qt-windows.sh):"]
    lines += ["    " + line for line in qt_stamp.splitlines()]
    lines += ["", "Debian packages:"] + ["    " + line for line in sorted(versions.splitlines())]
    write_text(path, "\n".join(lines) + "\n")


def running_packages():
    """The Debian packages of this interpreter and of the compression libraries it has loaded."""
    # zipfile (zlib) and lzma, imported above, have their libraries mapped.
    with open("/proc/self/maps", encoding="utf-8") as maps:
        mapped = {line.split()[-1] for line in maps
                  if any(name in line.split()[-1] for name in RUNNING_LIBRARIES)}
    paths = [os.path.realpath(sys.executable)] + sorted(mapped)
    found = []
    for path in paths:
        # Debian's merged /usr: dpkg knows a library by its place under /lib.
        for known in (path, re.sub(r"^/usr(/lib)", r"\1", path)):
            result = subprocess.run(["dpkg-query", "-S", known], capture_output=True, text=True)
            if result.returncode == 0:
                found.append(result.stdout.split(":", 1)[0])
                break
        else:
            sys.exit("%s is not from a Debian package: run the packaging with Debian's python3" % path)
    if len(found) != 1 + len(RUNNING_LIBRARIES):
        sys.exit("found the packages %s, not the interpreter and one of each of %s"
                 % (found, RUNNING_LIBRARIES))
    return found


def release_date():
    return time.strftime("%Y-%m-%d", time.gmtime(source_date_epoch()))


def winget_folder(version):
    """Where winget's public repository keeps a version's manifests: by the identifier's
    first letter, then each of its parts."""
    publisher, name = PACKAGE_IDENTIFIER.split(".", 1)
    return "/".join(["manifests", "winget", publisher[0].lower(), publisher, name, version])


def write_manifests(options, out, names):
    """winget's three manifests for the installer, and Scoop's for the zip, as published at
    the download address; their paths, relative to out."""
    # Only what this build writes is published: no manifest of an earlier one stays.
    shutil.rmtree(os.path.join(out, "manifests"), ignore_errors=True)
    common = {"PackageIdentifier": PACKAGE_IDENTIFIER, "PackageVersion": options.version}
    setup = {"Architecture": "x64", "InstallerUrl": options.download_url + names["setup"],
             "InstallerSha256": sha256(os.path.join(out, names["setup"])).upper()}
    codes = []
    for code, _, _, _, response in EXIT_CODES:
        if response:
            codes.append({"InstallerReturnCode": code, "ReturnResponse": response})
            if response == "custom":
                codes[-1]["ReturnResponseUrl"] = options.help_url + "#exit-codes"
    winget = {
        "": dict(common, DefaultLocale="en-US", ManifestType="version"),
        ".locale.en-US": dict(
            common, PackageLocale="en-US", Publisher="Cluewick", PublisherUrl=options.about_url,
            PublisherSupportUrl=options.help_url, PackageName=PRODUCT, PackageUrl=options.about_url,
            License="MIT", LicenseUrl=options.help_url + "#licence", Copyright=COPYRIGHT,
            ShortDescription=SHORT_DESCRIPTION, Description=DESCRIPTION, Tags=TAGS,
            ManifestType="defaultLocale"),
        ".installer": dict(
            common, MinimumOSVersion=OLDEST_WINDOWS, InstallerType="nullsoft",
            InstallModes=["interactive", "silent", "silentWithProgress"],
            InstallerSwitches={"Silent": "/S", "SilentWithProgress": "/S",
                               "InstallLocation": "/D=<INSTALLPATH>"},
            UpgradeBehavior="install", ProductCode=PRODUCT_CODE, ReleaseDate=release_date(),
            ExpectedReturnCodes=codes,
            # One file for both: winget puts the mode's switch before /D=, which must be last.
            Installers=[dict(setup, Scope="user", InstallerSwitches={"Custom": "/CurrentUser"}),
                        dict(setup, Scope="machine", ElevationRequirement="elevatesSelf",
                             InstallerSwitches={"Custom": "/AllUsers"})],
            ManifestType="installer"),
    }
    folder = winget_folder(options.version)
    os.makedirs(os.path.join(out, folder), exist_ok=True)
    written = []
    for kind, fields in winget.items():
        fields["ManifestVersion"] = "1.6.0"
        written.append("%s/%s%s.yaml" % (folder, PACKAGE_IDENTIFIER, kind))
        write_text(os.path.join(out, written[-1]),
                   yaml.safe_dump(fields, sort_keys=False, allow_unicode=True, width=100))
    scoop = {
        "version": options.version, "description": SHORT_DESCRIPTION,
        "homepage": options.about_url, "license": "MIT",
        "notes": "Your details and settings stay in the registry, under %s, after an "
                 "uninstall; remove that key to remove them." % SETTINGS_KEY,
        # Only 64-bit Windows gets this build.
        "architecture": {"64bit": {"url": options.download_url + names["zip"],
                                   "hash": sha256(os.path.join(out, names["zip"])),
                                   "extract_dir": names["zip"][:-len(".zip")]}},
        # A window program: a Start-menu shortcut, and no console shim on PATH.
        "shortcuts": [["cluewick.exe", "Cluewick"]],
    }
    os.makedirs(os.path.join(out, "manifests", "scoop"), exist_ok=True)
    written.append("manifests/scoop/cluewick.json")
    write_text(os.path.join(out, written[-1]), json.dumps(scoop, indent=4) + "\n")
    return written


def write_checksums(folder, names):
    write_text(os.path.join(folder, "SHA256SUMS"),
               "".join("%s  %s\n" % (sha256(os.path.join(folder, name)), name) for name in names))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("build", "qt", "qt-source", "version", "icon", "about-url", "help-url",
                 "download-url"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--out")
    options = parser.parse_args()
    out = options.out or options.build
    source_date_epoch()

    base = "cluewick-%s-windows-x64" % options.version
    names = {"zip": base + ".zip", "setup": base + "-setup.exe",
             "qt_source": "cluewick-%s-qt-source.tar.xz" % options.version,
             "buildinfo": "cluewick-%s-buildinfo.txt" % options.version}
    folder = os.path.join(out, "package", base)
    stage(options, folder, names)
    write_zip(folder, os.path.join(out, names["zip"]))
    write_installer(folder, options.version, options.icon, options.about_url, options.help_url,
                    os.path.join(out, names["setup"]))
    write_qt_source(options, os.path.join(out, names["qt_source"]))
    write_buildinfo(options, os.path.join(out, names["buildinfo"]))
    manifests = write_manifests(options, out, names)
    write_checksums(out, [names[key] for key in ("zip", "setup", "qt_source", "buildinfo")] + manifests)


if __name__ == "__main__":
    main()
