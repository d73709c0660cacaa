#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Debian package that scripts/build-deb.sh built names its dependencies, installs with
apt-get with the files it should hold, its program starts, and apt-get remove and purge leave
nothing of it behind: all in a throwaway root of this machine's release, so that this machine's
own packages stay as they were (checked).

    deb_test.py PACKAGES_DIR ROOT      (as root, on an X display: run it under tests/support/xsession.py)

ROOT (replaced, and removed after) is the throwaway root; it skips (status 77) when not run as
root, which chroot and the mounts need.
"""

import os
import shutil
import subprocess
import sys

from installcheck import (BACKPORT_DISTRIBUTION, BACKPORT_SUFFIX, PACKAGE_FILES, REPO,
                          RECOMMENDS, backport, built, check_changelog, check_copyright, check_icons,
                          check_window_maps, in_root, installed, machine_unchanged, make_testbed, remove_root,
                          root_only, run)

SKIP = 77
PACKAGE = "cluewick"
# The libraries dpkg-shlibdeps finds, among others; Debian 13 names some of them with "t64" after
# (built with a 64-bit time_t).
LIBRARIES = ("libqt6widgets6", "libglib2.0-0")


def field(deb, name):
    return run("dpkg-deb", "--field", deb, name, capture_output=True).stdout.strip()


def names(deb, name):
    """The packages a relationship field names, without their versions."""
    return [entry.split()[0] for entry in field(deb, name).split(", ")]


def version():
    """The package's version on this machine's release: debian/changelog's, a backport's on Debian 12."""
    proper = run("dpkg-parsechangelog", "--file", os.path.join(REPO, "debian/changelog"), "--show-field", "Version",
                 capture_output=True).stdout.strip()
    return proper + BACKPORT_SUFFIX if backport() else proper


def check_fields(deb):
    if field(deb, "Version") != version():
        raise AssertionError("Version: %r, not %r" % (field(deb, "Version"), version()))
    depends = names(deb, "Depends")
    for needed in LIBRARIES:
        if needed not in depends and needed + "t64" not in depends:
            raise AssertionError("Depends lacks %s: %s" % (needed, depends))
    if names(deb, "Recommends") != list(RECOMMENDS):
        raise AssertionError("Recommends: %r" % field(deb, "Recommends"))


def check_left_behind(root, listed):
    """Every file of the package is gone, and so is every folder that no other package owns."""
    left = []
    for path in listed:
        if os.path.lexists(root + path):
            if not os.path.isdir(root + path) or subprocess.run(["dpkg-query", "--root=" + root, "--search", path],
                                                                capture_output=True).returncode != 0:
                left.append(path)
    if left:
        raise AssertionError("left behind: %s" % left)


def check_in(root, deb):
    # The recommended word list stays out, as it would for a viewer who turned recommendations off.
    shutil.copy(deb, os.path.join(root, "tmp"))
    in_root(root, "apt-get", "install", "-y", "-qq", "--no-install-recommends", "/tmp/" + os.path.basename(deb))
    # The first entry, "/.", is the package's root.
    listed = [path for path in run("dpkg-query", "--root=" + root, "--listfiles", PACKAGE, capture_output=True)
              .stdout.splitlines() if path != "/."]
    files = {os.path.relpath(path, "/usr") for path in listed if not os.path.isdir(root + path)}
    if files != PACKAGE_FILES:
        raise AssertionError("missing: %s; not expected: %s"
                             % (sorted(PACKAGE_FILES - files), sorted(files - PACKAGE_FILES)))
    usr = os.path.join(root, "usr")
    check_icons(usr)
    check_copyright(usr)
    check_changelog(os.path.join(usr, "share/doc/cluewick/changelog.gz"), "data/changelog")
    check_changelog(os.path.join(usr, "share/doc/cluewick/changelog.Debian.gz"), "debian/changelog",
                    "%s (%s) %s;" % (PACKAGE, version(), BACKPORT_DISTRIBUTION) if backport() else None)
    check_window_maps("/usr/bin/cluewick", root)
    in_root(root, "apt-get", "remove", "-y", "-qq", PACKAGE)
    check_left_behind(root, listed)
    if installed(PACKAGE, root):  # kept for its configuration files
        in_root(root, "apt-get", "purge", "-y", "-qq", PACKAGE)
    if installed(PACKAGE, root):
        raise AssertionError("%s is still known to dpkg after removal" % PACKAGE)


def main():
    if not root_only("installing the package into a throwaway root (chroot)"):
        return SKIP
    deb = built(sys.argv[1], "%s_*.deb" % PACKAGE)
    root = os.path.abspath(sys.argv[2])
    check_fields(deb)
    with machine_unchanged():
        try:
            make_testbed(root, deb)
            check_in(root, deb)
        finally:
            remove_root(root)
    print("the package installed, started and was removed without a trace", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
