// SPDX-License-Identifier: MIT
#include "settings/settings.h"
#include "common/buildconfig.h"
#include "storechild.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>

using namespace Qt::StringLiterals;

// The store as a file, $XDG_CONFIG_HOME/Cluewick/<name>.conf, and what can go wrong with it:
// damage, no space, permissions, two copies saving at once, the file's mode and links. Read back by fresh processes.
namespace {

const QString &M = missingValue;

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
    void storeNotARegularFile_data();
    void storeNotARegularFile();
    void writeBackNeverUndoesANewerSave();
    void untouchedKeysNeverFailASave_data();
    void untouchedKeysNeverFailASave();
    void textsAsQSettingsHoldsThem_data();
    void textsAsQSettingsHoldsThem();
    void fileSizeLimitFailsTheSave();
    void scratchPlaceThatWorks_data();
    void scratchPlaceThatWorks();
    void scratchFolderMadeAgain();
    void scratchOfKilledRunsRemoved();
    void linksFollowedAsTheSystemDoes_data();
    void linksFollowedAsTheSystemDoes();
    void viewersFilesKept();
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
    // As root, why the unprivileged user cannot run the copy, if CLUEWICK_NO_OTHER_USER says so:
    // the tests whose writes that user makes then skip.
    QString noOtherUser;
    QString programCopy;
    // The scratch place of the children, $XDG_RUNTIME_DIR, as a viewer's session has it.
    QTemporaryDir runtimeFolder;
};

void SettingsFileTest::initTestCase()
{
    configHome = isolateSettingsFolder();
    folder = configHome + u"/Cluewick"_s;
    storeFile = folder + u'/' + Settings::applicationName() + u".conf"_s;
    QVERIFY(runtimeFolder.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
    if (::geteuid() != 0)
        return;
    noOtherUser = qEnvironmentVariable("CLUEWICK_NO_OTHER_USER");
    if (!noOtherUser.isEmpty())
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
    // A normal end leaves no scratch folder behind.
    const QStringList scratchLeft = QDir(runtimeFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
    for (const QString &name : scratchLeft)
        QDir(runtimeFolder.filePath(name)).removeRecursively();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(storeFile, QFile::ReadOwner | QFile::WriteOwner);
    QDir(storeFile).removeRecursively();
    QFile::remove(storeFile);
    for (const QString &name : unfinishedSaves(folder)) // when a test failed in a save
        QFile::remove(folder + u'/' + name);
    QFile::remove(folder); // when a test put a file in the folder's place
    QVERIFY2(scratchLeft.isEmpty(), qPrintable(u"left in the scratch place: "_s + scratchLeft.join(u' ')));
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
    startWithDefaultSignals(*process);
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
    if (!noOtherUser.isEmpty())
        QSKIP(qPrintable(u"as root, needs another user who can run this program: "_s + noOtherUser));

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
    if (killShim().isEmpty())
        QSKIP(needsKillShim);
    QVERIFY(writeAndSave(Persisted::EMail, u"kept"_s));
    const auto save = [](bool throughQSettings, const QString &key, const QString &text, const QString &stopAt) {
        return startKillShimChild(throughQSettings ? QStringList{u"qsettings-write"_s, key, text + u'0'}
                                                   : QStringList{u"write"_s, key, text, u"1"_s},
                                  KillShimAction::Stop, stopAt);
    };
    const auto first = save(firstIsQSettings, u"Name"_s, u"first"_s, u"before-rename:1"_s);
    QVERIFY(waitUntilStopped(*first));
    QVERIFY2(QFile::exists(storeFile + u".lock"_s), "the first copy stopped without the lock");
    const auto second = save(secondIsQSettings, u"Phone"_s, u"second"_s, u"lock-busy:1"_s);
    const bool secondWaited = waitUntilStopped(*second);
    signalChild(*first, SIGCONT);
    signalChild(*second, SIGCONT);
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

// A store that is, after its links, no regular file is neither replaced nor written into, nor
// read: the start is as with no store, and each save is refused. A link to /dev/null is the
// common way to keep no settings; the device here is one of the test's own.
void SettingsFileTest::storeNotARegularFile_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("linked"); // the store's name links to the node
    QTest::newRow("link to a null device") << u"device"_s << true;
    QTest::newRow("null device") << u"device"_s << false;
    QTest::newRow("link to a FIFO") << u"fifo"_s << true;
    QTest::newRow("FIFO") << u"fifo"_s << false;
    QTest::newRow("link to a folder") << u"folder"_s << true;
}

void SettingsFileTest::storeNotARegularFile()
{
    QFETCH(QString, node);
    QFETCH(bool, linked);
    QTemporaryDir elsewhere;
    const QString path = linked ? elsewhere.filePath(u"node"_s) : storeFile;
    const QByteArray name = QFile::encodeName(path);
    if (node == u"device") {
        if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("needs root, to make a device node (mknod)");
    } else if (node == u"fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    if (linked)
        QVERIFY(QFile::link(path, storeFile));
    struct stat before = {};
    QCOMPARE(::lstat(name.constData(), &before), 0);

    QCOMPARE(readInFreshProcess({u"Name"_s, u"Total Entries"_s}), (QStringList{M, M}));
    const auto writer = startStoreChild({u"write"_s, u"Name"_s, u"Ann"_s, u"1"_s});
    QVERIFY(writer->waitForFinished(60'000));
    QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
    QVERIFY2(writer->exitCode() == 1, "the save was not refused");
    struct stat after = {};
    QCOMPARE(::lstat(name.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_rdev, before.st_rdev);
    QCOMPARE(after.st_ino, before.st_ino);
    if (node == u"folder")
        QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    if (linked)
        QVERIFY(QFileInfo(storeFile).isSymLink());
    QFile::remove(storeFile);
}

// The load's write-back of a text read at start never undoes a save another copy made since:
// a copy started while another is still inside its save (stopped by the kill shim with the new
// store complete, then waiting for the lock behind it) keeps the other's newer name. Keys the
// store lacked are written with their texts when missing; a key the viewer changes is written.
void SettingsFileTest::writeBackNeverUndoesANewerSave()
{
    if (killShim().isEmpty())
        QSKIP(needsKillShim);
    QVERIFY(writeAndSave(Persisted::Name, u"Alice"_s));
    const auto saving =
        startKillShimChild({u"write"_s, u"Name"_s, u"Robert"_s, u"1"_s}, KillShimAction::Stop, u"before-rename:1"_s);
    QVERIFY(waitUntilStopped(*saving));
    const auto started = startKillShimChild({u"load"_s}, KillShimAction::Stop, u"lock-busy:1"_s);
    const bool startedWaited = waitUntilStopped(*started);
    signalChild(*saving, SIGCONT);
    QVERIFY(saving->waitForFinished(60'000));
    QCOMPARE(saving->exitCode(), 0);
    QVERIFY2(startedWaited, "the started copy did not wait for the lock");
    signalChild(*started, SIGCONT);
    QVERIFY(started->waitForFinished(60'000));
    QCOMPARE(started->exitCode(), 0);
    QCOMPARE(readInFreshProcess({u"Name"_s, u"Phone"_s, u"Total Entries"_s}),
             (QStringList{u"Robert0"_s, QString(), u"15"_s}));
    // A text typed over the same key is always written.
    QVERIFY(writeAndSave(Persisted::Name, u"Alice"_s));
    QCOMPARE(readInFreshProcess({u"Name"_s}), QStringList{u"Alice"_s});
}

// Keys a save was not given are kept as QSettings keeps them, and never make it fail, even where
// they read back otherwise: a hand-added list, escaped texts QSettings' form cannot hold.
void SettingsFileTest::untouchedKeysNeverFailASave_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kept"); // a key of the store that stays
    QTest::newRow("hand-added list") << "[Social]\nfollow=@cluewick, @puzzlefans\n"_ba << u"Social/follow"_s;
    QTest::newRow("escaped U+FEFF") << "[Mine]\nmark=\\xfeff\n"_ba << u"Mine/mark"_s;
    QTest::newRow("escaped lone surrogate") << "[Mine]\nhalf=\\xd800\n"_ba << u"Mine/half"_s;
    QTest::newRow("escaped U+FEFF among the details") << "[Settings]\nPhone=\\xfeff0123\n"_ba << u"Settings/Phone"_s;
}

void SettingsFileTest::untouchedKeysNeverFailASave()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, kept);
    QFile file(storeFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();

    QVERIFY2(writeAndSave(Persisted::Name, u"New"_s), "the save failed");
    QCOMPARE(readInFreshProcess({u"Name"_s}), QStringList{u"New"_s});
    const QStringList contents = storeContentsInFreshProcess();
    QVERIFY2(std::any_of(contents.cbegin(), contents.cend(),
                         [&](const QString &line) { return line.startsWith(kept + u'='); }),
             qPrintable(contents.join(u"; ")));
    // The load's write-back of every value, as each start makes it, goes in as well.
    const auto loader = startStoreChild({u"load"_s});
    QVERIFY(loader->waitForFinished(60'000));
    QCOMPARE(loader->exitCode(), 0);
}

// A box text is saved as typed where QSettings' form can hold it, and the rest of the save goes
// in where it cannot: the U+FEFF a text begins with goes (it would read as a byte-order mark), a
// lone surrogate is kept as U+FFFD.
void SettingsFileTest::textsAsQSettingsHoldsThem_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("held");
    const QChar bom = QChar::ByteOrderMark;
    const QChar replaced = QChar::ReplacementCharacter;
    QTest::newRow("leading U+FEFF") << bom + u"Ann"_s << u"Ann"_s;
    QTest::newRow("two leading U+FEFF") << QString(2, bom) + u"Ann"_s << u"Ann"_s;
    QTest::newRow("U+FEFF inside") << u"An"_s + bom + u"n"_s << u"An"_s + bom + u"n"_s;
    QTest::newRow("lone high surrogate at the end") << u"Ann"_s + QChar(0xd800) << u"Ann"_s + replaced;
    QTest::newRow("lone low surrogate inside") << u"A"_s + QChar(0xdc00) + u"nn"_s << u"A"_s + replaced + u"nn"_s;
    QTest::newRow("a pair of surrogates") << u"A\U0001F600"_s << u"A\U0001F600"_s;
    QTest::newRow("NUL") << QString::fromUtf16(u"A\0n", 3) << QString::fromUtf16(u"A\0n", 3);
    QTest::newRow("line breaks") << u"a\nb\r\nc\r"_s << u"a\nb\r\nc\r"_s;
    QTest::newRow("U+FFFE and U+FFFF") << u"\uFFFE\uFFFF"_s << u"\uFFFE\uFFFF"_s;
}

void SettingsFileTest::textsAsQSettingsHoldsThem()
{
    QFETCH(QString, typed);
    QFETCH(QString, held);
    Settings settings;
    settings.write(Persisted::Name, typed);
    settings.write(Persisted::Phone, u"0123"_s);
    QCOMPARE(settings.finishSaving(std::chrono::minutes(1)), Settings::SavingEnd::Saved);
    QCOMPARE(settings.read(Persisted::Name), typed); // the box keeps what was typed
    QCOMPARE(readInFreshProcess({u"Name"_s, u"Phone"_s}), (QStringList{held, u"0123"_s}));
}

// Past the file size limit a write fails as on a full disk, with the signal it raises ignored by
// the store: the program goes on, the save is refused, the store is as it was, no cut copy left.
void SettingsFileTest::fileSizeLimitFailsTheSave()
{
    QVERIFY(writeAndSave(Persisted::Name, u"Ann"_s));
    const QByteArray before = contentOf(storeFile);
    auto writer = std::make_unique<QProcess>();
    writer->setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL); // as a viewer's shell leaves it
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 512; // ulimit -f 1
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    writer->start(QCoreApplication::applicationFilePath(),
                  {u"--child"_s, u"write"_s, u"Name"_s, QString(1500, u'B'), u"1"_s});
    QVERIFY(writer->waitForFinished(60'000));
    QVERIFY2(writer->exitStatus() == QProcess::NormalExit, "the child was killed (by SIGXFSZ)");
    QCOMPARE(writer->exitCode(), 1);
    QCOMPARE(contentOf(storeFile), before);
    QCOMPARE(unfinishedSaves(folder), QStringList());
}

// Where $XDG_RUNTIME_DIR is set but cannot be used (after `su` it names another user's folder),
// the scratch file goes to a memory file system the user can write, or the temporary folder.
void SettingsFileTest::scratchPlaceThatWorks_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::newRow("not there") << u"missing"_s;
    QTest::newRow("a file") << u"file"_s;
    // As root the writer runs as the unprivileged user, for whom the folder is root's own 0700
    // one, as after `su`; otherwise the folder is the user's, but 0500.
    QTest::newRow("another user's, or not writable") << u"not usable"_s;
}

void SettingsFileTest::scratchPlaceThatWorks()
{
    QFETCH(QString, runtime);
    if (!noOtherUser.isEmpty())
        QSKIP(qPrintable(u"as root, needs another user who can run this program: "_s + noOtherUser));
    QTemporaryDir base;
    QVERIFY(QFile::setPermissions(
        base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    const QString path = base.filePath(u"runtime"_s);
    const QByteArray name = QFile::encodeName(path);
    if (runtime == u"file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (runtime == u"not usable") {
        QVERIFY(QDir().mkdir(path));
        QCOMPARE(::chmod(name.constData(), ::geteuid() == 0 ? 0700 : 0500), 0);
    }
    qputenv("XDG_RUNTIME_DIR", name);
    const auto writer = startAsStoreOwner({u"write"_s, u"Name"_s, u"Ann"_s, u"1"_s});
    QVERIFY(writer->waitForFinished(60'000));
    ::chmod(name.constData(), 0700);
    QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
    QVERIFY2(writer->exitCode() == 0, "the save failed");
    QCOMPARE(readInFreshProcess({u"Name"_s}), QStringList{u"Ann0"_s});
}

// The scratch folder that has gone while the program runs (a session's clean-up) is made again.
void SettingsFileTest::scratchFolderMadeAgain()
{
    Settings settings;
    settings.write(Persisted::Name, u"Ann"_s);
    QTRY_VERIFY_WITH_TIMEOUT(contentOf(storeFile).contains("Name=Ann"), 20'000);
    for (const QString &scratch : QDir(runtimeFolder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QVERIFY(QDir(runtimeFolder.filePath(scratch)).removeRecursively());
    settings.write(Persisted::Name, u"Bo"_s);
    QCOMPARE(settings.finishSaving(std::chrono::minutes(1)), Settings::SavingEnd::Saved);
    QCOMPARE(readInFreshProcess({u"Name"_s}), QStringList{u"Bo"_s});
}

// A run killed inside a save leaves its scratch folder; the next run removes it, as it can show
// it is the program's own and its run has ended: its owner file is held locked by no one. A
// folder of the same name without one, or one whose run lives (the lock held), stays.
void SettingsFileTest::scratchOfKilledRunsRemoved()
{
    if (killShim().isEmpty())
        QSKIP(needsKillShim);
    QVERIFY(writeAndSave(Persisted::Name, u"Ann"_s)); // a store to rename over
    const auto killed =
        startKillShimChild({u"write"_s, u"Name"_s, u"Ann"_s, u"1"_s}, KillShimAction::Kill, u"before-rename:1"_s);
    QVERIFY(killed->waitForFinished(60'000));
    QCOMPARE(killed->exitStatus(), QProcess::CrashExit);
    const QDir runtime(runtimeFolder.path());
    const QStringList left = runtime.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(left.size(), 1);

    const QString viewers = runtime.filePath(u"cluewick-abc123"_s);
    const QString live = runtime.filePath(u"cluewick-live00"_s);
    for (const QString &folder : {viewers, live}) {
        QVERIFY(QDir().mkdir(folder));
        QFile owner(folder + u"/owner"_s);
        QVERIFY(owner.open(QIODevice::WriteOnly));
    }
    QFile liveOwner(live + u"/owner"_s);
    QVERIFY(liveOwner.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(liveOwner.handle(), LOCK_EX | LOCK_NB), 0);
    QVERIFY(QFile::remove(viewers + u"/owner"_s));
    QFile viewersFile(viewers + u"/notes"_s);
    QVERIFY(viewersFile.open(QIODevice::WriteOnly));
    viewersFile.close();

    QVERIFY(writeAndSave(Persisted::Name, u"Bo"_s));
    QCOMPARE(runtime.entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{u"cluewick-abc123"_s, u"cluewick-live00"_s}));
    QVERIFY(QFile::exists(viewers + u"/notes"_s));
    liveOwner.close();
    QVERIFY(QDir(viewers).removeRecursively());
    QVERIFY(QDir(live).removeRecursively());
}

// Links are followed as the system follows them: a relative link is taken from the real folder
// it lies in, also where that folder is reached through a linked folder, and a dangling link
// names the store to be made. Layout: home/.config -> ../sync/config, and the store's name in
// it linking to ../../shared/<file>, which the system finds in sync/shared, not home/shared.
void SettingsFileTest::linksFollowedAsTheSystemDoes_data()
{
    QTest::addColumn<bool>("storeMade");
    QTest::newRow("store there") << true;
    QTest::newRow("dangling link, store not yet made") << false;
}

void SettingsFileTest::linksFollowedAsTheSystemDoes()
{
    QFETCH(bool, storeMade);
    QTemporaryDir base;
    for (const QString &made : {u"home"_s, u"sync/config/Cluewick"_s, u"sync/shared"_s, u"home/shared"_s})
        QVERIFY(QDir().mkpath(base.filePath(made)));
    QVERIFY(QFile::link(u"../sync/config"_s, base.filePath(u"home/.config"_s)));
    const QString storeName = QFileInfo(storeFile).fileName();
    QVERIFY(QFile::link(u"../../shared/"_s + storeName, base.filePath(u"sync/config/Cluewick/"_s + storeName)));
    const QString real = base.filePath(u"sync/shared/"_s + storeName);
    if (storeMade) {
        QFile file(real);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\nName=Old\n");
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base.filePath(u"home/.config"_s)));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome)); });

    const auto writer = startStoreChild({u"write"_s, u"Name"_s, u"New"_s, u"1"_s});
    QVERIFY(writer->waitForFinished(60'000));
    QCOMPARE(writer->exitCode(), 0);
    QCOMPARE(readInFreshProcess({u"Name"_s}), QStringList{u"New0"_s});
    QVERIFY(contentOf(real).contains("Name=New0"));
    QCOMPARE(QDir(base.filePath(u"home/shared"_s)).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(QFileInfo(base.filePath(u"sync/config/Cluewick/"_s + storeName)).isSymLink());
}

// Nothing of the viewer's is deleted: files named like the new file QSaveFile links beside the
// store (<name>.conf. and six letters or digits) stay, beside the store and beside the file a
// linked store names. A kill between QSaveFile's link and its rename may leave such a file
// behind; it is never told from the viewer's own, and so stays too.
void SettingsFileTest::viewersFilesKept()
{
    QTemporaryDir elsewhere;
    const QString real = elsewhere.filePath(u"real.conf"_s);
    const QString store = QFileInfo(storeFile).fileName();
    QStringList made;
    for (const QString &suffix : {u".backup"_s, u".Before"_s, u".v2draft"_s, u".Ab3dE9"_s}) {
        made.append(storeFile + suffix);
        made.append(real + suffix);
    }
    for (const QString &path : made) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the viewer's");
    }
    QVERIFY(writeAndSave(Persisted::Name, u"Ann"_s));
    QVERIFY(QFile::remove(storeFile));
    QVERIFY(QFile::link(real, storeFile));
    QVERIFY(writeAndSave(Persisted::Name, u"Bo"_s));
    QVERIFY(contentOf(real).contains("Name=Bo"));
    for (const QString &path : made) {
        QVERIFY2(contentOf(path) == "the viewer's", qPrintable(path + u" is gone"_s));
        QFile::remove(path);
    }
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
