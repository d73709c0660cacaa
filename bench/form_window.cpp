// SPDX-License-Identifier: MIT
// The least the program can show: its window's form, with the same controls, texts, fonts and
// icons, and no store, word list or launcher behind them. Start-up is measured against it.
#include "app/wmainform.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    wMainForm form;
    form.setupForm(&window);
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    return application.exec();
}
