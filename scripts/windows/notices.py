# SPDX-License-Identifier: MIT
"""The notices of every file the Windows packages ship, written into their licences/ folder and
indexed in licences/NOTICES.txt: Qt's DLLs from Qt's attribution files (attribution.py), the
installer's from Debian's NSIS, the rest from the repository and from Debian's copyright files,
with every licence text those name by its place on a Debian system."""

import os
import re
import subprocess
import sys

import attribution
import facts
from files import write_text

COMMON_LICENCES = "/usr/share/common-licenses/"
COMMON_LICENCE = re.compile(re.escape(COMMON_LICENCES) + r"([A-Za-z0-9+-]+(?:\.[0-9]+)?)")
# Qt's Windows entry point (WinMain calling main), linked statically into the program.
ENTRY_POINT = "src/entrypoint/qtentrypoint_win.cpp"
ENTRY_POINT_LICENCE = "LICENSES/BSD-3-Clause.txt"
NSIS_COPYRIGHT = "/usr/share/doc/nsis/copyright"
# What of Debian's NSIS goes into the installer and its uninstaller: the stub and the plugins
# (Files: *), the LZMA decoder, and the System plugin's call code.
NSIS_PARTS = ["*", "Source/7zip/*", "Contrib/System/Source/Call.S"]
QT_LICENCES = ["LICENSES/LGPL-3.0-only.txt", "LICENSES/GPL-3.0-only.txt"]


def debian_package(path):
    """The Debian package that installed a file."""
    result = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("%s is not a file of a Debian package, whose copyright file would be its notice" % path)
    return result.stdout.split(":", 1)[0]


def local_notices(project):
    """The notices of what is not Qt's, each from a file of the repository or of this machine.
    Debian's copyright files name the licences' texts by their place on a Debian system: those
    texts are shipped too (see Notices.local_text)."""
    return {
        "Cluewick": os.path.join(facts.REPO, "LICENSE"),
        "GCC runtime": "/usr/share/doc/gcc-mingw-w64-base/copyright",
        "mingw-w64 and winpthreads": "/usr/share/doc/mingw-w64-common/copyright",
        "Word list": "/usr/share/doc/%s/copyright" % debian_package(project.word_list_source),
    }


def not_qt(project):
    """The notices of each shipped file that is not Qt's, by its name."""
    return {
        "cluewick.exe": ["Cluewick", "Qt entry point", "GCC runtime", "mingw-w64 and winpthreads"],
        "libstdc++-6.dll": ["GCC runtime"],
        "libgcc_s_seh-1.dll": ["GCC runtime"],
        "libwinpthread-1.dll": ["mingw-w64 and winpthreads"],
        project.word_list: ["Word list"],
        "qt.conf": [],
    }


def notice_file(name):
    return "licences/" + name.replace(" ", "-") + ".txt"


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

    def __init__(self, project, qt, qt_source):
        record = os.path.join(qt, "cluewick-record", "sources.txt")
        if not os.path.exists(record):
            sys.exit("%s is missing: the Qt build's record, which the notices come from. Write it "
                     "from Qt's build folder with scripts/windows/qt-record.py, or build Qt again "
                     "(scripts/windows/qt-windows.sh after removing %s)" % (record, qt))
        self.qt = qt
        self.record = attribution.read_record(record)
        self.tree = attribution.QtTree(qt_source)
        self.not_qt = not_qt(project)
        self.needs, self.texts, self.common = {}, {}, set()
        for name, path in local_notices(project).items():
            self.texts[name] = [self.local_text(path)]
        self.texts["Qt"] = [self.tree_text(path) for path in QT_LICENCES]
        self.texts["Qt entry point"] = [self.entry_point_text(), self.entry_point_licence()]

    def entry_point_text(self):
        """Who holds the entry point's copyright, as its source says, under the licence chosen."""
        with open(os.path.join(self.tree.root, ENTRY_POINT), encoding="utf-8") as source:
            holders = re.findall(r"^// (Copyright .*)$", source.read(), re.MULTILINE)
        if not holders:
            sys.exit("%s names no copyright" % ENTRY_POINT)
        return ("Qt's Windows entry point (%s of Qt 6.4.2), linked into cluewick.exe\n%s\n"
                "License: BSD-3-Clause\n" % (ENTRY_POINT, "\n".join(holders)))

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
        if name in self.not_qt:
            self.needs[shipped] = self.not_qt[name]
            return
        built = ("bin/" if "/" not in shipped else "plugins/") + shipped
        if built not in self.record:
            sys.exit("no notice is known for %s: it is neither Qt's nor listed in not_qt" % shipped)
        entries = attribution.check_symbols(os.path.join(self.qt, built),
                                            self.tree.entries_for(self.record[built]))
        self.needs[shipped] = ["Qt"] + [entry["Id"] for _, entry in entries]
        for folder, entry in entries:
            self.texts[entry["Id"]] = attribution.notice_text(self.tree, folder, entry)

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
