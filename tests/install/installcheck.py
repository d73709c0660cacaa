# SPDX-License-Identifier: MIT
"""What the install and package tests share: the files an install must hold, and a start of
an installed program on the X display of the test (run under tests/support/xsession.py)."""

import os
import shutil
import struct
import tempfile

from support.program import Program

ICON_SIZES = (16, 32, 48, 128, 256)

# Every file an install holds, relative to its prefix.
FILES = {
    "bin/cluewick",
    "share/applications/cluewick.desktop",
    "share/metainfo/org.example.cluewick.metainfo.xml",
    "share/icons/hicolor/scalable/apps/cluewick.svg",
} | {"share/icons/hicolor/%dx%d/apps/cluewick.png" % (size, size) for size in ICON_SIZES}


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
