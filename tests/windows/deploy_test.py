#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Which DLLs scripts/windows/deploy.py gathers beside a Windows program, given folders to look
in: the program's own imports, never one that comes with Windows, even where a folder holds a
DLL of that name (as Wine's own folders do).

    deploy_test.py PROGRAM.exe      (a mingw-w64 program that imports DLLs of Windows' own)
"""

import os
import shutil
import sys
import tempfile
import unittest

import deploy

program = None


class GatherTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="cluewick-deploy-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.imports = [name.lower() for name in deploy.imported_dlls(program)]
        self.system = [name for name in self.imports if name in deploy.windows_dlls()]
        self.assertTrue(self.system, "%s imports no DLL of Windows' own: %s" % (program, self.imports))

    def test_windows_own_dlls_are_never_gathered(self):
        # Not DLLs at all: reading one's imports would fail the gathering.
        for name in self.system:
            with open(os.path.join(self.folder, name.upper()), "w", encoding="utf-8") as junk:
                junk.write("not a DLL\n")
        gathered = deploy.gather([program], [self.folder] + deploy.runtime_folders())
        self.assertEqual([path for path in gathered if os.path.dirname(path) == self.folder], [])


if __name__ == "__main__":
    program = sys.argv.pop(1)
    unittest.main(verbosity=2)
