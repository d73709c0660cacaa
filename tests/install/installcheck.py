# SPDX-License-Identifier: MIT
"""What the install and package tests share: the files an install must hold, and a start of
an installed program on the X display of the test (run under tests/support/xsession.py)."""

import glob
import os
import shutil
import struct
import subprocess
import tempfile

from support.program import Program

REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

ICON_SIZES = (16, 32, 48, 128, 256)

# Every file an install holds, relative to its prefix.
FILES = {
    "bin/cluewick",
    "share/applications/cluewick.desktop",
    "share/metainfo/org.example.cluewick.metainfo.xml",
    "share/icons/hicolor/scalable/apps/cluewick.svg",
    "share/doc/cluewick/copyright",
    "share/doc/cluewick/changelog.gz",
    "share/man/man1/cluewick.1.gz",
} | {"share/icons/hicolor/%dx%d/apps/cluewick.png" % (size, size) for size in ICON_SIZES}


def build_package(build, folder):
    """The Debian package of the build tree, written by CPack into the folder: its path."""
    subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", folder],
                   check=True, timeout=600, stdout=subprocess.DEVNULL)
    debs = glob.glob(os.path.join(folder, "*.deb"))
    if len(debs) != 1:
        raise AssertionError("cpack made %r" % debs)
    return debs[0]


def png_size(path):
    """Width and height from a PNG file's header."""
    with open(path, "rb") as image:
        header = image.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError("%s is not a PNG image" % path)
    return struct.unpack(">II", header[16:24])


def check_icons(prefix):
    """Each hicolor PNG has the size of the folder it is in."""
    for size in ICON_SIZES:
        path = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/cluewick.png" % (size, size))
        if png_size(path) != (size, size):
            raise AssertionError("%s is %dx%d" % ((path,) + png_size(path)))


def check_copyright(prefix):
    """The copyright file is in Debian's machine-readable format (version 1.0): a header
    paragraph, then one covering every file with the project's copyright line and its licence,
    whose text is LICENSE's own from the permission paragraphs on."""
    path = os.path.join(prefix, "share/doc/cluewick/copyright")
    with open(path, encoding="utf-8") as copyright_file:
        paragraphs = [parse_deb822(text) for text in copyright_file.read().split("\n\n")]
    header, files = paragraphs
    expected = {
        "Format": "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        "Upstream-Name": "cluewick",
    }
    for name, value in expected.items():
        if header.get(name) != value:
            raise AssertionError("%s: %s is %r" % (path, name, header.get(name)))
    if files.get("Files") != "*" or files.get("Copyright") != "2026 The Cluewick developers":
        raise AssertionError("%s: the files paragraph is %r" % (path, files))
    name, _, text = files.get("License", "").partition("\n")
    with open(os.path.join(REPO, "LICENSE"), encoding="utf-8") as licence:
        permission = licence.read().split("\n\n", 2)[2].strip()
    if name != "Expat" or text != permission:
        raise AssertionError("%s: License is %r, not Expat with LICENSE's text" % (path, name))


def parse_deb822(text):
    """One paragraph's fields; a continuation line loses its leading blank and " ." stands for
    an empty line, as Debian's control files write them."""
    fields, name = {}, None
    for line in text.strip("\n").split("\n"):
        if line.startswith(" ") and name:
            fields[name] += "\n" + ("" if line == " ." else line[1:])
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def check_window_maps(program):
    """Starts the program with an empty settings folder, waits until its window is mapped and
    takes the focus, and stops it by its process id."""
    config_home = tempfile.mkdtemp(prefix="cluewick-installed-")
    installed = Program([program], dict(os.environ, XDG_CONFIG_HOME=config_home))
    try:
        installed.start()
        print("%s started and mapped its window" % program, flush=True)
    finally:
        installed.stop()
        shutil.rmtree(config_home, ignore_errors=True)
