// SPDX-License-Identifier: MIT
// A bare window of the program's kind: its fixed size, one label and one text box, in the
// program's face (Tahoma 8.25 pt, registered from Wine's font files by interfaceFont() as the
// program registers it). Start-up, the first paint and memory are measured against it.
#include "app/controls.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(u"Bare window"_s);
    window.setFont(interfaceFont());
    window.setFixedSize(345, 468);
    auto *label = new QLabel(u"Please follow the steps above..."_s, &window);
    label->move(6, 447);
    auto *box = new QLineEdit(&window);
    box->setGeometry(57, 106, 201, 20);
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    return application.exec();
}
