// SPDX-License-Identifier: MIT
#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

// What a test saw of one modal message box.
struct SeenMessageBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString focusBehind; // objectName of the focus widget of the window behind the box
    bool hasParent = false;
};

// Answers every modal message box that appears while it lives, and records each one.
class MessageBoxWatcher : public QObject
{
public:
    explicit MessageBoxWatcher(QMessageBox::StandardButton answer = QMessageBox::Ok);

    QList<SeenMessageBox> seen;
    // Runs while a box is open, before it is answered (to let time pass behind it).
    std::function<void()> whileOpen;

private:
    void answerOpenBox();

    QMessageBox::StandardButton answer;
    QTimer poll;
};

// One call of the launcher, as a test sees it.
struct RecordedLaunch {
    QString target;
    QString parameters;
    WId ownerWindow = 0;
    int showState = 0;
};

// A launcher that records its calls instead of opening anything. A refused launch shows the
// real failure box, as the real launcher does.
class RecordingLauncher
{
public:
    bool accept = true;
    QList<RecordedLaunch> launches;

    std::function<bool(const QString &, const QString &, WId, int)> launcher();
};

// The window's control of that objectName; a missing one ends the test run at once.
template<typename T = QWidget>
T *findControl(const QWidget *window, const QString &name)
{
    auto *widget = window->findChild<T *>(name);
    if (!widget)
        qFatal("no control %s", qPrintable(name));
    return widget;
}

// Points XDG_CONFIG_HOME at a new temporary folder; call before the first settings access.
QString isolateSettingsFolder();

#endif // TESTSUPPORT_H
