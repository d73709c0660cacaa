#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Debian package built by CPack names its dependencies, installs with apt-get, its
program starts, and apt-get remove and purge leave nothing of it behind.

    deb_test.py BUILD_DIR      (as root, on an X display: run it under tests/support/xsession.py)

It installs into the machine's own /usr, so it skips (status 77) when not run as root.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from installcheck import FILES, build_package, check_copyright, check_icons, check_window_maps

SKIP = 77
PACKAGE = "cluewick"
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
# Another apt or dpkg at work (a test machine's own updates) is waited for, not taken for a failure.
APT_GET = ("apt-get", "-o", "DPkg::Lock::Timeout=300")


def run(*command, **options):
    return subprocess.run(command, check=True, text=True, timeout=600, **options)


def field(deb, name):
    return run("dpkg-deb", "--field", deb, name, capture_output=True).stdout.strip()


def installed():
    status = subprocess.run(["dpkg-query", "--show", "--showformat=${db:Status-Status}", PACKAGE],
                            capture_output=True, text=True).stdout
    return status not in ("", "not-installed")


def check_fields(deb):
    depends = [entry.split()[0] for entry in field(deb, "Depends").split(", ")]
    # fonts-wine is named by hand; the Qt library comes from dpkg-shlibdeps.
    for needed in ("fonts-wine", "libqt6widgets6", "libglib2.0-0"):
        if needed not in depends:
            raise AssertionError("Depends lacks %s: %s" % (needed, depends))
    recommends = sorted(entry.split()[0] for entry in field(deb, "Recommends").split(", "))
    if recommends != ["qt6-wayland", "wbritish"]:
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
    if os.geteuid() != 0:
        print("SKIP: installing the package needs root (apt-get install); run the tests as root",
              flush=True)
        return SKIP
    folder = tempfile.mkdtemp(prefix="cluewick-deb-")
    try:
        deb = build_package(sys.argv[1], folder)
        check_fields(deb)
        if installed():
            print("note: %s was installed before the test; it is replaced and removed" % PACKAGE)
        # The recommended word list stays out: the test machine is left as it was found.
        run(*APT_GET, "install", "-y", "-qq", "--no-install-recommends", deb, env=APT_ENV)
        try:
            listed = run("dpkg-query", "--listfiles", PACKAGE,
                         capture_output=True).stdout.splitlines()
            missing = {"/usr/" + path for path in FILES} - set(listed)
            if missing:
                raise AssertionError("not installed: %s" % sorted(missing))
            check_icons("/usr")
            check_copyright("/usr")
            check_window_maps("/usr/bin/cluewick")
        finally:
            run(*APT_GET, "remove", "-y", "-qq", PACKAGE, env=APT_ENV)
        check_left_behind(listed)
        if installed():  # kept for its configuration files
            run(*APT_GET, "purge", "-y", "-qq", PACKAGE, env=APT_ENV)
        if installed():
            raise AssertionError("%s is still known to dpkg after removal" % PACKAGE)
        print("the package installed, started and was removed without a trace", flush=True)
    finally:
        if installed():
            subprocess.run(["dpkg", "--purge", PACKAGE])
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
