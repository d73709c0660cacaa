# SPDX-License-Identifier: MIT
"""The packaging's own reading and writing of files: checksums, texts, and the files of a folder
in one fixed order."""

import hashlib
import os


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write_text(path, text, newline="\n"):
    with open(path, "w", encoding="utf-8", newline=newline) as out:
        out.write(text)


def folder_files(folder):
    """Every file under folder, relative to it, in one fixed order."""
    files = []
    for directory, subfolders, names in os.walk(folder):
        subfolders.sort()
        files += [os.path.relpath(os.path.join(directory, name), folder) for name in sorted(names)]
    return files
