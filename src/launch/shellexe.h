// SPDX-License-Identifier: MIT
#ifndef SHELLEXE_H
#define SHELLEXE_H

#include <QString>
#include <QWidget>

// Opens the target with the desktop's default handler, in the given show state (1 normal,
// 2 minimised) on behalf of the owner window (0 for none). A refusal is reported to the viewer
// here, in the one failure box; callers carry on either way. Returns whether the desktop
// accepted the request.
bool ShellExe(const QString &target, const QString &parameters, WId ownerWindow, int showState);

// The launcher's failure box. It has no parent, so it shows even while the window is minimised.
void showLaunchFailure();

#endif // SHELLEXE_H
