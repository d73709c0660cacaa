# SPDX-License-Identifier: MIT
"""The build record of the Windows packages: what made the published bytes (the commit, both time
stamps, the Qt source and build, each Debian package's exact version), itself the same from build
to build: no dates, hosts or paths."""

import os
import re
import subprocess
import sys

import facts
import notices
import qtsource
from files import write_text

# The Debian packages whose versions make the published bytes, besides the word list's.
BUILD_PACKAGES = [
    "g++-mingw-w64-x86-64-posix", "gcc-mingw-w64-x86-64-posix", "gcc-mingw-w64-x86-64-posix-runtime",
    "gcc-mingw-w64-base", "binutils-mingw-w64-x86-64", "mingw-w64-x86-64-dev", "mingw-w64-common",
    "nsis", "nsis-common", "imagemagick", "qt6-base-dev", "qt6-base-dev-tools", "cmake", "ninja-build",
]
# And what this process runs on that writes bytes: the interpreter, and the libraries that
# compress the zip (zlib) and the source archive (liblzma), found by the files it has loaded.
RUNNING_LIBRARIES = ["libz.so", "liblzma.so"]


def running_packages():
    """The Debian packages of this interpreter and of the compression libraries it has loaded."""
    # zipfile (zlib) and lzma, imported by the packaging, have their libraries mapped.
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


def write_buildinfo(project, qt, qt_source, path):
    commit = subprocess.run(["git", "-C", facts.REPO, "rev-parse", "HEAD"], check=True,
                            capture_output=True, text=True).stdout.strip()
    qt_epoch = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(qt_source, "debian", "changelog"),
                               "-STimestamp"], check=True, capture_output=True, text=True).stdout.strip()
    packages = (BUILD_PACKAGES + [notices.debian_package(project.word_list_source)] + running_packages()
                + (["osslsigncode"] if facts.signing() else []))
    versions = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\\n", *packages],
                              check=True, capture_output=True, text=True).stdout
    with open(os.path.join(qt, "cluewick-stamp"), encoding="utf-8") as stamp:
        qt_stamp = stamp.read()
    lines = ["Cluewick %s for Windows: what built these packages" % project.version, "",
             "commit %s" % commit,
             "SOURCE_DATE_EPOCH %d (the packages: the commit's time)" % facts.source_date_epoch(),
             "Qt SOURCE_DATE_EPOCH %s (the Qt DLLs: from the changelog of the Qt source)" % qt_epoch,
             "Qt source qt6-base %s (%s)" % (qtsource.package_version(qt_source),
                                             os.path.basename(qtsource.dsc(qt_source))),
             "", "Qt build (scripts/windows/qt-windows.sh):"]
    lines += ["    " + line for line in qt_stamp.splitlines()]
    lines += ["", "Debian packages:"] + ["    " + line for line in sorted(versions.splitlines())]
    write_text(path, "\n".join(lines) + "\n")
