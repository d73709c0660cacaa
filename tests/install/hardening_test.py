#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The packaged program is built with the hardening Debian asks for, as devscripts'
hardening-check reads it: position independent, stack protected, read-only relocations with
immediate binding, and every other protection this machine's toolchain can give. Left out:
- fortify: of the program's calls to the fortifiable functions, readlink fills an array of the
  size it is given (proven at compile time), realpath allocates its own result, and memcpy and
  memmove take sizes no compiler can know, so there is no checked variant to put in their place;
- control-flow protection, when the C library's start files (Scrt1.o, crti.o, crtn.o) carry no
  CET marks (Debian 12 and 13): the linker marks a program only when all its objects are;
- branch protection, an arm64 one, on any other architecture (hardening-check of Debian 13
  asks for it everywhere).

    hardening_test.py PACKAGES_DIR
"""

import os
import shutil
import sys
import tempfile

import installcheck
from installcheck import built

START_FILES = ("Scrt1.o", "crti.o", "crtn.o")


def run(*command):
    """The command's output; its status is the verdict, never raised."""
    return installcheck.run(*command, capture_output=True, check=False)


def start_files_marked():
    """Whether every C start file the linker puts into a program carries both CET marks."""
    for name in START_FILES:
        path = run("gcc", "-print-file-name=" + name).stdout.strip()
        notes = run("readelf", "--notes", path).stdout
        if "IBT" not in notes or "SHSTK" not in notes:
            print("%s carries no CET marks: control-flow protection is not asked for" % path)
            return False
    return True


def unavailable():
    """hardening-check's options for the checks this machine's toolchain cannot pass."""
    options = ["--nofortify"]
    if not start_files_marked():
        options.append("--nocfprotection")
    architecture = run("dpkg", "--print-architecture").stdout.strip()
    if architecture != "arm64" and "--nobranchprotection" in run("hardening-check", "--help").stdout:
        options.append("--nobranchprotection")
    return options


def main():
    deb = built(sys.argv[1], "cluewick_*.deb")
    folder = tempfile.mkdtemp(prefix="cluewick-hardening-")
    try:
        installcheck.run("dpkg-deb", "--extract", deb, folder)
        result = run("hardening-check", *unavailable(), os.path.join(folder, "usr/bin/cluewick"))
        print(result.stdout + result.stderr, end="", flush=True)
        if result.returncode != 0:
            raise AssertionError("hardening-check failed on %s" % deb)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
