#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Debian package that scripts/build-deb.sh built names its dependencies, installs with
apt-get with the files it should hold, its program starts, and apt-get remove and purge leave
nothing of it behind.

    deb_test.py PACKAGES_DIR      (as root, on an X display: run it under tests/support/xsession.py)

It installs into the machine's own /usr, so it skips (status 77) when not run as root.
"""

import os
import subprocess
import sys

from installcheck import (APT_ENV, APT_GET, DEPENDS, PACKAGE_FILES, RECOMMENDS, built, check_changelog,
                          check_copyright, check_icons, check_window_maps, installed, purge, root_only)

SKIP = 77
PACKAGE = "cluewick"


def run(*command, **options):
    return subprocess.run(command, check=True, text=True, timeout=600, **options)


def field(deb, name):
    return run("dpkg-deb", "--field", deb, name, capture_output=True).stdout.strip()


def names(deb, name):
    """The packages a relationship field names, without their versions."""
    return [entry.split()[0] for entry in field(deb, name).split(", ")]


def check_fields(deb):
    depends = names(deb, "Depends")
    # The Qt and GLib libraries come from dpkg-shlibdeps.
    for needed in DEPENDS + ("libqt6widgets6", "libglib2.0-0"):
        if needed not in depends:
            raise AssertionError("Depends lacks %s: %s" % (needed, depends))
    if names(deb, "Recommends") != list(RECOMMENDS):
        raise AssertionError("Recommends: %r" % field(deb, "Recommends"))


def check_left_behind(listed):
    """Every file of the package is gone, and so is every folder that no other package owns."""
    left = []
    for path in listed:
        if os.path.lexists(path):
            if not os.path.isdir(path) or subprocess.run(["dpkg-query", "--search", path],
                                                         capture_output=True).returncode != 0:
                left.append(path)
    if left:
        raise AssertionError("left behind: %s" % left)


def main():
    if not root_only("installing the package (apt-get install)"):
        return SKIP
    deb = built(sys.argv[1], "%s_*.deb" % PACKAGE)
    check_fields(deb)
    if installed(PACKAGE):
        print("note: %s was installed before the test; it is replaced and removed" % PACKAGE)
    try:
        # The recommended word list stays out: the test machine is left as it was found.
        run(*APT_GET, "install", "-y", "-qq", "--no-install-recommends", os.path.abspath(deb), env=APT_ENV)
        try:
            # The first entry, "/.", is the package's root.
            listed = [path for path in run("dpkg-query", "--listfiles", PACKAGE, capture_output=True)
                      .stdout.splitlines() if path != "/."]
            files = {os.path.relpath(path, "/usr") for path in listed if not os.path.isdir(path)}
            if files != PACKAGE_FILES:
                raise AssertionError("missing: %s; not expected: %s"
                                     % (sorted(PACKAGE_FILES - files), sorted(files - PACKAGE_FILES)))
            check_icons("/usr")
            check_copyright("/usr")
            check_changelog("/usr/share/doc/cluewick/changelog.gz", "data/changelog")
            check_changelog("/usr/share/doc/cluewick/changelog.Debian.gz", "debian/changelog")
            check_window_maps("/usr/bin/cluewick")
        finally:
            run(*APT_GET, "remove", "-y", "-qq", PACKAGE, env=APT_ENV)
        check_left_behind(listed)
        if installed(PACKAGE):  # kept for its configuration files
            run(*APT_GET, "purge", "-y", "-qq", PACKAGE, env=APT_ENV)
        if installed(PACKAGE):
            raise AssertionError("%s is still known to dpkg after removal" % PACKAGE)
        print("the package installed, started and was removed without a trace", flush=True)
    finally:
        purge(PACKAGE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
