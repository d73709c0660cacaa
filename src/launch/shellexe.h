// SPDX-License-Identifier: MIT
#ifndef SHELLEXE_H
#define SHELLEXE_H

#include "launch/launchbackend.h"
#include "launch/showstate.h"

#include <QString>

// Opens the target with the desktop's default handler, in the given show state, on behalf of
// the owner window (0 for none). A refusal is reported to the viewer here, in the one failure
// box; callers carry on either way. Returns whether the desktop accepted the request.
bool ShellExe(const QString &target, launch::NativeWindow ownerWindow, ShowState showState);

#endif // SHELLEXE_H
