// SPDX-License-Identifier: MIT
#include "shellexe.h"

#include "common/messagebox.h"

using namespace Qt::StringLiterals;

namespace {

// The launcher's failure box. It has no parent, so it shows even while the window is minimised.
void showLaunchFailure()
{
    showMessage(nullptr, QMessageBox::Critical, u"ShellExe()"_s,
                u"An unexpected error occured:\n    Maybe file doesn't exist?"_s);
}

} // namespace

bool ShellExe(const QString &target, launch::NativeWindow ownerWindow, ShowState showState)
{
    // No caller has parameters for the handler.
    const bool accepted = launch::openWithDefaultHandler(target.toStdString(), std::string(), ownerWindow, showState);
    if (!accepted)
        showLaunchFailure();
    return accepted;
}
