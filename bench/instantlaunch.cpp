// SPDX-License-Identifier: MIT
// The desktop's side of ShellExe for window_bench: it accepts every request at once, so that a
// tick's figure is the window's and the run's own work, not the desktop's.
#include "launch/launchbackend.h"

namespace launch {

bool openWithDefaultHandler(const std::string &, const std::string &, NativeWindow, ShowState)
{
    return true;
}

} // namespace launch
