#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs 64-bit Windows programs under Wine in a fresh, private Wine prefix, and exits with the
status of what it ran.

    wine_run.py [--display] [--log-pixels N] PROGRAM.exe [ARG...]   runs one Windows program
    wine_run.py [--display] [--log-pixels N] -- COMMAND [ARG...]    runs a Linux command (ctest,
                                        say) with WINEPREFIX set, so that every program it
                                        starts through wine shares the prefix

The prefix is made for the run and removed after it: Windows 10, a temporary home, and
winemenubuilder.exe disabled, so nothing reaches the host's desktop. Wine gets neither Mono nor
Gecko, so no dialog of its own waits for an answer. Without --display Wine gets no display
either; with it, Wine uses the X display of the caller (the tests' private X server). Creating
the prefix and the run are each bounded in time; the prefix's Wine server is stopped and the
prefix removed afterwards. --log-pixels N sets the display's scale, in dots an inch (120 is
125 %, 144 is 150 %).
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile

PREFIX_TIMEOUT = 240
WINE_FONTS = "/usr/share/wine/fonts"
RUN_TIMEOUT = int(os.environ.get("CLUEWICK_WINE_RUN_TIMEOUT", "600"))


def run_bounded(command, env, timeout, capture=False):
    """Runs command in a process group of its own; the whole group is killed on timeout."""
    process = subprocess.Popen(command, env=env, start_new_session=True,
                               stdout=subprocess.PIPE if capture else None,
                               stderr=subprocess.STDOUT if capture else None, text=True)
    try:
        output, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise RuntimeError("%s took more than %d s" % (command[0], timeout))
    return process.returncode, output


def wine_environment(prefix, home, keep_display):
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all", HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
               # Qt logs to the debugger where no console is attached; Wine passes on
               # WINEQT_NAME as QT_NAME, never QT_NAME itself.
               WINEQT_FORCE_STDERR_LOGGING="1",
               # Qt's offscreen platform reads the fonts of one folder: Windows' own.
               WINEQT_QPA_FONTDIR="C:\\windows\\Fonts")
    if not keep_display:
        env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def make_prefix(env, version="win10", log_pixels=None):
    """The prefix, as the Windows version named in winecfg's terms, with the screen at
    log_pixels dots an inch when given (Windows' own 96 otherwise)."""
    status, output = run_bounded(["wineboot", "--init"], env, PREFIX_TIMEOUT, capture=True)
    if status == 0:
        status, output = run_bounded(["wine", "winecfg", "/v", version], env, PREFIX_TIMEOUT,
                                     capture=True)
    if status == 0:
        # wineboot returns before the prefix's server has written the registry.
        status, output = run_bounded(["wineserver", "--wait"], env, PREFIX_TIMEOUT, capture=True)
    if status != 0:
        print(output, end="")
        raise RuntimeError("could not create the Wine prefix (status %d)" % status)
    # Windows has Tahoma among its fonts. Debian's Wine ships its own faces (Tahoma among them)
    # in a folder it does not load them from: they go where Windows keeps its fonts, listed as
    # Windows lists them, where DirectWrite looks for them.
    fonts = os.path.join(env["WINEPREFIX"], "drive_c", "windows", "Fonts")
    listed = {}
    for face in sorted(glob.glob(os.path.join(WINE_FONTS, "*.ttf"))):
        shutil.copy(face, fonts)
        name = os.path.basename(face)
        listed["%s (TrueType)" % os.path.splitext(name)[0]] = name
    keys = {r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts": listed}
    if log_pixels:
        # Where Windows keeps the scale of the display, and where Wine's older releases read it.
        keys[r"HKCU\Control Panel\Desktop"] = {"LogPixels": log_pixels}
        keys[r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"] = {
            "LogPixels": log_pixels}
    import_registry(env, keys)


def full_key(key):
    """A key's name as regedit writes it: HKLM\\Software as HKEY_LOCAL_MACHINE\\Software."""
    root, path = key.split("\\", 1)
    return "%s\\%s" % ({"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}[root], path)


def import_registry(env, keys):
    """Writes values into the prefix's registry in one regedit import, as from a .reg file:
    keys maps a key (HKLM\\... or HKCU\\...) to its values by name, "" naming the key's default
    value; a string is written as a string, an int as a DWORD."""
    quoted = lambda text: '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')  # noqa: E731
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in keys.items():
        lines.append("[%s]" % full_key(key))
        lines += ["%s=%s" % (quoted(name) if name else "@",
                             "dword:%08x" % value if isinstance(value, int) else quoted(value))
                  for name, value in values.items()]
        lines.append("")
    listing = os.path.join(env["WINEPREFIX"], "import.reg")
    with open(listing, "w", encoding="utf-16") as out:
        out.write("\r\n".join(lines) + "\r\n")
    status, output = run_bounded(["wine", "regedit", "/S", "Z:" + listing.replace("/", "\\")],
                                 env, PREFIX_TIMEOUT, capture=True)
    os.remove(listing)
    if status != 0:
        print(output, end="")
        raise RuntimeError("regedit could not import %s (status %d)" % (", ".join(keys), status))


def main():
    arguments = sys.argv[1:]
    keep_display = bool(arguments) and arguments[0] == "--display"
    if keep_display:
        arguments = arguments[1:]
    log_pixels = None
    if arguments[:1] == ["--log-pixels"] and len(arguments) > 1:
        log_pixels, arguments = int(arguments[1]), arguments[2:]
    if arguments and arguments[0] == "--":
        command = arguments[1:]
    else:
        command = ["wine"] + arguments
    if len(command) < 2 and command[:1] == ["wine"] or not command:
        sys.exit(__doc__)

    home = tempfile.mkdtemp(prefix="cluewick-wine-home-")
    prefix = os.path.join(home, "prefix")
    env = wine_environment(prefix, home, keep_display)
    try:
        make_prefix(env, log_pixels=log_pixels)
        status, _ = run_bounded(command, env, RUN_TIMEOUT)
        return status
    finally:
        # Stops this prefix's server and every program still running in it.
        subprocess.run(["wineserver", "--kill"], env=env, timeout=60, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "--wait"], env=env, timeout=60, stderr=subprocess.DEVNULL)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
