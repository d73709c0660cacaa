// SPDX-License-Identifier: MIT
#include "app/wmain.h"

#include <QApplication>
#include <QScreen>

#include <cstdlib>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);

    wMain window;
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    const int status = application.exec();
    // The window is gone; the changes the viewer made are saved before the process ends. A
    // thread still inside a save must not see Qt torn down under it, nor be destroyed running.
    if (window.finishSaving() == Settings::SavingEnd::StillSaving)
        std::_Exit(status);
    return status;
}
