// SPDX-License-Identifier: MIT
#include "app/wmain.h"

#include <QApplication>
#include <QScreen>

#include <cstdlib>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The desktop entry's name (data/cluewick.desktop.in), whatever the executable is called: a
    // Wayland desktop finds the window's icon and name by it (the window's app_id).
    QApplication::setDesktopFileName(QStringLiteral("cluewick"));

    wMain window;
    // Centred on X11 and Windows; a Wayland compositor places windows itself.
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    const int status = application.exec();
    // The window is gone; the changes the viewer made are saved before the process ends. A
    // thread still inside a save must not see Qt torn down under it, nor be destroyed running.
    if (window.finishSaving() == Settings::SavingEnd::StillSaving)
        std::_Exit(status);
    return status;
}
