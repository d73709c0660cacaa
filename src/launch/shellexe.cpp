// SPDX-License-Identifier: MIT
#include "shellexe.h"

#include "launch/launchbackend.h"

#include "app/modgui.h"

bool ShellExe(const QString &target, const QString &parameters, WId ownerWindow, int showState)
{
    const bool accepted = launch::openWithDefaultHandler(target.toStdString(), parameters.toStdString(),
                                                         launch::NativeWindow(ownerWindow), showState);
    if (!accepted)
        showLaunchFailure();
    return accepted;
}

void showLaunchFailure()
{
    showMessage(nullptr, QMessageBox::Critical, QStringLiteral("ShellExe()"),
                QStringLiteral("An unexpected error occured:\n    Maybe file doesn't exist?"));
}
