#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every tracked file that can carry a licence line carries one: "SPDX-License-Identifier: " in
its first lines. Left out are the files whose form has no room for a comment (changelogs, the
licence texts, a one-line format file), data read as it stands (the word-list fixture, the fuzz
targets' inputs, the schemas copied from winget) and pictures.

    licence_line_test.py
"""

import os
import subprocess
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WITHOUT_ROOM = {"LICENSE", "data/changelog", "debian/changelog", "debian/copyright", "debian/source/format",
                "tests/data/words.txt"}
DATA_FOLDERS = ("tests/fuzz/corpus/", "tests/windows/winget-schemas/manifest.")
PICTURES = (".png",)
# Deep enough for a shebang, an XML declaration or an editor's mode line before it.
FIRST_LINES = 3


def unmarked(top):
    """The tracked files that should carry a licence line and do not."""
    tracked = subprocess.run(["git", "-C", top, "ls-files", "-z"], capture_output=True, check=True).stdout
    missing = []
    for path in sorted(tracked.decode().split("\0")):
        if not path or path in WITHOUT_ROOM or path.startswith(DATA_FOLDERS) or path.endswith(PICTURES):
            continue
        with open(os.path.join(top, path), "rb") as file:
            head = b"".join(file.readline() for _ in range(FIRST_LINES))
        if b"SPDX-License-Identifier: " not in head:
            missing.append(path)
    return missing


class LicenceLineTest(unittest.TestCase):
    def test_every_file_that_can_carry_a_licence_line_does(self):
        self.assertEqual(unmarked(TOP), [])


if __name__ == "__main__":
    unittest.main()
