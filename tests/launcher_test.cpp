// SPDX-License-Identifier: MIT
// The real launcher against a desktop whose http handler each run chooses (tests/support/desktop.py
// sets it up; GLib reads the XDG folders once per process, so each handler set-up is its own run).
#include "launch/shellexe.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

QList<QJsonObject> recordedStarts()
{
    QFile file(qEnvironmentVariable("CLUEWICK_RECORD_FILE"));
    QList<QJsonObject> starts;
    if (!file.open(QIODevice::ReadOnly))
        return starts;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            starts.append(QJsonDocument::fromJson(line).object());
    return starts;
}

// Children of this process that have exited but were not reaped.
QStringList zombieChildren()
{
    QStringList zombies;
    for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        const ProcessStat stat = processStat(pid.toLongLong());
        if (stat.state == 'Z' && stat.parent == QCoreApplication::applicationPid())
            zombies.append(pid);
    }
    return zombies;
}

// Whether the process has exited: gone, or a zombie waiting to be reaped. Looking does not
// reap it.
bool hasEnded(qint64 pid)
{
    const char state = processStat(pid).state;
    return state == 0 || state == 'Z';
}

// Whether GIO's library is in this process.
bool gioIsLoaded()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libgio-2.0.so");
}

} // namespace

// The recorder is the http handler.
class LauncherWithHandlerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QFile::remove(qEnvironmentVariable("CLUEWICK_RECORD_FILE")); }

    // A start does without GIO and the libraries it brings; the first launch opens it. Runs
    // before any other launch of this process.
    void gioIsOpenedAtTheFirstLaunch()
    {
        QVERIFY(!gioIsLoaded());
        QVERIFY(ShellExe(u"http://example.org/first"_s, 0, ShowState::Normal));
        QVERIFY(gioIsLoaded());
        QTRY_COMPARE(recordedStarts().size(), 1);
    }

    void addressArrivesAsOneUnchangedArgument_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("shell syntax") << u"http://127.0.0.1:9/$(touch injected)?a=`touch injected`&b=\"c\" 'd' e;f|g"_s;
        QTest::newRow("anagram query") << u"http://anagram.example.net/anagram/anagram.cgi?anagram=cat%20s&n=5"_s;
        QTest::newRow("non-ASCII") << u"http://example.org/Zoë/東京"_s;
    }

    void addressArrivesAsOneUnchangedArgument()
    {
        QFETCH(QString, address);
        MessageBoxWatcher boxes;
        QVERIFY(ShellExe(address, 0, ShowState::Normal));
        QTRY_COMPARE(recordedStarts().size(), 1);
        QCOMPARE(recordedStarts().first().value(u"argv").toArray(), QJsonArray{address});
        QVERIFY(!QFile::exists(u"injected"_s));
        QVERIFY(boxes.seen.isEmpty());
    }

    void returnsWithoutWaitingForTheHandler()
    {
        qputenv("CLUEWICK_RECORDER_SLEEP", "30");
        const bool accepted = ShellExe(u"http://example.org/"_s, 0, ShowState::Minimised);
        qunsetenv("CLUEWICK_RECORDER_SLEEP");
        QVERIFY(accepted);
        QTRY_COMPARE(recordedStarts().size(), 1);
        // The handler is still running: the launch did not wait for it.
        const auto handler = pid_t(recordedStarts().first().value(u"pid").toInteger());
        QCOMPARE(::kill(handler, 0), 0);
        ::kill(handler, SIGTERM);
    }

    void leavesNoZombie()
    {
        for (int i = 0; i < 3; ++i)
            QVERIFY(ShellExe(u"http://example.org/"_s + QString::number(i), 0, ShowState::Normal));
        QTRY_COMPARE(recordedStarts().size(), 3);
        // Once every handler has exited, none may be left unreaped.
        for (const QJsonObject &start : recordedStarts())
            QTRY_VERIFY_WITH_TIMEOUT(hasEnded(start.value(u"pid").toInteger()), 30'000);
        QTRY_COMPARE(zombieChildren(), QStringList());
    }

    // A local document goes to the handler of its content type, which is given its path.
    void documentArrivesAsItsFileAddress()
    {
        QTemporaryDir folder;
        // Characters that mean something in an address: a path is no address.
        const QString path = folder.filePath(u"notes %41 #1.txt"_s);
        QFile document(path);
        QVERIFY(document.open(QIODevice::WriteOnly) && document.write("claret\n") > 0);
        document.close();
        MessageBoxWatcher boxes;
        QVERIFY(ShellExe(path, 0, ShowState::Normal));
        QTRY_COMPARE(recordedStarts().size(), 1);
        QCOMPARE(recordedStarts().first().value(u"argv").toArray(), QJsonArray{path});
        QVERIFY(boxes.seen.isEmpty());
    }

    void missingDocumentGivesTheFailureBoxOnce()
    {
        MessageBoxWatcher boxes;
        QVERIFY(!ShellExe(u"/no/such/folder/document.txt"_s, 0, ShowState::Normal));
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().look(), launchFailureBox());
        QVERIFY(recordedStarts().isEmpty());
    }
};

// No handler can take the address: none is registered, or its program is missing, or GIO
// cannot be opened (tests/support/gioshim.c stands in for its library).
class LauncherWithoutHandlerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusalGivesTheFailureBoxOnce()
    {
        MessageBoxWatcher boxes;
        QVERIFY(!ShellExe(u"http://example.org/"_s, 0, ShowState::Normal));
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().look(), launchFailureBox());
        QVERIFY(recordedStarts().isEmpty());
    }
};

// launcher_test recorder|none|missing|gio-missing|gio-incomplete [QtTest arguments]
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QStringList arguments = application.arguments();
    const QString handler = arguments.size() > 1 ? arguments.takeAt(1) : QString();
    if (handler == u"recorder") {
        LauncherWithHandlerTest test;
        return QTest::qExec(&test, arguments);
    }
    if (handler == u"none" || handler == u"missing" || handler == u"gio-missing" || handler == u"gio-incomplete") {
        LauncherWithoutHandlerTest test;
        return QTest::qExec(&test, arguments);
    }
    qCritical("usage: launcher_test recorder|none|missing|gio-missing|gio-incomplete [test arguments]");
    return 2;
}

#include "launcher_test.moc"
