# SPDX-License-Identifier: MIT
"""The source of the Qt the Windows packages ship, published beside them as one tar.xz: Debian's
qt6-base source package that Qt was built from (its .dsc and tarballs, beside the unpacked tree
that scripts/windows/qt-windows.sh keeps), with the script, toolchain file and record of that
build."""

import io
import lzma
import os
import re
import tarfile

import facts

QT_BUILD_FILES = ["qt-windows.sh", "mingw-toolchain.cmake", "qt-record.py"]


def dsc(qt_source):
    """The .dsc of the Debian source package the Qt tree was unpacked from, beside the tree."""
    debian = os.path.dirname(os.path.abspath(qt_source))
    [name] = [name for name in sorted(os.listdir(debian)) if name.endswith(".dsc")]
    return os.path.join(debian, name)


def package_version(qt_source):
    """The version the archived .dsc names: the source the DLLs were built from."""
    with open(dsc(qt_source), encoding="utf-8") as text:
        return re.search(r"^Version: (\S+)$", text.read(), re.MULTILINE).group(1)


def write_qt_source(project, qt, qt_source, path):
    """The archive at path, whose bytes depend only on its contents: sorted, one time, root's
    ownership, single-threaded xz."""
    dsc_path = dsc(qt_source)
    debian, dsc_name = os.path.split(dsc_path)
    with open(dsc_path, encoding="utf-8") as text:
        listed = re.search(r"^Files:\n((?: .*\n)+)", text.read(), re.MULTILINE).group(1)
    members = {name: os.path.join(debian, name) for name in
               [dsc_name] + [line.split()[2] for line in listed.splitlines()]}
    for script in QT_BUILD_FILES:
        members["qt-build/" + script] = os.path.join(facts.HERE, script)
    for name in ("config.summary", "sources.txt"):
        members["qt-build/" + name] = os.path.join(qt, "cluewick-record", name)
    readme = (facts.text("qt-source-README.txt", version=project.version, dsc=dsc_name) + "\n").encode()
    root = os.path.basename(path)[:-len(".tar.xz")]
    with lzma.open(path, "wb", preset=1) as compressed, \
            tarfile.open(fileobj=compressed, mode="w", format=tarfile.GNU_FORMAT) as archive:
        entries = [("README.txt", None)] + sorted(members.items())
        for name, source in entries:
            info = tarfile.TarInfo(root + "/" + name)
            info.mtime, info.mode, info.uid, info.gid = facts.source_date_epoch(), 0o644, 0, 0
            info.uname = info.gname = "root"
            if source is None:
                info.size = len(readme)
                archive.addfile(info, io.BytesIO(readme))
            else:
                info.size = os.path.getsize(source)
                with open(source, "rb") as data:
                    archive.addfile(info, data)
