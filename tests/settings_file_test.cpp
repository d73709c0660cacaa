// SPDX-License-Identifier: MIT
#include "settings/settings.h"
#include "storechild.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

using namespace Qt::StringLiterals;

// The store as a file, $XDG_CONFIG_HOME/Cluewick/<name>.conf, and what can go wrong with it:
// damage, no space, permissions, the lock file of a save. Read back by fresh processes.
namespace {

const QString &M = missingValue;

// A child with the kill shim preloaded, which stops itself at those arrivals.
std::unique_ptr<QProcess> startStoppingChild(const QStringList &arguments, const QString &stopAt)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LD_PRELOAD"_s, qEnvironmentVariable("CLUEWICK_KILLSHIM"));
    environment.insert(u"CLUEWICK_STOP_AT"_s, stopAt);
    return startStoreChild(arguments, environment);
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

// Sets the file's modification time that long ago.
bool setAge(const QString &path, std::chrono::milliseconds age)
{
    using namespace std::chrono;
    const auto then = duration_cast<microseconds>((system_clock::now() - age).time_since_epoch()).count();
    const timeval time{then / 1'000'000, then % 1'000'000};
    const timeval times[2]{time, time};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

// What a save under way writes into its lock file: this process, alive, as the owner.
QByteArray liveOwner()
{
    QTemporaryDir folder;
    QLockFile lock(folder.filePath(u"owner.lock"_s));
    QFile written(folder.filePath(u"owner.lock"_s));
    if (!lock.tryLock() || !written.open(QIODevice::ReadOnly))
        qFatal("cannot take a lock in %s", qPrintable(folder.path()));
    return written.readAll();
}

// Root writes through permission bits: as root, the child that meets an unwritable store runs
// as this unprivileged user, over a store and folder that belong to it.
constexpr char storeUser[] = "nobody";
constexpr char storeGroup[] = "nogroup";

} // namespace

class SettingsFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void readingMissingValueCreatesNoFile();
    void damagedStore_data();
    void damagedStore();
    void unwritableStore_data();
    void unwritableStore();
    void lockJustCreatedIsWaitedFor();
    void abandonedLock_data();
    void abandonedLock();

private:
    // Runs the child command as the owner of the store: this user, or as root the unprivileged
    // one, who is given the store and its folder first.
    std::unique_ptr<QProcess> startAsStoreOwner(const QStringList &arguments);

    QString configHome;
    QString folder;
    QString storeFile;
    // As root: a copy of this program, under its own name, where the unprivileged user can run it.
    QTemporaryDir programFolder;
    QString programCopy;
};

void SettingsFileTest::initTestCase()
{
    configHome = isolateSettingsFolder();
    folder = configHome + u"/Cluewick"_s;
    storeFile = folder + u'/' + Settings::applicationName() + u".conf"_s;
    if (::geteuid() != 0)
        return;
    QVERIFY2(::getpwnam(storeUser) && ::getgrnam(storeGroup), "as root, needs the user nobody and the group nogroup");
    QVERIFY2(!QStandardPaths::findExecutable(u"setpriv"_s).isEmpty(), "as root, needs setpriv (util-linux)");
    const QFile::Permissions everyoneRuns = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(programFolder.isValid());
    QVERIFY(QFile::setPermissions(programFolder.path(), everyoneRuns));
    programCopy = programFolder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), programCopy));
    QVERIFY(QFile::setPermissions(programCopy, everyoneRuns));
}

void SettingsFileTest::init()
{
    QDir().mkpath(folder);
}

void SettingsFileTest::cleanup()
{
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(storeFile, QFile::ReadOwner | QFile::WriteOwner);
    QDir(storeFile).removeRecursively();
    QFile::remove(storeFile);
    QFile::remove(storeFile + u".lock"_s); // when a test failed while holding it
    QFile::remove(folder); // when a test put a file in the folder's place
}

std::unique_ptr<QProcess> SettingsFileTest::startAsStoreOwner(const QStringList &arguments)
{
    if (programCopy.isEmpty())
        return startStoreChild(arguments);
    const passwd *user = ::getpwnam(storeUser);
    const group *userGroup = ::getgrnam(storeGroup);
    QDirIterator files(configHome, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    QStringList paths{configHome};
    while (files.hasNext())
        paths.append(files.next());
    for (const QString &path : paths) {
        if (::lchown(QFile::encodeName(path).constData(), user->pw_uid, userGroup->gr_gid) != 0)
            qFatal("cannot give %s to %s", qPrintable(path), storeUser);
    }
    auto process = std::make_unique<QProcess>();
    process->start(QStandardPaths::findExecutable(u"setpriv"_s),
                   QStringList{u"--reuid="_s + QLatin1StringView(storeUser),
                               u"--regid="_s + QLatin1StringView(storeGroup), u"--clear-groups"_s, programCopy,
                               u"--child"_s}
                       + arguments);
    return process;
}

void SettingsFileTest::readingMissingValueCreatesNoFile()
{
    QCOMPARE(Settings().read(u"Total Entries"_s, u"15"_s), u"15"_s);
    QVERIFY(!QFile::exists(storeFile));
}

void SettingsFileTest::damagedStore_data()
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

void SettingsFileTest::damagedStore()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFile file(storeFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    QCOMPARE(readInFreshProcess(detailKeys), expected);

    // A save writes a whole, clean store again, keeping what could be read.
    QVERIFY(Settings().write(u"Phone"_s, u"999"_s));
    expected[1] = u"999"_s;
    QCOMPARE(readInFreshProcess(detailKeys), expected);
    QCOMPARE(runStoreChildToEnd({u"status"_s}), QStringList{QString::number(QSettings::NoError)});
}

void SettingsFileTest::unwritableStore_data()
{
    QTest::addColumn<QString>("how");
    // A damaged store is read with QSettings' FormatError, which must not hide the failed write.
    QTest::addColumn<bool>("damaged");
    // As root, the write is made by an unprivileged owner of the store (startAsStoreOwner).
    QTest::newRow("folder is a file") << u"folder is a file"_s << false;
    QTest::newRow("store is a folder") << u"store is a folder"_s << false;
    QTest::newRow("no space (file size limit)") << u"no space"_s << false;
    QTest::newRow("no space, store damaged") << u"no space"_s << true;
    QTest::newRow("read-only file") << u"read-only file"_s << false;
    QTest::newRow("read-only file, store damaged") << u"read-only file"_s << true;
    QTest::newRow("read-only folder") << u"read-only folder"_s << false;
    QTest::newRow("read-only folder, store damaged") << u"read-only folder"_s << true;
}

void SettingsFileTest::unwritableStore()
{
    QFETCH(QString, how);
    QFETCH(bool, damaged);

    QVERIFY(Settings().write(u"Name"_s, u"Ann"_s));
    if (damaged) {
        QFile file(storeFile);
        QVERIFY(file.open(QIODevice::Append));
        file.write("[Sett");
        file.close();
        QCOMPARE(runStoreChildToEnd({u"status"_s}), QStringList{QString::number(QSettings::FormatError)});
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

    // The child starts under the lowered file size limit.
    const auto writer = startAsStoreOwner({u"write"_s, u"Name"_s, u"Bob"_s, u"1"_s});
    const bool started = writer->waitForStarted(60'000);
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    QVERIFY(started);
    QVERIFY(writer->waitForFinished(60'000));
    QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
    QVERIFY2(writer->exitCode() == 1, "the write was not refused"); // 0: written; others: the child failed
    // Where the store is left, it is as it was; a store in the way of a folder reads as empty.
    QFile file(storeFile);
    const bool storeLeft = file.open(QIODevice::ReadOnly);
    if (storeLeft)
        QCOMPARE(file.readAll(), before);
    QCOMPARE(readInFreshProcess({u"Name"_s, u"Phone"_s}), (QStringList{storeLeft ? u"Ann"_s : M, M}));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(u".lock"_s), QStringList());
}

// A copy that has just created the lock file has neither locked it nor written itself into it
// yet: another copy saving then waits for it rather than take the empty file as abandoned. The
// kill shim stops the second copy before it first looks for a lock file, then the first right
// after it created one; let go, the second copy looks, and stops again when it comes back to look
// (it waits) or before it replaces the store (it went past the lock).
void SettingsFileTest::lockJustCreatedIsWaitedFor()
{
    if (qEnvironmentVariableIsEmpty("CLUEWICK_KILLSHIM"))
        QSKIP("needs the kill shim, named by CLUEWICK_KILLSHIM (set in the normal build's tests)");
    const QString lockFile = storeFile + u".lock"_s;
    // Qt replaces a store that exists through rename, where the shim can stop the second copy.
    QVERIFY(Settings().write(u"EMail"_s, u"kept"_s));
    const auto second = startStoppingChild({u"write"_s, u"Phone"_s, u"second"_s, u"1"_s},
                                           u"lock-opening:1 lock-opening:2 before-rename:1"_s);
    QVERIFY(waitUntilStopped(*second));
    const auto first = startStoppingChild({u"write"_s, u"Name"_s, u"first"_s, u"1"_s}, u"lock-created:1"_s);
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

    QCOMPARE(runStoreChildToEnd({u"status"_s}), QStringList{QString::number(QSettings::NoError)});
    QCOMPARE(readInFreshProcess({u"Name"_s, u"Phone"_s, u"EMail"_s}), (QStringList{u"first0"_s, u"second0"_s, u"kept"_s}));
    QVERIFY2(lockKept, "the second copy removed the lock file the first had just created");
    QVERIFY(!QFile::exists(lockFile));
}

// A save killed between creating the lock file and writing its owner leaves it empty and
// unlocked: the next save removes it once it is 2 s old, longer than a live save takes to lock
// and write it, and waits for it until then. A lock file another process holds (flock) or has
// written its owner into is never removed. The age is set on the lock file (its modification
// time) while the save is stopped just before it first looks; the kill shim stops the save again
// before it looks a second time, which it does only when it waits: in its own loop, or in QLockFile's.
void SettingsFileTest::abandonedLock_data()
{
    QTest::addColumn<int>("ageMs");      // of the lock file when the save first looks at it
    QTest::addColumn<QString>("holder"); // "flock", "flock after the first look", "owner written" or none
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty, unlocked, 1.5 s old") << 1500 << QString() << u"waited for, then removed"_s;
    // As after the clock was set back: the save waits for it a while only.
    QTest::newRow("empty, unlocked, dated an hour ahead") << -3'600'000 << QString() << u"waited for, then removed"_s;
    QTest::newRow("empty, unlocked, 2.5 s old") << 2500 << QString() << u"removed at once"_s;
    QTest::newRow("empty, unlocked, 1.5 s old, locked before it is 2 s old")
        << 1500 << u"flock after the first look"_s << u"stays"_s;
    QTest::newRow("empty, locked, just created") << 0 << u"flock"_s << u"stays"_s;
    QTest::newRow("empty, locked, 1.5 s old") << 1500 << u"flock"_s << u"stays"_s;
    QTest::newRow("empty, locked, 2.5 s old") << 2500 << u"flock"_s << u"stays"_s;
    QTest::newRow("empty, locked, an hour old") << 3'600'000 << u"flock"_s << u"stays"_s;
    QTest::newRow("owner written, unlocked, 2.5 s old") << 2500 << u"owner written"_s << u"stays"_s;
}

void SettingsFileTest::abandonedLock()
{
    QFETCH(int, ageMs);
    QFETCH(QString, holder);
    QFETCH(QString, expected);
    if (qEnvironmentVariableIsEmpty("CLUEWICK_KILLSHIM"))
        QSKIP("needs the kill shim, named by CLUEWICK_KILLSHIM (set in the normal build's tests)");
    const QString lockFile = storeFile + u".lock"_s;
    QVERIFY(Settings().write(u"EMail"_s, u"kept"_s));
    QFile lock(lockFile);
    QVERIFY(lock.open(QIODevice::NewOnly | QIODevice::WriteOnly));
    if (holder == u"owner written")
        QVERIFY(lock.write(liveOwner()) > 0 && lock.flush());
    if (holder == u"flock")
        QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
    const auto identity = fileIdentity(lockFile);

    const auto save = startStoppingChild({u"write"_s, u"Name"_s, u"saved"_s, u"1"_s},
                                         u"lock-opening:1 lock-opening:2"_s);
    QVERIFY(waitUntilStopped(*save));
    QVERIFY(setAge(lockFile, std::chrono::milliseconds(ageMs)));
    QElapsedTimer sinceFirstLook;
    sinceFirstLook.start();
    resume(*save);
    const bool lookedAgain = waitUntilStopped(*save);

    if (expected == u"removed at once") {
        QVERIFY2(!lookedAgain, "the save waited for a lock file old enough to be abandoned");
    } else {
        QVERIFY2(lookedAgain, "the save went past a lock file it had to wait for");
        QVERIFY2(fileIdentity(lockFile) == identity, "the save removed a lock file it had to wait for");
    }
    if (expected == u"waited for, then removed") {
        resume(*save);
        QVERIFY2(save->waitForFinished(60'000), "the save is still waiting for an abandoned lock file");
        QVERIFY2(sinceFirstLook.elapsed() >= 400, "the save did not wait for the lock file to be 2 s old");
    }
    if (expected == u"stays") {
        if (holder == u"flock after the first look")
            QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
        resume(*save);
        // Long enough for the lock file to be past 2 s old and looked at again, with room for a
        // loaded machine.
        const int holdMs = std::max(2000 - ageMs, 0) + 1000;
        QVERIFY2(!save->waitForFinished(holdMs), "the save went past a lock held by another process");
        QVERIFY2(fileIdentity(lockFile) == identity, "the save removed a lock held by another process");
        // Let go, as the holder's save does when done.
        QVERIFY(QFile::remove(lockFile));
        lock.close();
        QVERIFY(save->waitForFinished(60'000));
    }
    QCOMPARE(save->exitStatus(), QProcess::NormalExit);
    QCOMPARE(save->exitCode(), 0);
    QCOMPARE(readInFreshProcess({u"Name"_s, u"EMail"_s}), (QStringList{u"saved0"_s, u"kept"_s}));
    QVERIFY(!QFile::exists(lockFile));
}

int main(int argc, char *argv[])
{
    return runTestOrStoreChild<SettingsFileTest, QCoreApplication>(argc, argv);
}

#include "settings_file_test.moc"
