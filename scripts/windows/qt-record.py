#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the record of a Qt build that the packages' notices are decided from: its configure
summary, and for each DLL it built (Qt's own and its plugins) the files of the source tree that
went into it: the sources compiled, every header and file they included (as the compiler
reported them), the files resources were made from, and the same for the bundled static
libraries it links.

    qt-record.py SOURCE_TREE BUILD_FOLDER RECORD_FOLDER

BUILD_FOLDER is Qt's CMake build folder after the build (build.ninja, the dependency log
.ninja_deps and config.summary); the record is RECORD_FOLDER/config.summary and
RECORD_FOLDER/sources.txt, one line a DLL: "bin/Qt6Gui.dll: src/gui/painting/qregion.cpp ...",
paths relative to SOURCE_TREE. scripts/windows/qt-windows.sh writes it beside the Qt it
installs.
"""

import os
import re
import shutil
import subprocess
import sys


def ninja(build, *arguments):
    return subprocess.run(["ninja", "-C", build, *arguments], check=True, capture_output=True,
                          text=True).stdout


def query(build, targets):
    """The explicit and implicit inputs of each target, as `ninja -t query` names them."""
    inputs, target, reading = {}, None, False
    for line in ninja(build, "-t", "query", *targets).splitlines():
        stripped = line.strip()
        if not line.startswith(" "):
            target = stripped.rstrip(":")
            inputs[target] = []
        elif stripped.startswith("input:"):
            reading = True
        elif stripped == "outputs:":
            reading = False
        elif reading and not stripped.startswith("||"):
            inputs[target].append(stripped.removeprefix("| "))
    return inputs


def dependencies(build):
    """What the compiler reported each object to have read, by object."""
    found, target = {}, None
    for line in ninja(build, "-t", "deps").splitlines():
        if line and not line.startswith(" "):
            target = line.split(": #deps")[0]
            found[target] = []
        elif line.strip():
            found[target].append(line.strip())
    return found


def objects(build, targets):
    """The object files of each target, with those of the static libraries it links."""
    inputs = query(build, targets)
    libraries = sorted({name for names in inputs.values() for name in names
                        if name.endswith(".a")})
    linked = objects(build, libraries) if libraries else {}
    return {target: {name for name in names if name.endswith(".obj")}.union(
                *(linked[name] for name in names if name in linked))
            for target, names in inputs.items()}


def record(tree, build):
    tree = os.path.realpath(tree) + "/"
    built = sorted(line.split(":")[0]
                   for line in ninja(build, "-t", "targets", "all").splitlines()
                   if re.match(r"^(bin|plugins/[^/:]+)/[^/:]+\.dll: ", line))
    by_dll = objects(build, built)
    deps = dependencies(build)
    missing = sorted(name for names in by_dll.values() for name in names if name not in deps)
    if missing:
        sys.exit("the dependency log has nothing for %s" % ", ".join(missing[:5]))
    # The sources rcc made of resources: the files they were made from.
    generated = sorted({path for names in by_dll.values() for name in names
                        for path in deps[name] if "/.rcc/" in path and path.endswith(".cpp")})
    made_from = query(build, generated) if generated else {}
    result = {}
    for dll, names in by_dll.items():
        paths = {path for name in names for read in deps[name]
                 for path in made_from.get(read, [read])}
        result[dll] = sorted(os.path.relpath(os.path.realpath(path), tree) for path in paths
                             if os.path.realpath(path).startswith(tree))
    return result


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tree, build, folder = sys.argv[1:]
    used = record(tree, build)
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(os.path.join(build, "config.summary"), os.path.join(folder, "config.summary"))
    with open(os.path.join(folder, "sources.txt"), "w", encoding="utf-8") as out:
        for dll, paths in sorted(used.items()):
            out.write("%s: %s\n" % (dll, " ".join(paths)))


if __name__ == "__main__":
    main()
