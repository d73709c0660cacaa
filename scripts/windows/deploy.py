#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Gathers what Windows programs need beside them: the DLLs their import tables name, found
recursively, and Qt plugins, which no import table names.

    deploy.py --qt PREFIX --into FOLDER [--plugin platforms/qwindows.dll ...] [--strip]
              PROGRAM.exe...

DLLs are looked for in Qt's bin folder and in the mingw-w64 runtime's folders. A DLL found in
none of them must be one that every Windows 10 version 1809 or later has, as listed in
data/windows/windows-dlls.txt; any other is an error, so a missing DLL shows here rather than
on a viewer's machine. (Wine's own folder is no such list: it holds DLLs, such as the Visual C++
runtime, that a clean Windows lacks.) With --strip the
copies lose their symbols, which are most of their size.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

TRIPLET = "x86_64-w64-mingw32"
WINDOWS_DLLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                            "windows", "windows-dlls.txt")


def runtime_folders():
    """The folders of the compiler's runtime DLLs (libstdc++, libgcc, winpthreads)."""
    compiler = TRIPLET + "-g++-posix"
    libstdcxx = subprocess.run([compiler, "-print-file-name=libstdc++-6.dll"], check=True,
                               capture_output=True, text=True).stdout.strip()
    return [os.path.dirname(libstdcxx), "/usr/%s/lib" % TRIPLET]


def imported_dlls(binary):
    dump = subprocess.run([TRIPLET + "-objdump", "-p", binary], check=True, capture_output=True,
                          text=True).stdout
    return re.findall(r"^\s*DLL Name: (\S+)", dump, re.MULTILINE)


def windows_dlls():
    with open(WINDOWS_DLLS, encoding="utf-8") as listing:
        return {line.strip().lower() for line in listing
                if line.strip() and not line.startswith("#")}


def find_dll(name, folders):
    for folder in folders:
        for candidate in glob.glob(os.path.join(glob.escape(folder), "*")):
            if os.path.basename(candidate).lower() == name.lower():
                return candidate
    return None


def gather(binaries, folders):
    """Every DLL the binaries need, transitively, that does not come with Windows."""
    system = windows_dlls()
    needed = {}
    pending = list(binaries)
    while pending:
        binary = pending.pop()
        for name in imported_dlls(binary):
            # Windows' own first: a DLL of that name elsewhere (Wine's, say) is never shipped.
            if name.lower() in needed or name.lower() in system:
                continue
            found = find_dll(name, folders)
            if not found:
                sys.exit("%s needs %s, which is neither deployed nor part of Windows"
                         % (binary, name))
            needed[name.lower()] = found
            pending.append(found)
    return sorted(needed.values())


def copy(source, target, strip):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if (os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(source)):
        return
    shutil.copy2(source, target)
    if strip:
        subprocess.run([TRIPLET + "-strip", "--strip-unneeded", target], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qt", required=True)
    parser.add_argument("--into", required=True)
    parser.add_argument("--plugin", action="append", default=[])
    parser.add_argument("--strip", action="store_true")
    parser.add_argument("programs", nargs="+")
    options = parser.parse_args()

    plugins = [os.path.join(options.qt, "plugins", plugin) for plugin in options.plugin]
    for plugin in plugins:
        if not os.path.exists(plugin):
            sys.exit("no Qt plugin %s" % plugin)
    folders = [os.path.join(options.qt, "bin")] + runtime_folders()
    for dll in gather(options.programs + plugins, folders):
        copy(dll, os.path.join(options.into, os.path.basename(dll)), options.strip)
    for relative, plugin in zip(options.plugin, plugins):
        copy(plugin, os.path.join(options.into, relative), options.strip)


if __name__ == "__main__":
    main()
