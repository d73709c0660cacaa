// SPDX-License-Identifier: MIT
#include "testsupport.h"

#include "launch/shellexe.h"

#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

MessageBoxWatcher::MessageBoxWatcher(QMessageBox::StandardButton answer)
    : answer(answer)
{
    connect(&poll, &QTimer::timeout, this, &MessageBoxWatcher::answerOpenBox);
    poll.start(5);
}

void MessageBoxWatcher::answerOpenBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    poll.stop();
    SeenMessageBox seenBox;
    seenBox.title = box->windowTitle();
    seenBox.text = box->text();
    seenBox.icon = box->icon();
    seenBox.buttons = box->standardButtons();
    seenBox.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    seenBox.hasParent = box->parentWidget() != nullptr;
    if (box->parentWidget() && box->parentWidget()->window()->focusWidget())
        seenBox.focusBehind = box->parentWidget()->window()->focusWidget()->objectName();
    seen.append(seenBox);
    if (whileOpen)
        whileOpen();
    QPointer<QMessageBox> guard(box);
    if (guard && guard->button(answer))
        guard->button(answer)->click();
    poll.start(5);
}

std::function<bool(const QString &, const QString &, WId, int)> RecordingLauncher::launcher()
{
    return [this](const QString &target, const QString &parameters, WId ownerWindow, int showState) {
        launches.append({target, parameters, ownerWindow, showState});
        if (!accept)
            showLaunchFailure();
        return accept;
    };
}

QString isolateSettingsFolder()
{
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    return folder.path();
}
