#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Makes the Windows packages of Cluewick from a Windows build tree: a portable zip and an
installer holding exactly the same files, the source of the Qt they ship, and their checksums.

    package.py --build build-windows --qt QT_PREFIX --qt-source QT_SOURCE_TREE --version 1.0
               --icon cluewick.ico --home-page URL [--out FOLDER]

Writes into the build folder (or FOLDER) cluewick-VERSION-windows-x64.zip,
cluewick-VERSION-windows-x64-setup.exe, cluewick-VERSION-qt-source.tar.xz and, last,
SHA256SUMS. The packages hold cluewick.exe; the DLLs it needs, found from the import tables;
the Qt plugins it loads; the word list; README.txt; and licences/: every shipped file's
notices in full (Qt's from its qt_attribution.json files, decided from the Qt build's record
in QT_PREFIX/cluewick-record), indexed in NOTICES.txt, and the script and options that built
Qt.

Every time stamp comes from SOURCE_DATE_EPOCH (the commit's time when unset), so that the same
commit and the same Qt build give the same bytes. With CLUEWICK_SIGN_PFX naming a PKCS#12
certificate (its password in the file CLUEWICK_SIGN_PASSWORD_FILE), cluewick.exe, the DLLs,
the uninstaller and the installer are signed (scripts/windows/sign.sh).
"""

import argparse
import hashlib
import io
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

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
STRIP = "x86_64-w64-mingw32-strip"
SIGN = os.path.join(HERE, "sign.sh")
PLUGINS = ["platforms/qwindows.dll", "styles/qwindowsvistastyle.dll"]
WORD_LIST = "british-english"
PRODUCT = "Cluewick - Viewer Puzzle Solver"
QT_BUILD_FILES = ["qt-windows.sh", "mingw-toolchain.cmake", "qt-record.py"]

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
NOT_QT = {
    "cluewick.exe": ["Cluewick", "GCC runtime", "mingw-w64 and winpthreads"],
    "libstdc++-6.dll": ["GCC runtime"],
    "libgcc_s_seh-1.dll": ["GCC runtime"],
    "libwinpthread-1.dll": ["mingw-w64 and winpthreads"],
    WORD_LIST: ["Word list"],
    "qt.conf": [],
}
QT_LICENCES = ["LICENSES/LGPL-3.0-only.txt", "LICENSES/GPL-3.0-only.txt"]

README = """Cluewick - Viewer Puzzle Solver {version}, for 64-bit Windows 10 version 1809 or later

Start cluewick.exe. Type the puzzle's letters and press Return to look the word up; fill in your
details and press Enter to enter the competition. Your details and the two run settings are
kept in the registry, under HKEY_CURRENT_USER\\Software\\Cluewick\\cluewick.

Offline answers come from the word list british-english beside the program (one word a line,
UTF-8). Another list can be named in the registry: key Word Finder, value Word List.

{signature}

Licences: Cluewick itself is Copyright (c) 2026 The Cluewick developers, under the MIT licence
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
    return bool(os.environ.get("CLUEWICK_SIGN_PFX"))


def qt_package_version():
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", "qt6-base-dev"], check=True,
                          capture_output=True, text=True).stdout


def notice_file(name):
    return "licences/" + name.replace(" ", "-") + ".txt"


def write_text(path, text, newline="\n"):
    with open(path, "w", encoding="utf-8", newline=newline) as out:
        out.write(text)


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


def stage(options, folder, qt_archive):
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
    os.makedirs(os.path.join(folder, "licences", "qt-build"))
    found.write(folder)
    for script in ["qt-windows.sh", "mingw-toolchain.cmake"]:
        shutil.copy2(os.path.join(HERE, script), os.path.join(folder, "licences", "qt-build"))
    write_text(os.path.join(folder, "README.txt"),
               README.format(version=options.version, qt_package=qt_package_version(),
                             qt_archive=qt_archive, signature=SIGNED if signing() else UNSIGNED),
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


def write_installer(folder, version, icon, home_page, path):
    """The installer, with lists of exactly the files it installs and its uninstaller removes."""
    install, uninstall, subfolders = [], [], set()
    for directory, _, names in sorted(os.walk(folder)):
        relative = os.path.relpath(directory, folder)
        target = "$INSTDIR" if relative == "." else "$INSTDIR\\" + relative.replace("/", "\\")
        if names:
            install.append('SetOutPath "%s"' % target)
        for name in sorted(names):
            install.append('File "%s"' % os.path.join(directory, name))
            uninstall.append('Delete "%s\\%s"' % (target, name))
        if relative != ".":
            subfolders.add(target)
    # Deepest folders first, and only when empty.
    uninstall += ['RMDir "%s"' % sub for sub in sorted(subfolders, key=len, reverse=True)]
    lists = os.path.dirname(path)
    write_text(os.path.join(lists, "install.nsh"), "\n".join(install) + "\n")
    write_text(os.path.join(lists, "uninstall.nsh"), "\n".join(uninstall) + "\n")
    size_kb = sum(os.path.getsize(os.path.join(folder, f)) for f in package_files(folder)) // 1024
    command = ["makensis", "-V2", "-DVERSION=" + version, "-DOUTFILE=" + path, "-DICON=" + icon,
               "-DHOME_PAGE=" + home_page, "-DSIZE_KB=%d" % size_kb,
               "-DLICENCE=" + os.path.join(REPO, "LICENSE"),
               "-DINSTALL_LIST=" + os.path.join(lists, "install.nsh"),
               "-DUNINSTALL_LIST=" + os.path.join(lists, "uninstall.nsh")]
    if signing():
        command.append("-DSIGN=" + SIGN)
    run(command + [os.path.join(REPO, "data", "windows", "installer.nsi")])


def write_qt_source(options, path):
    """The Debian source package Qt was built from, with how it was built, as one tar.xz whose
    bytes depend only on its contents: sorted, one time, root's ownership, single-threaded xz."""
    debian = os.path.dirname(os.path.abspath(options.qt_source))
    [dsc] = [name for name in sorted(os.listdir(debian)) if name.endswith(".dsc")]
    with open(os.path.join(debian, dsc), encoding="utf-8") as text:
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


def write_checksums(folder, names):
    lines = []
    for name in names:
        digest = hashlib.sha256()
        with open(os.path.join(folder, name), "rb") as data:
            for block in iter(lambda: data.read(1 << 20), b""):
                digest.update(block)
        lines.append("%s  %s\n" % (digest.hexdigest(), name))
    write_text(os.path.join(folder, "SHA256SUMS"), "".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("build", "qt", "qt-source", "version", "icon", "home-page"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--out")
    options = parser.parse_args()
    out = options.out or options.build
    source_date_epoch()

    name = "cluewick-%s-windows-x64" % options.version
    published = [name + ".zip", name + "-setup.exe", "cluewick-%s-qt-source.tar.xz" % options.version]
    folder = os.path.join(out, "package", name)
    stage(options, folder, published[2])
    write_zip(folder, os.path.join(out, published[0]))
    write_installer(folder, options.version, options.icon, options.home_page,
                    os.path.join(out, published[1]))
    write_qt_source(options, os.path.join(out, published[2]))
    write_checksums(out, published)


if __name__ == "__main__":
    main()
