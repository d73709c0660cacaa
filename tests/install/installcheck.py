# SPDX-License-Identifier: MIT
"""What the install and package tests share: the files an install and the package must hold,
the packages scripts/build-deb.sh wrote, root and dpkg's view of the machine, and a start of an
installed program on the X display of the test (run under tests/support/xsession.py)."""

import fcntl
import glob
import gzip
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
# And the Debian package's, relative to /usr: debhelper adds the package's own changelog.
PACKAGE_FILES = FILES | {"share/doc/cluewick/changelog.Debian.gz"}
# What debian/control names beside the libraries that dpkg-shlibdeps finds.
DEPENDS = ("fonts-wine",)
RECOMMENDS = ("wbritish", "qt6-wayland")
PACKAGES = ("cluewick", "cluewick-dbgsym")
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
# Another apt or dpkg at work (a test machine's own updates) is waited for, not taken for a failure.
APT_GET = ("apt-get", "-o", "DPkg::Lock::Timeout=300")


def built(folder, pattern):
    """The one file of the folder that scripts/build-deb.sh wrote there whose name matches."""
    found = glob.glob(os.path.join(folder, pattern))
    if len(found) != 1:
        raise AssertionError("%s holds %r for %s" % (folder, found, pattern))
    return found[0]


def root_only(what):
    """True when this test runs as root; otherwise it says in one line that it skips."""
    if os.geteuid() == 0:
        return True
    print("SKIP: %s needs root; run the tests as root" % what, flush=True)
    return False


def installed(package):
    status = subprocess.run(["dpkg-query", "--show", "--showformat=${db:Status-Status}", package],
                            capture_output=True, text=True).stdout
    return status not in ("", "not-installed")


def purge(*packages):
    """Purges those of the packages that dpkg knows of; True when there were any."""
    known = [package for package in packages if installed(package)]
    if known:
        subprocess.run([*APT_GET, "purge", "-y", "-qq", *known], env=APT_ENV, check=True, timeout=600,
                       stdout=subprocess.DEVNULL)
    return bool(known)


def wait_for_dpkg():
    """Returns once no apt or dpkg holds dpkg's lock (taken and given back at once)."""
    with open("/var/lib/dpkg/lock-frontend", "w") as lock:
        fcntl.lockf(lock, fcntl.LOCK_EX)
        fcntl.lockf(lock, fcntl.LOCK_UN)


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
    """The installed copyright file is debian/copyright, which is in Debian's machine-readable
    format (version 1.0): a header paragraph, then one covering every file with the project's
    copyright line and its licence, whose text is LICENSE's own from the permission paragraphs
    on."""
    source = os.path.join(REPO, "debian", "copyright")
    with open(source, encoding="utf-8") as copyright_file:
        text = copyright_file.read()
    path = os.path.join(prefix, "share/doc/cluewick/copyright")
    with open(path, encoding="utf-8") as installed_file:
        if installed_file.read() != text:
            raise AssertionError("%s is not %s" % (path, source))
    header, files = [parse_deb822(paragraph) for paragraph in text.split("\n\n")][:2]
    expected = {
        "Format": "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        "Upstream-Name": "cluewick",
    }
    for name, value in expected.items():
        if header.get(name) != value:
            raise AssertionError("%s: %s is %r" % (source, name, header.get(name)))
    if files.get("Files") != "*" or files.get("Copyright") != "2026 The Cluewick developers":
        raise AssertionError("%s: the files paragraph is %r" % (source, files))
    name, _, licence_text = files.get("License", "").partition("\n")
    with open(os.path.join(REPO, "LICENSE"), encoding="utf-8") as licence:
        permission = licence.read().split("\n\n", 2)[2].strip()
    if name != "Expat" or licence_text != permission:
        raise AssertionError("%s: License is %r, not Expat with LICENSE's text" % (source, name))


def check_changelog(path, source):
    """The compressed changelog at path holds the text of source (a file of the repository)."""
    with gzip.open(path, "rt", encoding="utf-8") as installed_file, \
            open(os.path.join(REPO, source), encoding="utf-8") as source_file:
        if installed_file.read() != source_file.read():
            raise AssertionError("%s is not %s" % (path, source))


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
