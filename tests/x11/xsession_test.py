#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The X fixture on a slow machine: a window manager held just after it has announced itself,
as openbox is on a machine's very first start, still manages the program's window.

    xsession_test.py PROGRAM HOLD_SHIM
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from support import desktop, processes, screenshot
from support.xsession import XSession

PROGRAM, HOLD_SHIM = sys.argv[1:3]
# Longer than openbox's gap between announcing itself and finishing its start (286 ms measured on
# a machine's very first start, 34-64 ms later), and than the program takes to map its window
# (up to 1.3 s on a loaded machine): a fixture that lets the program start before openbox has
# finished sees its window mapped within the hold, and fails.
HOLD_SECONDS = "3"


class SlowWindowManagerTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="cluewick-xsession-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def test_window_mapped_after_a_held_start_is_managed(self):
        record = os.path.join(self.root, "held")
        with XSession(window_manager_environment={"LD_PRELOAD": HOLD_SHIM, "CLUEWICK_WM_HOLD_SECONDS": HOLD_SECONDS,
                                                  "CLUEWICK_WM_HOLD_RECORD": record}) as session:
            # Found, not activated: a request to activate the window is an X event, which would
            # wake a window manager that had left it unmanaged and hide the fault.
            program = subprocess.Popen([PROGRAM], env=desktop.isolated_environment(self.root, base=session.env))
            try:
                window = screenshot.wait_for_window(program, env=session.env)
                managed = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], env=session.env,
                                         capture_output=True, text=True, check=True).stdout
                self.assertIn(int(window), [int(found, 16) for found in re.findall(r"0x[0-9a-f]+", managed)])
            finally:
                processes.stop(program)
        with open(record, encoding="utf-8") as held:  # the window manager was held indeed
            self.assertEqual(held.read(), "held %s s\n" % HOLD_SECONDS)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
