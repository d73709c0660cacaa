// SPDX-License-Identifier: MIT
#ifndef LAUNCHBACKEND_WIN_H
#define LAUNCHBACKEND_WIN_H

// Windows only, for tests of the Windows backend.

#include "launchbackend.h"

namespace launch {

// As openWithDefaultHandler(), except that the shell is asked to show no dialog of its own
// (SEE_MASK_FLAG_NO_UI). The program never calls it: its launches let the shell explain a
// failure to the viewer. An unattended test calls it, so that no dialog waits for an answer.
bool openWithDefaultHandlerSilently(const std::string &target, const std::string &parameters,
                                    NativeWindow owner, ShowState showState);

} // namespace launch

#endif // LAUNCHBACKEND_WIN_H
