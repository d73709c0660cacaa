// SPDX-License-Identifier: MIT
#ifndef MESSAGEBOX_H
#define MESSAGEBOX_H

#include <QMessageBox>
#include <QString>

// The title of a message box that has none of its own.
inline constexpr QStringView applicationTitle = u"prjCluewick";

// A modal message box over the parent, its text shown as plain text. An empty title gives
// the application title.
QMessageBox::StandardButton showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &prompt, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

#endif // MESSAGEBOX_H
