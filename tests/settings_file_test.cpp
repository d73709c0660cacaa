// SPDX-License-Identifier: MIT
#include "settings/settings.h"
#include "common/buildconfig.h"
#include "storechild.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

using namespace Qt::StringLiterals;

// The store as a file, $XDG_CONFIG_HOME/Cluewick/<name>.conf, and what can go wrong with it:
// damage, no space, permissions, two copies saving at once, the file's mode and links. Read back by fresh processes.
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

// The names QSaveFile gives its new file beside the store, <name>.conf.XXXXXX, in the folder.
QStringList unfinishedSaves(const QString &folder)
{
    return QDir(folder).entryList({u"*.conf.??????"_s}, QDir::Files | QDir::Hidden);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    void handEditedCommasReadAsText_data();
    void handEditedCommasReadAsText();
    void unwritableStore_data();
    void unwritableStore();
    void twoCopiesKeepBothKeys_data();
    void twoCopiesKeepBothKeys();
    void unfinishedSavesRemoved();
    void storeFileKept_data();
    void storeFileKept();
    void otherSectionsSurvive();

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
    const QFile::Permissions everyoneRuns = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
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
    for (const QString &name : unfinishedSaves(folder)) // when a test failed in a save
        QFile::remove(folder + u'/' + name);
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
    QCOMPARE(Settings().read(Persisted::TotalEntries), u"15"_s);
    QVERIFY(!QFile::exists(storeFile));
}

void SettingsFileTest::damagedStore_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected"); // M where the key is missing

    QTest::newRow("truncated in a key") << "[Settings]\nName=Ann\nPhone=0123\nEMa"_ba
                                        << QStringList{u"Ann"_s, u"0123"_s, M, M, M};
    QTest::newRow("truncated in a section") << "[Settings]\nName=Ann\n[Sett"_ba << QStringList{u"Ann"_s, M, M, M, M};
    QTest::newRow("stray lines") << "garbage\n[Settings]\nName=Ann\n\xff\xfe\x00junk\n=\nEntry%20Delay=9\n"_ba
                                 << QStringList{u"Ann"_s, M, M, M, u"9"_s};
    QTest::newRow("unquoted commas") << "[Settings]\nName=Smith, Ann\n"_ba << QStringList{u"Smith, Ann"_s, M, M, M, M};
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

    QCOMPARE(readInFreshProcess(detailKeys()), expected);

    // A save writes a whole, clean store again, keeping what could be read.
    QVERIFY(writeAndSave(Persisted::Phone, u"999"_s));
    expected[1] = u"999"_s;
    QCOMPARE(readInFreshProcess(detailKeys()), expected);
    QCOMPARE(storeStatusInFreshProcess(), u"NoError"_s);
}

void SettingsFileTest::handEditedCommasReadAsText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected"); // anagram service, entry server, home page, word list

    const QString anagramService = buildconfig::anagramService.toString();
    const QString entryServer = buildconfig::entryServer.toString();
    const QString homePage = buildconfig::homePage.toString();
    const QString wordList = buildconfig::wordList.toString();
    // The blanks around an unquoted comma are not kept: the items are joined by a comma and a blank.
    QTest::newRow("home page holding a comma and a blank")
        << "[Addresses]\nHome%20Page=http://example.org/?a=1, 2\n"_ba
        << QStringList{anagramService, entryServer, u"http://example.org/?a=1, 2"_s, wordList};
    QTest::newRow("home page holding commas")
        << "[Addresses]\nHome%20Page=http://example.org/?a=1,2,3\n"_ba
        << QStringList{anagramService, entryServer, u"http://example.org/?a=1, 2, 3"_s, wordList};
    QTest::newRow("home page quoted, kept exactly")
        << "[Addresses]\nHome%20Page=\"http://example.org/?a=1,2\"\n"_ba
        << QStringList{anagramService, entryServer, u"http://example.org/?a=1,2"_s, wordList};
    QTest::newRow("anagram service and entry server holding commas")
        << "[Addresses]\nAnagram%20Service=a,b\nEntry%20Server=c,d\n"_ba
        << QStringList{u"a, b"_s, u"c, d"_s, homePage, wordList};
    QTest::newRow("word list holding a comma")
        << "[Word%20Finder]\nWord%20List=/tmp/words, british\n"_ba
        << QStringList{anagramService, entryServer, homePage, u"/tmp/words, british"_s};
}

void SettingsFileTest::handEditedCommasReadAsText()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFile file(storeFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();

    QCOMPARE(addressesInFreshProcess(), expected);
}

void SettingsFileTest::unwritableStore_data()
{
    QTest::addColumn<QString>("how");
    // A damaged store is read with QSettings' FormatError, which must not hide the failed write.
    QTest::addColumn<bool>("damaged");
    // As root, the write is made by an unprivileged owner of the store (startAsStoreOwner).
    QTest::newRow("folder is a file") << u"folder is a file"_s << false;
    QTest::newRow("store is a folder") << u"store is a folder"_s << false;
    // The limit lets the lock file and the scratch copy of the store be written, and cuts the new
    // store short: QSettings, which writes it first, reports no error for that.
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

    QVERIFY(writeAndSave(Persisted::Name, u"Ann"_s));
    if (damaged) {
        QFile file(storeFile);
        QVERIFY(file.open(QIODevice::Append));
        file.write("[Sett");
        file.close();
        QCOMPARE(storeStatusInFreshProcess(), u"FormatError"_s);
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
        limit.rlim_cur = 400;
        QVERIFY(before.size() < 200);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    } else if (how == u"read-only file") {
        QVERIFY(QFile::setPermissions(storeFile, QFile::ReadOwner));
    } else {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }

    // The child starts under the lowered file size limit. Its text makes a store past the limit.
    const auto writer = startAsStoreOwner({u"write"_s, u"Name"_s, QString(1000, u'B'), u"1"_s});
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
    QCOMPARE(unfinishedSaves(folder), QStringList());
}

// A save reads the store, sets its keys and writes the whole, all under QSettings' lock file:
// a second copy saving meanwhile waits for it, and then keeps the first copy's key. So does a
// copy of Cluewick 1.0, which saved through QSettings. The kill shim stops the first with its new
// store complete but not yet in place, and the second when it finds the lock held.
void SettingsFileTest::twoCopiesKeepBothKeys_data()
{
    QTest::addColumn<bool>("firstIsQSettings");
    QTest::addColumn<bool>("secondIsQSettings");
    QTest::newRow("two copies of this program") << false << false;
    QTest::newRow("Cluewick 1.0 saving while this one does") << false << true;
    QTest::newRow("this one saving while Cluewick 1.0 does") << true << false;
}

void SettingsFileTest::twoCopiesKeepBothKeys()
{
    QFETCH(bool, firstIsQSettings);
    QFETCH(bool, secondIsQSettings);
    if (qEnvironmentVariableIsEmpty("CLUEWICK_KILLSHIM"))
        QSKIP("needs the kill shim, named by CLUEWICK_KILLSHIM (set in the normal build's tests)");
    QVERIFY(writeAndSave(Persisted::EMail, u"kept"_s));
    const auto save = [](bool throughQSettings, const QString &key, const QString &text, const QString &stopAt) {
        return startStoppingChild(throughQSettings ? QStringList{u"qsettings-write"_s, key, text + u'0'}
                                                   : QStringList{u"write"_s, key, text, u"1"_s},
                                  stopAt);
    };
    const auto first = save(firstIsQSettings, u"Name"_s, u"first"_s, u"before-rename:1"_s);
    QVERIFY(waitUntilStopped(*first));
    QVERIFY2(QFile::exists(storeFile + u".lock"_s), "the first copy stopped without the lock");
    const auto second = save(secondIsQSettings, u"Phone"_s, u"second"_s, u"lock-busy:1"_s);
    const bool secondWaited = waitUntilStopped(*second);
    resume(*first);
    resume(*second);
    QVERIFY(first->waitForFinished(60'000));
    QCOMPARE(first->exitCode(), 0);
    QVERIFY2(secondWaited,
             qPrintable(u"the second copy ended (%1: %2) while the first held the lock"_s.arg(second->exitCode())
                            .arg(QString::fromLocal8Bit(second->readAllStandardError()))));
    QVERIFY(second->waitForFinished(60'000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(readInFreshProcess({u"Name"_s, u"Phone"_s, u"EMail"_s}),
             (QStringList{u"first0"_s, u"second0"_s, u"kept"_s}));
}

// What a kill between QSaveFile's link of the new file and its rename left (<name>.conf.XXXXXX,
// a copy of the viewer's details) goes with the first save of a run; other files stay.
void SettingsFileTest::unfinishedSavesRemoved()
{
    const QString store = QFileInfo(storeFile).fileName();
    const QStringList left{store + u".Ab3dE9"_s, store + u".zzzzzz"_s};
    const QStringList kept{store + u".lock2"_s, store + u".Ab3dE9x"_s, store + u".ab-dE9"_s, u"other.conf.Ab3dE9"_s};
    for (const QString &name : left + kept) {
        QFile file(folder + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(writeAndSave(Persisted::Name, u"Ann"_s));
    QStringList expected = kept;
    expected.append(store);
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    for (const QString &name : kept)
        QFile::remove(folder + u'/' + name);
}

// The store is replaced by a new file at every save: the new file keeps the old one's mode, a
// store made anew is its owner's only (it holds personal details), and a store that is a
// symbolic link, or a link to a link, stays one, the file at the end of the chain written.
void SettingsFileTest::storeFileKept_data()
{
    QTest::addColumn<int>("modeBefore"); // -1: no store yet
    QTest::addColumn<int>("links");      // between the store's name and the file
    QTest::addColumn<int>("modeAfter");

    QTest::newRow("made anew") << -1 << 0 << 0600;
    QTest::newRow("mode 0640 kept") << 0640 << 0 << 0640;
    QTest::newRow("mode 0644 kept") << 0644 << 0 << 0644;
    QTest::newRow("symbolic link to a 0640 file") << 0640 << 1 << 0640;
    QTest::newRow("link to a link to a 0640 file") << 0640 << 2 << 0640;
}

void SettingsFileTest::storeFileKept()
{
    QFETCH(int, modeBefore);
    QFETCH(int, links);
    QFETCH(int, modeAfter);
    QTemporaryDir elsewhere;
    const QString written = links > 0 ? elsewhere.filePath(u"real.conf"_s) : storeFile;
    if (modeBefore >= 0) {
        QFile file(written);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\nEMail=kept\nName=Old\n");
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(written).constData(), mode_t(modeBefore)), 0);
    }
    // The store's name links to the last link made, which links to the file.
    QStringList chain{written};
    for (int link = 1; link <= links; ++link) {
        const QString name = link == links ? storeFile : elsewhere.filePath(u"link%1.conf"_s.arg(link));
        QVERIFY(QFile::link(chain.constLast(), name));
        chain.append(name);
    }

    QVERIFY(writeAndSave(Persisted::Name, u"New"_s));
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(written).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), modeAfter);
    for (const QString &link : chain.mid(1))
        QVERIFY2(QFileInfo(link).isSymLink(), qPrintable(link + u" is no longer a link"_s));
    QVERIFY(contentOf(written).contains("Name=New"));
    QCOMPARE(readInFreshProcess({u"Name"_s, u"EMail"_s}), (QStringList{u"New"_s, modeBefore >= 0 ? u"kept"_s : M}));
    QCOMPARE(unfinishedSaves(QFileInfo(written).absolutePath()), QStringList());
}

// A save rewrites the whole store: every other section and key, hand-added ones and a list
// among them, reads as before through QSettings.
void SettingsFileTest::otherSectionsSurvive()
{
    QFile file(storeFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("; written by hand\n"
               "top=level\n"
               "[Addresses]\n"
               "Home Page=http://example.org/?a=1,2\n"
               "[My Own]\n"
               "odd key = \"quoted, with comma\" \n"
               "[Word Finder]\n"
               "Word List=/usr/share/dict/words\n"
               "[Settings]\n"
               "Name=Old\n"
               "Phone=@@at\n");
    file.close();
    const QStringList before = storeContentsInFreshProcess();
    QVERIFY(before.contains(u"My Own/odd key=quoted, with comma"_s));

    QVERIFY(writeAndSave(Persisted::Name, u"New"_s));
    QStringList expected = before;
    expected.replace(expected.indexOf(u"Settings/Name=Old"_s), u"Settings/Name=New"_s);
    QCOMPARE(storeContentsInFreshProcess(), expected);
    QCOMPARE(storeStatusInFreshProcess(), u"NoError"_s);
}

int main(int argc, char *argv[])
{
    return runTestOrStoreChild<SettingsFileTest, QCoreApplication>(argc, argv);
}

#include "settings_file_test.moc"
