# SPDX-License-Identifier: MIT
"""The installer of the Windows packages (data/windows/installer.nsi, built by Debian's NSIS):
its exit codes, which README.txt lists and winget's manifest reads, and its build, with lists of
exactly the files it installs, checks and its uninstaller removes."""

import os
import subprocess

import facts
from files import folder_files, write_text

INSTALLER = os.path.join(facts.REPO, "data", "windows", "installer.nsi")
SIGN = os.path.join(facts.HERE, "sign.sh")

# The installer's and uninstaller's exit codes: (code, its name in installer.nsi, what it
# means, whether the uninstaller gives it too, winget's reading of it). 0 to 2 are NSIS's own.
EXIT_CODES = [
    (0, None, "done", True, None),
    (1, None, "cancelled: the viewer chose Cancel, or No to a downgrade", True, "cancelledByUser"),
    (2, None, "NSIS's own failure: a damaged download, or an installer that could not start",
     True, None),
    (3, "EXIT_RUNNING", "Cluewick is running from the folder; nothing was changed", True,
     "packageInUse"),
    (4, "EXIT_UNINSTALL_FAILED", "the installed copy's uninstaller failed or could not start",
     False, "custom"),
    (5, "EXIT_IN_USE", "another file of the folder is in use (held open by a program) or "
     "read-only; nothing was changed", True, "fileInUse"),
    (6, "EXIT_WRITE_FAILED", "a file could not be written or removed part way: the install or "
     "removal is incomplete", True, "custom"),
    (7, "EXIT_REGISTRY", "the entry in Apps and features could not be written or removed", True,
     "custom"),
    (8, "EXIT_RIGHTS", "the rights of a folder outside Program Files could not be set", False,
     "custom"),
    (9, "EXIT_FOREIGN_FOLDER", "the folder chosen holds other files and no Cluewick; nothing "
     "was changed", False, "invalidParameter"),
    (10, "EXIT_INSTALLED_FOR_EVERYONE", "only for you (/CurrentUser), where Cluewick is "
     "installed for everyone: install for everyone (/AllUsers) to upgrade it; nothing was changed",
     False, "alreadyInstalled"),
    (11, "EXIT_DOWNGRADE", "a newer version is installed, and /S does not replace it with an "
     "older one; nothing was changed", False, "downgrade"),
    (740, "EXIT_NOT_ADMINISTRATOR", "for everyone without an administrator: /S without /AllUsers "
     "run unelevated (UAC off, or a deployment agent running as a standard user), or the "
     "elevated copy could not start; nothing was changed", True, "custom"),
    (1150, "EXIT_OLD_WINDOWS", "Windows is older than 10 version 1809; nothing was changed",
     False, "systemNotSupported"),
]


def exit_codes_table():
    return "\n".join("    %4d  %s%s" % (code, meaning, " (both)" if uninstaller else "")
                     for code, _, meaning, uninstaller, _ in EXIT_CODES)


def file_version(version):
    """The version as Windows' version resources hold it: four numbers."""
    numbers = version.split(".")
    return ".".join(numbers + ["0"] * (4 - len(numbers)))


def write_installer(project, folder, icon, path):
    """The installer of project's version (a facts.Facts) for the files of folder, at path."""
    install, uninstall, writable, subfolders = [], [], [], set()
    for directory, _, names in sorted(os.walk(folder)):
        relative = os.path.relpath(directory, folder)
        target = "$INSTDIR" if relative == "." else "$INSTDIR\\" + relative.replace("/", "\\")
        if names:
            install.append('SetOutPath "%s"' % target)
        for name in sorted(names):
            install.append('File "%s"' % os.path.join(directory, name))
            uninstall.append('Delete "%s\\%s"' % (target, name))
            writable.append('!insertmacro WRITABLE "%s"'
                            % os.path.normpath(os.path.join(relative, name)).replace("/", "\\"))
        if relative != ".":
            subfolders.add(target)
    # Deepest folders first, and only when empty.
    uninstall += ['RMDir "%s"' % sub for sub in sorted(subfolders, key=len, reverse=True)]
    lists = os.path.dirname(path)
    for name, lines in (("install", install), ("uninstall", uninstall), ("writable", writable)):
        write_text(os.path.join(lists, name + ".nsh"), "\n".join(lines) + "\n")
    size_kb = sum(os.path.getsize(os.path.join(folder, f)) for f in folder_files(folder)) // 1024
    command = ["makensis", "-V2", "-DVERSION=" + project.version,
               "-DFILE_VERSION=" + file_version(project.version), "-DPRODUCT=" + project.product,
               "-DCOPYRIGHT=" + project.copyright, "-DOUTFILE=" + path, "-DICON=" + icon,
               "-DABOUT_URL=" + project.about_url, "-DHELP_URL=" + project.help_url,
               "-DSIZE_KB=%d" % size_kb, "-DLICENCE=" + os.path.join(facts.REPO, "LICENSE"),
               "-DINSTALL_LIST=" + os.path.join(lists, "install.nsh"),
               "-DUNINSTALL_LIST=" + os.path.join(lists, "uninstall.nsh"),
               "-DWRITABLE_LIST=" + os.path.join(lists, "writable.nsh")]
    command += ["-D%s=%d" % (name, code) for code, name, _, _, _ in EXIT_CODES if name]
    if facts.signing():
        command.append("-DSIGN=" + SIGN)
    subprocess.run(command + [INSTALLER], check=True, env=facts.tool_environment(project))
