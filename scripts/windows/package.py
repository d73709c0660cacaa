#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Makes the Windows packages of Cluewick from a Windows build tree: a portable zip and an
installer, both holding exactly the same files.

    package.py --build build-windows --qt QT_PREFIX --qt-source QT_SOURCE_TREE --version 1.0
               --icon cluewick.ico

Writes build-windows/cluewick-VERSION-windows-x64.zip and
build-windows/cluewick-VERSION-windows-x64-setup.exe. What they hold: cluewick.exe; the DLLs it
needs, found from the import tables; the Qt plugins it loads; the word list; README.txt; and
licences/, with the notice of every DLL and of the word list, and the script and options that
built Qt, as the LGPL asks.
"""

import argparse
import os
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
STRIP = "x86_64-w64-mingw32-strip"
PLUGINS = ["platforms/qwindows.dll", "styles/qwindowsvistastyle.dll"]
WORD_LIST = "british-english"

# Each notice: the files it is made of, from the Qt source tree (qt:) or from this machine.
QT_LICENCES = ["qt:LICENSES/LGPL-3.0-only.txt", "qt:LICENSES/GPL-3.0-only.txt"]
NOTICES = {
    "Qt": QT_LICENCES,
    "zlib": ["qt:src/3rdparty/zlib/LICENSE"],
    "PCRE2": ["qt:src/3rdparty/pcre2/LICENCE", "qt:src/3rdparty/pcre2/LICENCE-SLJIT"],
    "double-conversion": ["qt:src/3rdparty/double-conversion/LICENSE"],
    "TinyCBOR": ["qt:src/3rdparty/tinycbor/LICENSE"],
    "Easing Equations": ["qt:src/3rdparty/easing/LICENSE"],
    "SHA-3": ["qt:src/3rdparty/sha3/BRG_ENDIAN_LICENSE", "qt:src/3rdparty/sha3/CC0_LICENSE"],
    "BLAKE2": ["qt:src/3rdparty/blake2/COPYING"],
    "SHA-384 and SHA-512": ["qt:src/3rdparty/rfc6234/LICENSE"],
    "libpng": ["qt:src/3rdparty/libpng/LICENSE"],
    "libjpeg": ["qt:src/3rdparty/libjpeg/LICENSE", "qt:src/3rdparty/libjpeg/ijg-license.txt",
                "qt:src/3rdparty/libjpeg/zlib-license.txt"],
    "HarfBuzz": ["qt:src/3rdparty/harfbuzz-ng/COPYING"],
    "FreeType": ["qt:src/3rdparty/freetype/docs/FTL.TXT"],
    "md4c": ["qt:src/3rdparty/md4c/LICENSE.md"],
    "sRGB colour profile": ["qt:src/3rdparty/icc/LICENSE.txt"],
    "GCC runtime": ["/usr/share/doc/gcc-mingw-w64-base/copyright"],
    "mingw-w64 and winpthreads": ["/usr/share/doc/mingw-w64-common/copyright"],
    "Word list": ["/usr/share/doc/wbritish/copyright"],
}
# Which notices each shipped file needs. Qt's MD4, MD5 and SHA-1 code is in the public domain.
NEEDS = {
    "cluewick.exe": ["mingw-w64 and winpthreads"],
    "Qt6Core.dll": ["Qt", "zlib", "PCRE2", "double-conversion", "TinyCBOR", "Easing Equations",
                    "SHA-3", "BLAKE2", "SHA-384 and SHA-512"],
    "Qt6Gui.dll": ["Qt", "libpng", "libjpeg", "HarfBuzz", "FreeType", "md4c",
                   "sRGB colour profile"],
    "Qt6Widgets.dll": ["Qt"],
    "qwindows.dll": ["Qt"],
    "qwindowsvistastyle.dll": ["Qt"],
    "libstdc++-6.dll": ["GCC runtime"],
    "libgcc_s_seh-1.dll": ["GCC runtime"],
    "libwinpthread-1.dll": ["mingw-w64 and winpthreads"],
    WORD_LIST: ["Word list"],
    "qt.conf": [],
}

README = """Cluewick - Viewer Puzzle Solver {version}, for 64-bit Windows 10 and later

Start cluewick.exe. Type the puzzle's letters and press Return to look the word up; fill in your
details and press Enter to enter the competition. Your details and the two run settings are
kept in the registry, under HKEY_CURRENT_USER\\Software\\Cluewick\\cluewick.

Offline answers come from the word list british-english beside the program (one word a line,
UTF-8). Another list can be named in the registry: key Word Finder, value Word List.

Licences: Cluewick itself is under the MIT licence. licences/NOTICES.txt names, for every file
shipped here, the notices that apply to it; the texts are in licences/. Portions of this
software are copyright (C) 2022 The FreeType Project (www.freetype.org). All rights reserved.

The Qt libraries (Qt6*.dll and the plugins) are Qt 6.4.2 under the GNU LGPL version 3, and
you may replace them with your own build. They were built from the source of Debian 12's
qt6-base package, version {qt_package}, which "apt-get source qt6-base={qt_package}" fetches
on Debian, with the script and CMake toolchain file in licences/qt-build/ (options: see the
script's qt_options).
"""


def run(command, **options):
    subprocess.run(command, check=True, **options)


def notice_text(name, qt_source):
    parts = []
    for source in NOTICES[name]:
        path = os.path.join(qt_source, source[3:]) if source.startswith("qt:") else source
        with open(path, encoding="utf-8", errors="replace") as notice:
            parts.append(notice.read())
    return ("\n" + "=" * 72 + "\n\n").join(parts)


def notice_file(name):
    return "licences/" + name.replace(" ", "-") + ".txt"


def qt_package_version():
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", "qt6-base-dev"], check=True,
                          capture_output=True, text=True).stdout


def stage(build, qt, qt_source, version, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy2(os.path.join(build, "cluewick.exe"), folder)
    run([STRIP, "--strip-unneeded", os.path.join(folder, "cluewick.exe")])
    deploy = [sys.executable, os.path.join(HERE, "deploy.py"), "--qt", qt, "--into", folder,
              "--strip"]
    for plugin in PLUGINS:
        deploy += ["--plugin", plugin]
    run(deploy + [os.path.join(folder, "cluewick.exe")])
    for name in (WORD_LIST, "qt.conf"):
        shutil.copy2(os.path.join(build, name), folder)

    shipped = sorted(name for _, _, names in os.walk(folder) for name in names)
    missing = [name for name in shipped if name not in NEEDS]
    if missing:
        sys.exit("no notice is known for %s: add it to NEEDS" % ", ".join(missing))
    os.makedirs(os.path.join(folder, "licences", "qt-build"))
    for name in sorted({notice for file in shipped for notice in NEEDS[file]}):
        with open(os.path.join(folder, notice_file(name)), "w", encoding="utf-8") as out:
            out.write(notice_text(name, qt_source))
    with open(os.path.join(folder, "licences", "NOTICES.txt"), "w", encoding="utf-8") as out:
        out.write("What each file of Cluewick for Windows is under, and where its notice is.\n\n")
        for file in shipped:
            if NEEDS[file]:
                out.write("%s: %s\n" % (file, ", ".join(notice_file(n) for n in NEEDS[file])))
    for script in ["qt-windows.sh", "mingw-toolchain.cmake"]:
        shutil.copy2(os.path.join(HERE, script), os.path.join(folder, "licences", "qt-build"))
    with open(os.path.join(folder, "README.txt"), "w", encoding="utf-8", newline="\r\n") as out:
        out.write(README.format(version=version, qt_package=qt_package_version()))


def write_zip(folder, path):
    root = os.path.basename(folder)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for directory, subfolders, names in os.walk(folder):
            subfolders.sort()
            for name in sorted(names):
                full = os.path.join(directory, name)
                archive.write(full, os.path.join(root, os.path.relpath(full, folder)))


def write_installer(folder, version, icon, path):
    """The installer, with lists of exactly the files it installs and its uninstaller removes."""
    install, uninstall, subfolders = [], [], set()
    for directory, _, names in os.walk(folder):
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
    with open(os.path.join(lists, "install.nsh"), "w", encoding="utf-8") as out:
        out.write("\n".join(install) + "\n")
    with open(os.path.join(lists, "uninstall.nsh"), "w", encoding="utf-8") as out:
        out.write("\n".join(uninstall) + "\n")
    run(["makensis", "-V2", "-DVERSION=" + version, "-DOUTFILE=" + path, "-DICON=" + icon,
         "-DINSTALL_LIST=" + os.path.join(lists, "install.nsh"),
         "-DUNINSTALL_LIST=" + os.path.join(lists, "uninstall.nsh"),
         os.path.join(REPO, "data", "windows", "installer.nsi")])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--qt", required=True)
    parser.add_argument("--qt-source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--icon", required=True)
    options = parser.parse_args()

    name = "cluewick-%s-windows-x64" % options.version
    folder = os.path.join(options.build, "package", name)
    stage(options.build, options.qt, options.qt_source, options.version, folder)
    write_zip(folder, os.path.join(options.build, name + ".zip"))
    write_installer(folder, options.version, options.icon,
                    os.path.join(options.build, name + "-setup.exe"))


if __name__ == "__main__":
    main()
