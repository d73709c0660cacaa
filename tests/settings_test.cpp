// SPDX-License-Identifier: MIT
#include "settings/settings.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

using namespace Qt::StringLiterals;

// The store is read back by another run of this executable, which has the same application
// name: only a fresh process shows what is on disk, past QSettings' per-process cache.
//   settings_test --child read KEY...     prints each value as "=" and hex UTF-8, "-" when missing
//   settings_test --child status          prints QSettings' status after reading the store
//   settings_test --child write KEY TAG N writes TAG0 .. TAG(N-1) under KEY
namespace {

const QString missing = u"\u0001missing"_s;

int child(const QStringList &arguments)
{
    Settings settings;
    QTextStream out(stdout);
    const QString command = arguments.value(0);
    if (command == u"read") {
        for (const QString &key : arguments.mid(1)) {
            const QString value = settings.read(key, missing);
            out << (value == missing ? u"-"_s : u'=' + QString::fromLatin1(value.toUtf8().toHex())) << '\n';
        }
        return 0;
    }
    if (command == u"status") {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, u"Cluewick"_s, Settings::applicationName());
        store.allKeys();
        out << int(store.status()) << '\n';
        return 0;
    }
    if (command == u"write") {
        const int count = arguments.value(3).toInt();
        for (int i = 0; i < count; ++i) {
            if (!settings.write(arguments.value(1), arguments.value(2) + QString::number(i)))
                return 1;
        }
        return 0;
    }
    return 2;
}

// With stopAt, the child runs with the kill shim preloaded and stops itself at those arrivals.
QProcess *startChild(const QStringList &arguments, const QString &stopAt = {})
{
    auto *process = new QProcess;
    if (!stopAt.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LD_PRELOAD"_s, qEnvironmentVariable("CLUEWICK_KILLSHIM"));
        environment.insert(u"CLUEWICK_STOP_AT"_s, stopAt);
        process->setProcessEnvironment(environment);
    }
    process->start(QCoreApplication::applicationFilePath(), QStringList{u"--child"_s} + arguments);
    return process;
}

// Waits up to a minute for the child to stop itself or end; true if it stopped.
bool waitUntilStopped(QProcess &process)
{
    QDeadlineTimer deadline(60'000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (processStat(process.processId()).state == 'T')
            return true;
        process.waitForFinished(10);
    }
    return false;
}

void resume(const QProcess &process)
{
    ::kill(pid_t(process.processId()), SIGCONT);
}

// The file's identity: a lock file removed and created again is another file.
std::pair<dev_t, ino_t> fileIdentity(const QString &path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino};
}

QStringList runChild(const QStringList &arguments)
{
    std::unique_ptr<QProcess> process(startChild(arguments));
    if (!process->waitForFinished(60'000) || process->exitCode() != 0)
        qFatal("child %s failed", qPrintable(arguments.join(u' ')));
    return QString::fromUtf8(process->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

const QString M = u"<missing>"_s;

// What a fresh process reads for the keys; M for a missing key.
QStringList readFromDisk(const QStringList &keys)
{
    QStringList values;
    for (const QString &line : runChild(QStringList{u"read"_s} + keys))
        values.append(line == u"-" ? M : QString::fromUtf8(QByteArray::fromHex(line.mid(1).toLatin1())));
    return values;
}

const QStringList allKeys{u"Name"_s, u"Phone"_s, u"EMail"_s, u"Total Entries"_s, u"Entry Delay"_s};

} // namespace

class SettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void emptyTextCountsAsPresent();
    void roundTrip_data();
    void roundTrip();
    void damagedStore_data();
    void damagedStore();
    void unwritableStore_data();
    void unwritableStore();
    void twoCopiesAtOnce();
    void lockJustCreatedIsWaitedFor();

private:
    QString folder;
    QString storeFile;
};

void SettingsTest::initTestCase()
{
    folder = isolateSettingsFolder() + u"/Cluewick"_s;
    storeFile = folder + u'/' + Settings::applicationName() + u".conf"_s;
}

void SettingsTest::init()
{
    QDir().mkpath(folder);
}

void SettingsTest::cleanup()
{
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(storeFile, QFile::ReadOwner | QFile::WriteOwner);
    QDir(storeFile).removeRecursively();
    QFile::remove(storeFile);
    QFile::remove(folder); // when a test put a file in the folder's place
}

void SettingsTest::emptyTextCountsAsPresent()
{
    Settings settings;
    QCOMPARE(settings.read(u"Total Entries"_s, u"15"_s), u"15"_s);
    QVERIFY(!QFile::exists(storeFile)); // reading does not store the value when missing
    QVERIFY(settings.write(u"Total Entries"_s, QString()));
    QCOMPARE(settings.read(u"Total Entries"_s, u"15"_s), QString());
    QCOMPARE(readFromDisk({u"Total Entries"_s}), QStringList{QString()});
}

void SettingsTest::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("blanks around") << u"  Ann Smith \t "_s;
    QTest::newRow("quotes") << u"\"quoted\" and 'single'"_s;
    QTest::newRow("backslashes") << u"C:\\path\\n\\"_s;
    QTest::newRow("separators") << u"a;b,c=d#e ; x , y"_s;
    QTest::newRow("leading comma list") << u",a,b"_s;
    QTest::newRow("leading @") << u"@Variant(\\0\\0\\0\\x7f)"_s;
    QTest::newRow("line breaks") << u"one\ntwo\r\nthree\r"_s;
    QTest::newRow("section-like") << u"\n[Settings]\nName=evil"_s;
    QTest::newRow("non-ASCII") << u"Zoë Ørsted 山田 😀 \u00a0"_s;
    QTest::newRow("control characters") << u"\u0001\u0007\u001f\u007f"_s;
    QTest::newRow("letters in a number box") << u"5 sec"_s;
    QTest::newRow("100,000 characters") << QString(100'000, u'x') + u'y';
}

void SettingsTest::roundTrip()
{
    QFETCH(QString, text);
    Settings settings;
    for (const QString &key : allKeys)
        QVERIFY(settings.write(key, key + text));
    const QStringList onDisk = readFromDisk(allKeys);
    for (qsizetype i = 0; i < allKeys.size(); ++i) {
        QCOMPARE(onDisk.at(i), allKeys.at(i) + text);
        QCOMPARE(settings.read(allKeys.at(i), {}), allKeys.at(i) + text);
    }
}

void SettingsTest::damagedStore_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected"); // M where the key is missing

    QTest::newRow("truncated in a key") << "[Settings]\nName=Ann\nPhone=0123\nEMa"_ba
                                        << QStringList{u"Ann"_s, u"0123"_s, M, M, M};
    QTest::newRow("truncated in a section") << "[Settings]\nName=Ann\n[Sett"_ba
                                            << QStringList{u"Ann"_s, M, M, M, M};
    QTest::newRow("stray lines") << "garbage\n[Settings]\nName=Ann\n\xff\xfe\x00junk\n=\nEntry%20Delay=9\n"_ba
                                 << QStringList{u"Ann"_s, M, M, M, u"9"_s};
    QTest::newRow("unquoted commas") << "[Settings]\nName=Smith, Ann\n"_ba
                                     << QStringList{u"Smith, Ann"_s, M, M, M, M};
    QTest::newRow("binary") << QByteArray("\x00\x01\x02[\xff]\n\x00=\x00", 11) << QStringList{M, M, M, M, M};
    QTest::newRow("empty") << QByteArray() << QStringList{M, M, M, M, M};
}

void SettingsTest::damagedStore()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFile file(storeFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    QCOMPARE(readFromDisk(allKeys), expected);

    // A save writes a whole, clean store again, keeping what could be read.
    QVERIFY(Settings().write(u"Phone"_s, u"999"_s));
    expected[1] = u"999"_s;
    QCOMPARE(readFromDisk(allKeys), expected);
    QCOMPARE(runChild({u"status"_s}), QStringList{QString::number(QSettings::NoError)});
}

void SettingsTest::unwritableStore_data()
{
    QTest::addColumn<QString>("how");
    // A damaged store is read with QSettings' FormatError, which must not hide the failed write.
    QTest::addColumn<bool>("damaged");
    // CI runs as root, which writes through file permissions; the first four fail for root too.
    QTest::newRow("folder is a file") << u"folder is a file"_s << false;
    QTest::newRow("store is a folder") << u"store is a folder"_s << false;
    QTest::newRow("no space (file size limit)") << u"no space"_s << false;
    QTest::newRow("no space, store damaged") << u"no space"_s << true;
    QTest::newRow("read-only file") << u"read-only file"_s << false;
    QTest::newRow("read-only file, store damaged") << u"read-only file"_s << true;
    QTest::newRow("read-only folder") << u"read-only folder"_s << false;
    QTest::newRow("read-only folder, store damaged") << u"read-only folder"_s << true;
}

void SettingsTest::unwritableStore()
{
    QFETCH(QString, how);
    QFETCH(bool, damaged);
    if (how.startsWith(u"read-only") && ::geteuid() == 0)
        QSKIP("root writes through file permissions; the other rows fail for root too");

    QVERIFY(Settings().write(u"Name"_s, u"Ann"_s));
    if (damaged) {
        QFile file(storeFile);
        QVERIFY(file.open(QIODevice::Append));
        file.write("[Sett");
        file.close();
        QCOMPARE(runChild({u"status"_s}), QStringList{QString::number(QSettings::FormatError)});
    }
    const QByteArray before = [&] {
        QFile file(storeFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    rlimit oldLimit{};
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    if (how == u"folder is a file") {
        QVERIFY(QDir(folder).removeRecursively());
        QFile placeholder(folder);
        QVERIFY(placeholder.open(QIODevice::WriteOnly));
    } else if (how == u"store is a folder") {
        QVERIFY(QFile::remove(storeFile));
        QVERIFY(QDir().mkpath(storeFile));
    } else if (how == u"no space") {
        // Writing past the limit fails with EFBIG, as a full disk fails with ENOSPC.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = oldLimit;
        limit.rlim_cur = 0;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    } else if (how == u"read-only file") {
        QVERIFY(QFile::setPermissions(storeFile, QFile::ReadOwner));
    } else {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }

    Settings settings;
    const bool written = settings.write(u"Name"_s, u"Bob"_s);
    const QString read = settings.read(u"Phone"_s, u"none"_s);
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    QVERIFY(!written);
    QCOMPARE(read, u"none"_s);
    QFile file(storeFile);
    if (file.open(QIODevice::ReadOnly))
        QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(u".lock"_s), QStringList());
}

// Two copies under the same name saving at once: every save takes the lock, so the store
// stays readable and each key holds one of the texts written.
void SettingsTest::twoCopiesAtOnce()
{
    constexpr int saves = 150;
    std::unique_ptr<QProcess> first(startChild({u"write"_s, u"Name"_s, u"first"_s, QString::number(saves)}));
    std::unique_ptr<QProcess> second(startChild({u"write"_s, u"Name"_s, u"second"_s, QString::number(saves)}));
    std::unique_ptr<QProcess> third(startChild({u"write"_s, u"Phone"_s, u"third"_s, QString::number(saves)}));
    for (QProcess *process : {first.get(), second.get(), third.get()}) {
        QVERIFY(process->waitForFinished(120'000));
        QCOMPARE(process->exitCode(), 0);
    }
    QCOMPARE(runChild({u"status"_s}), QStringList{QString::number(QSettings::NoError)});
    const QStringList values = readFromDisk({u"Name"_s, u"Phone"_s});
    const QString last = QString::number(saves - 1);
    QVERIFY2(values.at(0) == u"first" + last || values.at(0) == u"second" + last, qPrintable(values.at(0)));
    // The third copy wrote another key: a save never drops a key it did not write.
    QCOMPARE(values.at(1), u"third" + last);
}

// A copy that has just created the lock file has neither locked it nor written itself into it
// yet: another copy saving then waits for it rather than take the empty file as abandoned. The
// kill shim stops the second copy before it first looks for a lock file, then the first right
// after it created one; let go, the second copy looks, and stops again when it comes back to look
// (it waits) or before it replaces the store (it went past the lock).
void SettingsTest::lockJustCreatedIsWaitedFor()
{
    if (qEnvironmentVariableIsEmpty("CLUEWICK_KILLSHIM"))
        QSKIP("needs the kill shim, named by CLUEWICK_KILLSHIM (set in the normal build's tests)");
    const QString lockFile = storeFile + u".lock"_s;
    // Qt replaces a store that exists through rename, where the shim can stop the second copy.
    QVERIFY(Settings().write(u"EMail"_s, u"kept"_s));
    std::unique_ptr<QProcess> second(startChild({u"write"_s, u"Phone"_s, u"second"_s, u"1"_s},
                                                u"lock-opening:1 lock-opening:2 before-rename:1"_s));
    QVERIFY(waitUntilStopped(*second));
    std::unique_ptr<QProcess> first(startChild({u"write"_s, u"Name"_s, u"first"_s, u"1"_s}, u"lock-created:1"_s));
    QVERIFY(waitUntilStopped(*first));
    QCOMPARE(QFileInfo(lockFile).size(), 0);
    const auto firstLock = fileIdentity(lockFile);

    resume(*second);
    QVERIFY(waitUntilStopped(*second));
    const bool lockKept = fileIdentity(lockFile) == firstLock;

    resume(*first);
    QVERIFY(first->waitForFinished(60'000));
    QCOMPARE(first->exitCode(), 0);
    do
        resume(*second);
    while (waitUntilStopped(*second));
    QCOMPARE(second->state(), QProcess::NotRunning);
    QCOMPARE(second->exitCode(), 0);

    QCOMPARE(runChild({u"status"_s}), QStringList{QString::number(QSettings::NoError)});
    QCOMPARE(readFromDisk({u"Name"_s, u"Phone"_s, u"EMail"_s}), (QStringList{u"first0"_s, u"second0"_s, u"kept"_s}));
    QVERIFY2(lockKept, "the second copy removed the lock file the first had just created");
    QVERIFY(!QFile::exists(lockFile));
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (arguments.value(0) == u"--child") {
        return child(arguments.mid(1));
    }
    SettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "settings_test.moc"
