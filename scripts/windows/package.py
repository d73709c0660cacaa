#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Makes the Windows packages of Cluewick from a Windows build tree: a portable zip and an
installer holding exactly the same files, the source of the Qt they ship, and their checksums.

    package.py --build build-windows --qt QT_PREFIX --qt-source QT_SOURCE_TREE
               --facts build-windows/data/windows/facts.json --icon cluewick.ico [--out FOLDER]

Writes into the build folder (or FOLDER) cluewick-VERSION-windows-x64.zip,
cluewick-VERSION-windows-x64-setup.exe (installer.py), cluewick-VERSION-qt-source.tar.xz
(qtsource.py), cluewick-VERSION-buildinfo.txt (buildinfo.py: the commit, the time stamps and the
Debian packages that made the bytes), the winget and Scoop manifests (manifests.py), for the
files as published at the download address, and, last, SHA256SUMS. The packages hold
cluewick.exe; the DLLs it needs, found from the import tables; the Qt plugins it loads; the word
list; README.txt (with the installer's exit codes); and licences/: every shipped file's notices
in full (notices.py), and the script and options that built Qt. What they say of the project
(its version, name, copyright, addresses) comes from the facts file the build writes (facts.py).

Every time stamp comes from SOURCE_DATE_EPOCH (the commit's time when unset), so that the same
commit and the same Qt build give the same bytes. With a signing key named (see
scripts/windows/sign.sh), cluewick.exe, the DLLs, the uninstaller and the installer are signed
and each signature checked.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
import zipfile

import buildinfo
import facts
import installer
import manifests
import notices
import qtsource
from files import folder_files, sha256, write_text

STRIP = "x86_64-w64-mingw32-strip"


def stage(project, options, folder, names):
    """The package's files in folder, as both packages hold them."""
    environment = facts.tool_environment(project)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy2(os.path.join(options.build, "cluewick.exe"), folder)
    subprocess.run([STRIP, "--strip-unneeded", os.path.join(folder, "cluewick.exe")], check=True,
                   env=environment)
    deploy = [sys.executable, os.path.join(facts.HERE, "deploy.py"), "--qt", options.qt, "--into",
              folder, "--strip"]
    for plugin in project.plugins:
        deploy += ["--plugin", plugin]
    subprocess.run(deploy + [os.path.join(folder, "cluewick.exe")], check=True, env=environment)
    for name in (project.word_list, "qt.conf"):
        shutil.copy2(os.path.join(options.build, name), folder)
    programs = folder_files(folder)
    if facts.signing():
        for program in programs:
            if program.endswith((".exe", ".dll")):
                subprocess.run([installer.SIGN, os.path.join(folder, program)], check=True, env=environment)

    found = notices.Notices(project, options.qt, options.qt_source)
    for shipped in programs:
        found.add(shipped)
    found.add_installer([names["setup"], "uninstall.exe"])
    os.makedirs(os.path.join(folder, "licences", "qt-build"))
    found.write(folder)
    for script in ["qt-windows.sh", "mingw-toolchain.cmake"]:
        shutil.copy2(os.path.join(facts.HERE, script), os.path.join(folder, "licences", "qt-build"))
    readme = facts.text("README.txt", product=project.product, version=project.version,
                        word_list=project.word_list, qt_package=qtsource.package_version(options.qt_source),
                        qt_archive=names["qt_source"], signature=facts.signature_text(),
                        setup=names["setup"], product_code=facts.PRODUCT_CODE,
                        settings_key=facts.SETTINGS_KEY, copyright=project.copyright,
                        exit_codes=installer.exit_codes_table())
    write_text(os.path.join(folder, "README.txt"), readme + "\n", newline="\r\n")


def write_zip(folder, path):
    root = os.path.basename(folder)
    stamp = time.gmtime(max(facts.source_date_epoch(), 315532800))[:6]  # a zip's times begin in 1980
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for relative in folder_files(folder):
            entry = zipfile.ZipInfo(root + "/" + relative, date_time=stamp)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, relative), "rb") as data:
                archive.writestr(entry, data.read())


def write_checksums(folder, names):
    write_text(os.path.join(folder, "SHA256SUMS"),
               "".join("%s  %s\n" % (sha256(os.path.join(folder, name)), name) for name in names))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("build", "qt", "qt-source", "facts", "icon"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--out")
    options = parser.parse_args()
    project = facts.Facts.read(options.facts)
    out = options.out or options.build

    names = project.names()
    folder = os.path.join(out, "package", names["zip"][:-len(".zip")])
    stage(project, options, folder, names)
    write_zip(folder, os.path.join(out, names["zip"]))
    installer.write_installer(project, folder, options.icon, os.path.join(out, names["setup"]))
    qtsource.write_qt_source(project, options.qt, options.qt_source, os.path.join(out, names["qt_source"]))
    buildinfo.write_buildinfo(project, options.qt, options.qt_source, os.path.join(out, names["buildinfo"]))
    published = manifests.write_manifests(project, out, names)
    write_checksums(out, [names[key] for key in ("zip", "setup", "qt_source", "buildinfo")] + published)


if __name__ == "__main__":
    main()
