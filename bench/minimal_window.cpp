// SPDX-License-Identifier: MIT
// The least a Qt 6 Widgets program can be: one empty window of the program's size. Start-up
// and memory are measured against it.
#include <QApplication>
#include <QWidget>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(u"Minimal window"_s);
    window.setFixedSize(345, 468);
    window.show();
    return application.exec();
}
