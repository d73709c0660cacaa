# SPDX-License-Identifier: MIT
"""What the install and package tests share: the files an install and the package must hold,
the packages scripts/build-deb.sh wrote, the throwaway roots they are installed in (made by
scripts/throwaway-root.sh) and this machine's own packages, which stay as they were, and a start
of an installed program on the X display of the test (run under tests/support/xsession.py)."""

import contextlib
import glob
import gzip
import os
import shutil
import struct
import subprocess
import tempfile
import time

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
# And the Debian package's, relative to /usr: debhelper adds the package's own changelog and its
# lintian overrides.
PACKAGE_FILES = FILES | {"share/doc/cluewick/changelog.Debian.gz", "share/lintian/overrides/cluewick"}
# On Debian 12 scripts/build-deb.sh builds the package as a backport: this version suffix, and a
# changelog entry of its own for this distribution before those of debian/changelog.
BACKPORT_SUFFIX = "~bpo12+1"
BACKPORT_DISTRIBUTION = "bookworm-backports"
# What debian/control recommends; it depends on nothing but the libraries that dpkg-shlibdeps finds.
RECOMMENDS = ("fonts-wine", "qt6-wayland", "wbritish")
THROWAWAY_ROOT = os.path.join(REPO, "scripts", "throwaway-root.sh")
# What autopkgtest installs into a testbed to run a source tree's tests (its own apt archive of
# the packages, and dpkg's tools).
AUTOPKGTEST_TOOLS = ("apt-utils", "dpkg-dev")


def built(folder, pattern):
    """The one file of the folder that scripts/build-deb.sh wrote there whose name matches."""
    found = glob.glob(os.path.join(folder, pattern))
    if len(found) != 1:
        raise AssertionError("%s holds %r for %s" % (folder, found, pattern))
    return found[0]


def codename():
    """This machine's release by its code name, as /etc/os-release gives it (bookworm, trixie)."""
    with open("/etc/os-release", encoding="utf-8") as release:
        fields = dict(line.rstrip("\n").split("=", 1) for line in release if "=" in line)
    return fields["VERSION_CODENAME"].strip('"')


def backport():
    """True on Debian 12, whose package is a backport."""
    return codename() == "bookworm"


def root_only(what):
    """True when this test runs as root; otherwise it says in one line that it skips."""
    if os.geteuid() == 0:
        return True
    print("SKIP: %s needs root; run the tests as root" % what, flush=True)
    return False


def run(*command, **options):
    """The command's run; a failure raises, unless check=False is given."""
    return subprocess.run(command, **dict(dict(check=True, text=True, timeout=1800), **options))


def installed(package, root):
    """Whether dpkg of the root knows the package (installed, or kept for its configuration)."""
    status = subprocess.run(["dpkg-query", "--root=" + root, "--show", "--showformat=${db:Status-Status}", package],
                            capture_output=True, text=True).stdout
    return status not in ("", "not-installed")


def in_root(root, *command, **options):
    """Runs the command in a throwaway root (scripts/throwaway-root.sh in)."""
    return run(THROWAWAY_ROOT, "in", root, *command, **options)


def in_archive(package):
    """Whether this machine's release has a package of that name (the roots are of its release)."""
    return subprocess.run(["apt-cache", "show", "--no-all-versions", package], capture_output=True).returncode == 0


def dependencies(deb):
    """The packages that the package's Depends and its autopkgtest's Depends name (of each set of
    alternatives the first that the release has: Debian 13 names some libraries with "t64"),
    without their versions, and those autopkgtest installs into a testbed for itself."""
    fields = [run("dpkg-deb", "--field", deb, "Depends", capture_output=True).stdout, ", ".join(AUTOPKGTEST_TOOLS)]
    with open(os.path.join(REPO, "debian", "tests", "control"), encoding="utf-8") as control:
        fields += [parse_deb822(paragraph).get("Depends", "") for paragraph in control.read().split("\n\n")]
    names = set()
    for entry in (entry for field in fields for entry in field.split(",") if entry.strip()):
        alternatives = [alternative.split()[0] for alternative in entry.split("|")]
        names.add(next((name for name in alternatives if in_archive(name)), alternatives[0]))
    return sorted(names - {"@"})


def make_testbed(root, deb):
    """Makes root a throwaway root of this machine's release with what the package and its
    autopkgtest need already installed (the package itself not), as scripts/throwaway-root.sh
    makes and caches it."""
    release = codename()
    started = time.monotonic()
    run(THROWAWAY_ROOT, "make", release, root, *dependencies(deb))
    print("a throwaway %s root in %s, made in %.0f s" % (release, root, time.monotonic() - started), flush=True)


def machine_packages():
    """Every package dpkg of this machine knows, with its version and state."""
    return run("dpkg-query", "--show", "--showformat=${binary:Package} ${Version} ${db:Status-Abbrev}\n",
               capture_output=True).stdout


@contextlib.contextmanager
def machine_unchanged():
    """Fails the test when this machine's own packages are not as they were before it."""
    before = machine_packages()
    yield
    after = machine_packages()
    if after != before:
        changed = sorted(set(before.splitlines()) ^ set(after.splitlines()))
        raise AssertionError("the test changed this machine's packages: %s" % changed)


def remove_root(root):
    """Removes a throwaway root (scripts/throwaway-root.sh remove), which refuses one that still
    has mounts."""
    run(THROWAWAY_ROOT, "remove", root)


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


def check_changelog(path, source, entry=None):
    """The compressed changelog at path holds the text of source (a file of the repository),
    after one entry whose first line begins with entry, when entry is given."""
    with gzip.open(path, "rt", encoding="utf-8") as installed_file, \
            open(os.path.join(REPO, source), encoding="utf-8") as source_file:
        before, found, after = installed_file.read().rpartition(source_file.read())
    if entry is None:
        sound = found and not before
    else:
        sound = before.startswith(entry) and before.count("\n -- ") == 1 and before.endswith("\n\n")
    if not found or after or not sound:
        raise AssertionError("%s is not %s%s" % (path, source, "" if entry is None else ", after " + entry))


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


def check_window_maps(program, root=None):
    """Starts the program (in the throwaway root, when given, on this display) with an empty
    settings folder, waits until its window is mapped and takes the focus, and stops it by its
    process id."""
    config_home = tempfile.mkdtemp(prefix="cluewick-installed-", dir=root and os.path.join(root, "tmp"))
    if root:
        # Each step execs the next: the process started is the program's.
        command = [THROWAWAY_ROOT, "mounted", root, "chroot", root, "/usr/bin/env",
                   "XDG_CONFIG_HOME=/" + os.path.relpath(config_home, root), program]
        env = dict(os.environ)
    else:
        command, env = [program], dict(os.environ, XDG_CONFIG_HOME=config_home)
    installed = Program(command, env)
    try:
        installed.start()
        print("%s started and mapped its window" % program, flush=True)
    finally:
        installed.stop()
        shutil.rmtree(config_home, ignore_errors=True)
