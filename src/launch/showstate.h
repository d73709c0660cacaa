// SPDX-License-Identifier: MIT
#ifndef SHOWSTATE_H
#define SHOWSTATE_H

// How the handler's window is asked to show, in the Windows show-command numbering, which the
// Windows backend hands to the shell as it is.
enum class ShowState : int {
    Normal = 1,
    Minimised = 2,
};

#endif // SHOWSTATE_H
