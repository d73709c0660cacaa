// SPDX-License-Identifier: MIT
#include "modgui.h"

#include "app/wmain.h"

// Loads the program icon from five picture files, passes status text on to the window and shows
// modal message boxes that return the button chosen.
QIcon applicationIcon()
{
    QIcon icon;
    for (const auto *name : {"cluewick-16", "cluewick", "cluewick-48", "cluewick-128", "cluewick-256"})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(QLatin1StringView(name)));
    return icon;
}

void SetStatus(const QString &text)
{
    wMain::instance().setStatusLine(text);
}

QMessageBox::StandardButton showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &prompt, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title.isEmpty() ? applicationTitle.toString() : title, prompt, buttons, parent);
    // Qt's default is to guess the format, so a prompt that looks like markup would otherwise be
    // rendered as such.
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}
