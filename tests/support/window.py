# SPDX-License-Identifier: MIT
"""The program's window as the tests meet it: its title, its client size, and where each box is.

The places are the window's own (src/app/wmainform.cpp), in client coordinates at a scale of 1: the
three step frames fraInfo(0..2) and the controls inside them. A click lands in the middle of a
box. Under X the end-to-end scenarios find a box by its name as a screen reader reads it; the
fixtures that run the program without a screen reader (a kill test, the soak, the benchmarks,
Wine) click where the window has it.
"""

import collections

TITLE = "Cluewick - Viewer Puzzle"
CLIENT_SIZE = (345, 468)

# The top-left corner of each step's frame in the window.
FRAMES = ((3, -3), (3, 134), (3, 281))


class Box(collections.namedtuple("Box", "frame geometry name setting")):
    """frame: the index of the frame that holds the box, None for one straight in the window;
    geometry: (x, y, width, height) in that frame; name: what a screen reader reads; setting:
    the name of its value in the settings store, None for a box the program does not keep."""

    @property
    def middle(self):
        left, top = FRAMES[self.frame] if self.frame is not None else (0, 0)
        x, y, width, height = self.geometry
        return left + x + width // 2, top + y + height // 2


BOXES = {
    "txtWord": Box(0, (57, 106, 201, 20), "Letters", None),
    "txtName": Box(1, (57, 69, 272, 20), "Name:", "Name"),
    "txtPhone": Box(1, (57, 93, 272, 20), "Phone#:", "Phone"),
    "txtEMail": Box(1, (57, 117, 272, 20), "Email:", "EMail"),
    "txtTotalEntries": Box(2, (203, 106, 127, 19), "Total number of entries:", "Total Entries"),
    "txtEntryDelay": Box(2, (203, 129, 127, 19), "Delay between entries:", "Entry Delay"),
    "cmdEnter": Box(None, (249, 444, 93, 20), "Enter", None),
}
