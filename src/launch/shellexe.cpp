// SPDX-License-Identifier: MIT
#include "shellexe.h"

#include "launch/launchbackend.h"

#include "common/messagebox.h"

namespace {

// The launcher's failure box. It has no parent, so it shows even while the window is minimised.
void showLaunchFailure()
{
    showMessage(nullptr, QMessageBox::Critical, QStringLiteral("ShellExe()"),
                QStringLiteral("An unexpected error occured:\n    Maybe file doesn't exist?"));
}

} // namespace

bool ShellExe(const QString &target, WId ownerWindow, ShowState showState)
{
    // No caller has parameters for the handler.
    const bool accepted = launch::openWithDefaultHandler(target.toStdString(), std::string(),
                                                         launch::NativeWindow(ownerWindow), showState);
    if (!accepted)
        showLaunchFailure();
    return accepted;
}
