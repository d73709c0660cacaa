// SPDX-License-Identifier: MIT
#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include "launch/launchbackend.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

// What a viewer sees of a message box, compared in one go.
struct MessageBoxLook {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool hasParent = false;
    // Its text shown as written, never read as markup.
    bool plainText = true;

    friend bool operator==(const MessageBoxLook &, const MessageBoxLook &) = default;
};
char *toString(const MessageBoxLook &look);

// The launcher's failure box: no parent, so it shows even over a minimised window.
MessageBoxLook launchFailureBox();
// A warning with OK over the window, as every problem in the viewer's input is told.
MessageBoxLook warningBox(const QString &title, const QString &text);

// What a test saw of one modal message box.
struct SeenMessageBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString focusBehind; // objectName of the focus widget of the window behind the box
    bool hasParent = false;
    bool plainText = false;

    MessageBoxLook look() const { return {title, text, icon, buttons, hasParent, plainText}; }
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

// One request that reached the desktop's side of ShellExe, as a test sees it.
struct RecordedLaunch {
    QString target;
    QString parameters;
    launch::NativeWindow ownerWindow = 0;
    int showState = 0; // in the Windows show-command numbering, as the backend receives it
};

// Stands in for the desktop under ShellExe while it lives: it records each request and
// answers with `accept`, and ShellExe does the rest (its failure box included). Tests that
// link cluewick_test_launcher get it in place of the platform's backend; a launch made while
// no recorder lives ends the test run.
class RecordingLauncher
{
public:
    RecordingLauncher();
    ~RecordingLauncher();
    Q_DISABLE_COPY_MOVE(RecordingLauncher)

    // Forgets what was recorded and accepts again, for the next test function.
    void reset();

    bool accept = true;
    QList<RecordedLaunch> launches;
    // Runs as each request arrives, before it is answered (to see the window at that moment).
    std::function<void()> onLaunch;
};

// Gives this test run a store of its own: XDG_CONFIG_HOME at a new temporary folder and, on
// Windows, the program's registry key emptied. Call before the first settings access.
QString isolateSettingsFolder();

// A process as /proc/<pid>/stat shows it (Linux).
struct ProcessStat {
    char state = 0;    // 'R' running, 'S' sleeping, 'T' stopped, 'Z' ended, not yet reaped; 0: gone
    qint64 parent = 0; // the parent's process id
};
ProcessStat processStat(qint64 pid);

#ifndef Q_OS_WIN
// Waits up to a minute for the child to stop itself (SIGSTOP) or end; true if it stopped.
bool waitUntilStopped(QProcess &process);

// Sends the signal to the child while QProcess still knows its process id, its zombie's at the
// latest. Once QProcess has reaped it the id reads 0, and kill(0, ...) would signal this whole
// process group: under ctest or a package build, other tests' stopped copies too.
void signalChild(const QProcess &process, int signal);
#endif

// The window's child of that objectName; a missing one ends the test run.
template<typename T = QWidget>
T *findControl(const QObject &window, const QString &name)
{
    auto *control = window.findChild<T *>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}

// Shows the window and makes it the active one, as a viewer's click would. Where the environment
// names CLUEWICK_EXPECTED_DEVICE_PIXEL_RATIO, the window must have that ratio too.
[[nodiscard]] bool showActive(QWidget &window);

// Python runs beside the Linux build only: under Wine, a Linux program's output has no way
// back through a Windows pipe.
#ifdef Q_OS_WIN
#define SKIP_WITHOUT_PYTHON() QSKIP("needs Python 3 on the test's own system; under Wine it is not")
#else
#define SKIP_WITHOUT_PYTHON()
#endif

// An address as Python's urllib.parse, which nobody here wrote, reads it: the query split
// and decoded as a form would be, blank values kept.
struct ParsedAddress {
    QString scheme;
    QString netloc;
    QString path;
    QString fragment;
    QList<std::pair<QString, QString>> query;
};
ParsedAddress parseWithPython(const QString &address);

#endif // TESTSUPPORT_H
