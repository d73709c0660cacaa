// SPDX-License-Identifier: MIT
#ifndef LAUNCHBACKEND_WIN_H
#define LAUNCHBACKEND_WIN_H

// Windows only: the shell request behind openWithDefaultHandler(), for the backend's own test.

#include "launchbackend.h"

namespace launch {

// Opens the target through ShellExecuteExW with the verb "open", adding the given SEE_MASK_
// flags to the request's own. openWithDefaultHandler() adds none, so that the shell may explain
// a failure to the viewer in a dialog of its own; an unattended test adds SEE_MASK_FLAG_NO_UI,
// so that no dialog waits for an answer.
bool shellOpen(const std::string &target, const std::string &parameters, NativeWindow owner, ShowState showState,
               unsigned long extraMask);

} // namespace launch

#endif // LAUNCHBACKEND_WIN_H
