#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Where start-up goes: the instructions each stage of a start runs, counted by callgrind.

    startup_profile.py --program PATH --form PATH --bare PATH [--also NAME=PATH ...] [--out FILE.md]

Each program starts once under valgrind --tool=callgrind on a private X server with a window
manager, and is stopped as soon as its window is mapped: the program as a returning viewer's
and as a first start, the window's form alone (bench/form_window.cpp), the bare window in the
program's face (bench/bare_window.cpp), and any other build
named with --also, as a returning viewer's. Instructions, unlike times, come out the same
whatever else the machine is doing, so two builds can be compared on a loaded machine; they do
not count waiting: for the disk, the X server or a core. Prints a Markdown table, one column a
start; a stage's count includes what it calls.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from support.desktop import isolated_environment
from support.xsession import XSession
from whole_process import MapWatcher, first_start, mapped_start, write_store

# A function's line in callgrind_annotate's inclusive listing, and, under --tree=caller, a
# caller's line with its number of calls: " 1,234 ( 5.67%)  < file:function (2x) [object]".
LINE = re.compile(r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+(<|\*)?\s*(.*?)(?: \((\d+)x\))?(?: \[(.*)\])?$")

# The stages, by the function whose inclusive count they are: (label, function, depth, whether
# the number of calls is shown too, a function whose count is left out as a row of its own).
STAGES = [
    ("QApplication: platform plugin, X connection, theme", "QApplication::QApplication(int&, char**, int)", 0,
     False, None),
    ("The window's form: controls, texts, fonts, icons", "wMainForm::setupForm(QWidget*)", 0, False, None),
    ("the font step", "interfaceFont()", 1, False, None),
    ("Qt's font database filled (fontconfig's set-up and every installed face)",
     "QFontconfigDatabase::populateFontDatabase()", 2, True, None),
    ("Wine's Tahoma registered", "QFontDatabase::addApplicationFont(QString const&)", 2, True, None),
    ("the icon decoded", "applicationIcon()", 1, False, None),
    ("the text boxes made", "QLineEdit::QLineEdit(QWidget*)", 1, True, None),
    ("The window beyond its form: store, run, answers list, events",
     "wMain::wMain(std::function<AnagramIndex ()>, QWidget*)", 0, False, "wMainForm::setupForm(QWidget*)"),
    ("the store's boxes loaded, each change written back", "wMain::loadSettings()", 1, False, None),
    ("the answers list made", "AnswersList::AnswersList(QLineEdit*, AnagramFinder*, QWidget*)", 1, False, None),
    ("Shown: first layout, the window's X requests", "QWidget::show()", 0, False, None),
    ("The event loop, until the window was mapped", "QApplication::exec()", 0, False, None),
]


def profile(watcher, program, env, out, before=None):
    """The inclusive instruction counts of a start, by function name, and the calls of each."""
    # callgrind writes its counts as the program ends.
    with mapped_start(watcher, ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, program], env, before):
        pass
    listing = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--tree=caller", "--threshold=100", out],
                             check=True, capture_output=True, text=True).stdout
    counts, calls, entries, total, callers_calls = {}, {}, [], None, 0
    for line in listing.splitlines():
        if line.rstrip().endswith("PROGRAM TOTALS"):
            total = int(line.split()[0].replace(",", ""))
            continue
        match = LINE.match(line)
        if not match:
            continue
        count, mark, name, times, obj = match.groups()
        name = re.sub(r"^[^:]*:", "", name)  # the source file, "???" where unknown
        if mark == "<":  # a caller of the function on the next "*" line
            callers_calls += int(times or 0)
            continue
        count = int(count.replace(",", ""))
        counts[name] = counts.get(name, 0) + count
        calls[name], callers_calls = callers_calls, 0
        entries.append((name, obj or "", count))
    if total is None:
        raise RuntimeError("callgrind counted nothing for " + program)
    # Before main: the libraries loaded, linked and their constructors run. The dynamic loader's
    # entry holds the window's thread whole; what is left of the total ran on other threads.
    loader = max(c for n, o, c in entries if "/ld-linux" in o)
    below_main = max(c for n, o, c in entries if n == "(below main)")
    return {"total": total, "libraries": loader - below_main, "threads": total - loader,
            "counts": counts, "calls": calls}


def millions(count):
    return "%.1f M" % (count / 1e6)


def table(profiles):
    names = list(profiles)
    rows = [("Everything until the window was mapped", [p["total"] for p in profiles.values()]),
            ("Libraries loaded, linked and set up, before main", [p["libraries"] for p in profiles.values()])]
    for label, function, depth, show_calls, less in STAGES:
        cells = []
        for p in profiles.values():
            count = p["counts"].get(function, 0)
            if count and less:
                count -= p["counts"].get(less, 0)
            calls = p["calls"].get(function, 0)
            cells.append("%s (%dx)" % (millions(count), calls) if show_calls and calls else count)
        rows.append(("&nbsp;&nbsp;" * depth + ("of it, " if depth else "") + label + (" (calls)" if show_calls else ""),
                     cells))
    rows.append(("Other threads", [p["threads"] for p in profiles.values()]))
    lines = ["| Stage (instructions, callgrind) | " + " | ".join(names) + " |",
             "|---|" + "---|" * len(names)]
    for label, cells in rows:
        lines.append("| %s | %s |" % (label, " | ".join(c if isinstance(c, str) else millions(c) if c else "-"
                                                          for c in cells)))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--form", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--out", help="also write the table to this file")
    args = parser.parse_args()
    if not shutil.which("valgrind"):
        print("startup_profile.py: not run, it needs valgrind (Debian's valgrind)", file=sys.stderr)
        return 1

    root = tempfile.mkdtemp(prefix="cluewick-bench-profile-")
    try:
        with XSession() as session:
            env = isolated_environment(root, "none", base=session.env)
            write_store(env, args.program, 15, 5)
            first_env, forget_first_store = first_start(env, args.program)
            starts = [("returning viewer", args.program, env, None), ("first start", args.program, first_env,
                                                                      forget_first_store),
                      ("form alone", args.form, env, None), ("bare window", args.bare, env, None)]
            starts += [(name, path, env, None) for name, path in (also.split("=", 1) for also in args.also)]
            watcher = MapWatcher(session.display)
            profiles = {}
            for index, (name, path, run_env, before) in enumerate(starts):
                print("profiling the start of %s..." % name, file=sys.stderr)
                profiles[name] = profile(watcher, path, run_env, os.path.join(root, "callgrind.%d" % index), before)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    text = table(profiles)
    print(text)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as out:
            out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
