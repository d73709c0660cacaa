// SPDX-License-Identifier: MIT
#ifndef LAUNCHBACKEND_H
#define LAUNCHBACKEND_H

// The platform half of the document launcher. It knows nothing of Qt: plain UTF-8 text and a
// native window handle go in, and out comes whether the desktop accepted the request.

#include "launch/showstate.h"

#include <cstdint>
#include <string>

namespace launch {

// A native window handle (an HWND), or 0 for none. The desktops of Linux, X11 and Wayland
// alike, take no owner window: there it is passed on unused.
using NativeWindow = std::uintptr_t;

// Asks the desktop to open the target (an address or a document) with its default handler.
// Returns as soon as the desktop has accepted or refused the request; it never waits for the
// handler to finish.
bool openWithDefaultHandler(const std::string &target, const std::string &parameters, NativeWindow owner,
                            ShowState showState);

} // namespace launch

#endif // LAUNCHBACKEND_H
