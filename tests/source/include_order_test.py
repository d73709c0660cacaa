#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every include in src/ runs down the folders' order, never up it nor sideways:

    app > wordfinder, entry, about > launch, settings > common

Folders on one tier stand side by side and include nothing of each other.

    include_order_test.py
"""

import os
import re
import unittest

TIERS = {"app": 3, "wordfinder": 2, "entry": 2, "about": 2, "launch": 1, "settings": 1, "common": 0}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = (".h", ".cpp", ".c", ".in")
SRC = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "src")


def allowed(folder, included):
    """Whether a file in `folder` may include `included` (a path as the include writes it)."""
    if "/" not in included:
        return True  # beside the including file
    target = included.split("/", 1)[0]
    if target not in TIERS:
        return True  # not one of the program's folders (a generated or system header)
    return target == folder or TIERS[target] < TIERS[folder]


def violations(src):
    """Every include against the order, as "file: include" lines."""
    found = []
    for folder in sorted(os.listdir(src)):
        if folder not in TIERS:
            continue
        for root, _, names in os.walk(os.path.join(src, folder)):
            for name in sorted(names):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    for included in INCLUDE.findall(f.read()):
                        if not allowed(folder, included):
                            found.append("%s: %s" % (os.path.relpath(path, src), included))
    return found


class IncludeOrderTest(unittest.TestCase):
    def test_rule(self):
        cases = [
            ("app", "wordfinder/anagramquery.h", True),
            ("app", "common/messagebox.h", True),
            ("wordfinder", "common/percentencoding.h", True),
            ("entry", "launch/showstate.h", True),
            ("settings", "common/buildconfig.h", True),
            ("launch", "launch/launchbackend.h", True),
            ("launch", "launchbackend.h", True),
            ("common", "gio/gio.h", True),
            ("wordfinder", "entry/entryaddress.h", False),
            ("about", "entry/entryrun.h", False),
            ("launch", "settings/settings.h", False),
            ("settings", "launch/shellexe.h", False),
            ("entry", "app/wmain.h", False),
            ("common", "launch/shellexe.h", False),
        ]
        for folder, included, expected in cases:
            with self.subTest(folder=folder, included=included):
                self.assertEqual(allowed(folder, included), expected)

    def test_every_folder_is_ranked(self):
        folders = {name for name in os.listdir(SRC) if os.path.isdir(os.path.join(SRC, name))}
        self.assertEqual(folders, set(TIERS))

    def test_sources(self):
        self.assertEqual(violations(SRC), [])


if __name__ == "__main__":
    unittest.main()
