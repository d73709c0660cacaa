// SPDX-License-Identifier: MIT
#ifndef MODGUI_H
#define MODGUI_H

#include <QIcon>
#include <QMessageBox>
#include <QString>

// The title of a message box that has none of its own.
inline constexpr QStringView applicationTitle = u"prjCluewick";

// The program's icon in every size its icon set is drawn in, so that the title bar, the task
// bar and the window switcher each get a picture of their own size rather than a scaled one.
QIcon applicationIcon();

// Writes the status line of the program's window: its caption and its tooltip.
void SetStatus(const QString &text);

// A modal message box over the parent, its text shown as plain text. An empty title gives
// the application title.
QMessageBox::StandardButton showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &prompt,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

#endif // MODGUI_H
