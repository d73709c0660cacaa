// SPDX-License-Identifier: MIT
#include "testsupport.h"

#include "settings/settings.h"
#include "storechild.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// Helpers for GUI tests: they answer message boxes from a timer, isolate the settings store,
// inspect and signal child processes, and check windows and addresses. The watcher works by
// polling: a modal box blocks the code that opened it but runs an event loop of its own, so the
// timer still fires and can record and click the box. Process state comes from /proc, which lets
// the wait for a stopped child distinguish stopping from ending. Address parsing is delegated to a
// Python process that answers in JSON.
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
    // whileOpen may run the event loop, and a poll firing in it would record this same box a
    // second time.
    poll.stop();
    SeenMessageBox seenBox;
    seenBox.title = box->windowTitle();
    seenBox.text = box->text();
    seenBox.icon = box->icon();
    seenBox.buttons = box->standardButtons();
    seenBox.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    seenBox.hasParent = box->parentWidget() != nullptr;
    seenBox.plainText = box->textFormat() == Qt::PlainText;
    // A window remembers its own focus widget while the box is active, whereas
    // QApplication::focusWidget() would name one inside the box.
    if (box->parentWidget() && box->parentWidget()->window()->focusWidget())
        seenBox.focusBehind = box->parentWidget()->window()->focusWidget()->objectName();
    seen.append(seenBox);
    if (whileOpen)
        whileOpen();
    QPointer<QMessageBox> guard(box);
    // button() returns null when the box has no such standard button, and then nothing is clicked.
    if (guard && guard->button(answer))
        guard->button(answer)->click();
    poll.start(5);
}

char *toString(const MessageBoxLook &look)
{
    const QString description = u"title "_s + look.title + u", text "_s + look.text + u", icon "_s
        + QString::number(look.icon) + u", buttons "_s + QString::number(look.buttons.toInt())
        + (look.hasParent ? u", over the window"_s : u", without parent"_s)
        + (look.plainText ? u", plain text"_s : u", text that may be read as markup"_s);
    // QTest frees the text with delete[], which matches qstrdup's allocation.
    return qstrdup(description.toUtf8().constData());
}

MessageBoxLook launchFailureBox()
{
    // The closing false is hasParent; plainText keeps its default of true.
    return {u"ShellExe()"_s, u"An unexpected error occured:\n    Maybe file doesn't exist?"_s, QMessageBox::Critical,
            QMessageBox::Ok, false};
}

MessageBoxLook warningBox(const QString &title, const QString &text)
{
    return {title, text, QMessageBox::Warning, QMessageBox::Ok, true};
}

QString isolateSettingsFolder()
{
    // Static, so the folder lasts until the process exits and repeated calls return the same path.
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
#ifdef Q_OS_WIN
    // The registry outlives the process: empty this program's key, which every run shares.
    clearStore();
#endif
    return folder.path();
}

ProcessStat processStat(qint64 pid)
{
    QFile stat(u"/proc/"_s + QString::number(pid) + u"/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // pid (comm) state ppid ...; comm may hold blanks and brackets, so read after its last ')'.
    const QByteArray line = stat.readAll();
    // With "42 (a) b) S 7 ...", the +2 skips the last bracket and the blank after it, leaving "S 7
    // ...": state 'S', parent 7.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // An empty read splits into a single empty field, so it too yields state 0.
    if (fields.size() < 2 || fields[0].size() != 1)
        return {};
    return {fields[0][0], fields[1].toLongLong()};
}

#ifndef Q_OS_WIN
bool waitUntilStopped(QProcess &process)
{
    QDeadlineTimer deadline(60'000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (processStat(process.processId()).state == 'T')
            return true;
        // Paces the loop at 10 ms and lets QProcess notice an exit, which updates the state the
        // loop tests.
        process.waitForFinished(10);
    }
    return false;
}

void signalChild(const QProcess &process, int signal)
{
    if (const qint64 id = process.processId(); id > 0)
        ::kill(pid_t(id), signal);
}
#endif

bool showActive(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window))
        return false;
    // A run at a raised scale or resolution would pass at a ratio of 1 as well.
    const QByteArray expectedRatio = qgetenv("CLUEWICK_EXPECTED_DEVICE_PIXEL_RATIO");
    // Compared exactly; text that is no number converts to 0 and so fails the check.
    if (!expectedRatio.isEmpty() && window.devicePixelRatio() != expectedRatio.toDouble()) {
        qWarning("the window's device pixel ratio is %g, not %s", window.devicePixelRatio(), expectedRatio.constData());
        return false;
    }
    return true;
}

ParsedAddress parseWithPython(const QString &address)
{
    QProcess python;
    python.start(QString::fromUtf8(CLUEWICK_TEST_PYTHON),
                 {u"-c"_s,
                  u"import sys, json, urllib.parse as u\n"
                  "p = u.urlsplit(sys.argv[1])\n"
                  "q = u.parse_qsl(p.query, keep_blank_values=True, strict_parsing=True,"
                  " errors='strict')\n"
                  "print(json.dumps([p.scheme, p.netloc, p.path, p.fragment, q]))"_s,
                  address});
    if (!python.waitForFinished() || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        qFatal("Python could not read %s: %s", qPrintable(address), python.readAllStandardError().constData());

    const QJsonArray parsed = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ParsedAddress result{
        parsed.at(0).toString(), parsed.at(1).toString(), parsed.at(2).toString(), parsed.at(3).toString(), {}};
    // Pairs are kept in a list, so repeated names and their order survive.
    for (const QJsonValue &pair : parsed.at(4).toArray())
        result.query.append({pair[0].toString(), pair[1].toString()});
    return result;
}
