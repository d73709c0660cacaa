// SPDX-License-Identifier: MIT
#include "storechild.h"
#include "windowtest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

// The window on the store as a file: what the file holds, and a damaged file, a full disk, a
// folder in the way, a slow disk and one whose syncs fail. The slow and failing disk is the disk
// shim, preloaded into this test in the normal build (LD_PRELOAD) and set through its variables.
namespace {

bool diskShimLoaded()
{
    return qEnvironmentVariable("LD_PRELOAD").contains(u"diskshim"_s);
}

// One sync call the disk shim recorded, times on the monotonic clock in ms.
struct LoggedSync {
    QString call;
    bool onMainThread;
    double start;
    double end;
};

QList<LoggedSync> loggedSyncs(const QString &log)
{
    QList<LoggedSync> syncs;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return syncs;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 5)
            syncs.append({QString::fromLatin1(fields[0]), fields[2] == "main", fields[3].toDouble(), fields[4].toDouble()});
    }
    return syncs;
}

double monotonicMs()
{
    QElapsedTimer now;
    now.start();
    return double(now.msecsSinceReference());
}

} // namespace

class PersistedSettingsFileTest : public WindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void storeFileAsWritten();
    void damagedStoreStillStarts();
    void unwritableStore_data();
    void unwritableStore();
    void typingWaitsForNoSync();
    void exitWaitsForAPendingSyncBriefly();

private:
    QLineEdit *box(const QString &name) const { return control<QLineEdit>(name); }
    // The raw lines of the store file: what is on disk, not what a reader has cached.
    QStringList storedLines() const;

    QString folder;
    QString storeFile;
    rlimit fileSizeLimit{}; // as the tests found it
};

void PersistedSettingsFileTest::initTestCase()
{
    WindowTest::initTestCase();
    folder = settingsFolder + u"/Cluewick"_s;
    storeFile = folder + u'/' + Settings::applicationName() + u".conf"_s;
    ::getrlimit(RLIMIT_FSIZE, &fileSizeLimit);
}

// Each test puts the disk's faults in place first, then opens the window itself.
void PersistedSettingsFileTest::init()
{
}

void PersistedSettingsFileTest::cleanup()
{
    for (const char *variable : {"CLUEWICK_SYNC_DELAY_MS", "CLUEWICK_SYNC_ERROR", "CLUEWICK_WRITE_ERROR", "CLUEWICK_SYNC_LOG"})
        qunsetenv(variable);
    WindowTest::cleanup();
    ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit); // when a test failed under a lower one
    QFile::remove(folder); // when a test put a file in the folder's place
    QFile::remove(storeFile);
}

QStringList PersistedSettingsFileTest::storedLines() const
{
    QFile file(storeFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Only what the viewer changed is written, under its section, a blank in a key as "%20".
void PersistedSettingsFileTest::storeFileAsWritten()
{
    QVERIFY(openWindow());
    QTest::keyClicks(box(u"txtPhone"_s), u"0"_s);
    QCOMPARE(storedLines(), (QStringList{u"[Settings]"_s, u"Phone=0"_s}));
    QLineEdit *name = box(u"txtName"_s);
    QTest::keyClick(name, 'A');
    QCOMPARE(storedLines(), (QStringList{u"[Settings]"_s, u"Name=A"_s, u"Phone=0"_s}));
    QTest::keyClick(name, Qt::Key_Backspace);
    QLineEdit *total = box(u"txtTotalEntries"_s);
    total->selectAll();
    QTest::keyClick(total, Qt::Key_Delete);
    QCOMPARE(storedLines(), (QStringList{u"[Settings]"_s, u"Name="_s, u"Phone=0"_s, u"Total%20Entries="_s}));
}

void PersistedSettingsFileTest::damagedStoreStillStarts()
{
    QDir().mkpath(folder);
    QFile file(storeFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Settings]\nName=Ann\n\x01stray\nEntry%20Delay=9\nPhone=12");
    file.close();

    MessageBoxWatcher boxes;
    QVERIFY(openWindow());
    QCOMPARE(box(u"txtName"_s)->text(), u"Ann"_s);
    QCOMPARE(box(u"txtPhone"_s)->text(), u"12"_s);
    QCOMPARE(box(u"txtEMail"_s)->text(), QString());
    QCOMPARE(box(u"txtTotalEntries"_s)->text(), u"15"_s);
    QCOMPARE(box(u"txtEntryDelay"_s)->text(), u"9"_s);
    QTest::qWait(20);
    QVERIFY(boxes.seen.isEmpty());
}

void PersistedSettingsFileTest::unwritableStore_data()
{
    QTest::addColumn<QString>("fault");
    // As root only these fail: file permissions do not stop root.
    QTest::newRow("folder is a file, failing at the first keystroke") << u"folder is a file"_s;
    QTest::newRow("no space, failing while loading") << u"no space"_s;
    // Damaged while the program runs, the store is read again by the next save, with a
    // FormatError that must not hide the failed write.
    QTest::newRow("no space, store damaged while running, failing at the first keystroke")
        << u"damaged, no space"_s;
    QTest::newRow("disk full (ENOSPC), failing at the first keystroke") << u"disk full"_s;
    // The write succeeds; the sync after it fails, off the window's thread.
    QTest::newRow("sync fails (EIO) after the first keystroke") << u"sync fails"_s;
}

void PersistedSettingsFileTest::unwritableStore()
{
    QFETCH(QString, fault);
    const bool failsWhileLoading = fault == u"no space";
    const bool failsOnTheDisk = fault == u"disk full" || fault == u"sync fails";
    if (failsOnTheDisk && !diskShimLoaded())
        QSKIP("needs the disk shim preloaded (LD_PRELOAD, set in the normal build's tests)");
    const QString log = QDir::temp().filePath(u"cluewick-syncs-"_s + QString::number(QCoreApplication::applicationPid()));
    QFile::remove(log);
    if (failsOnTheDisk) {
        QVERIFY(openWindow());
        box(u"txtName"_s)->setText(u"Ann"_s);
        qputenv(fault == u"disk full" ? "CLUEWICK_WRITE_ERROR" : "CLUEWICK_SYNC_ERROR", fault == u"disk full" ? "28" : "5");
        qputenv("CLUEWICK_SYNC_LOG", QFile::encodeName(log));
    } else if (fault == u"folder is a file") {
        QDir(folder).removeRecursively();
        QFile placeholder(folder);
        QVERIFY(placeholder.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(openWindow());
        box(u"txtName"_s)->setText(u"Ann"_s);
        // Loading writes "Ann" back.
        if (failsWhileLoading)
            window_.reset();
        if (fault == u"damaged, no space") {
            QFile file(storeFile);
            QVERIFY(file.open(QIODevice::Append));
            file.write("[Sett");
        }
        // Writing past the limit fails as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = fileSizeLimit;
        limit.rlim_cur = 0;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }

    MessageBoxWatcher boxes;
    if (!window_) {
        window_ = std::make_unique<wMain>();
        QVERIFY(boxes.seen.isEmpty()); // nothing shows before the window does
        window_->show();
        if (failsWhileLoading)
            QTRY_COMPARE(boxes.seen.size(), 1);
        QApplication::setActiveWindow(window_.get());
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }
    QLineEdit *name = box(u"txtName"_s);
    name->setFocus();
    // The viewer is told of the first write that failed, and only once.
    QTest::keyClick(name, 'x');
    QTRY_COMPARE(boxes.seen.size(), 1);
    QTest::keyClicks(name, u"yz"_s);
    QTest::keyClicks(box(u"txtPhone"_s), u"123"_s);
    const double lastKey = monotonicMs();
    // A failing sync tells of itself later: wait for the syncs of the last keys to have failed.
    if (fault == u"sync fails")
        QTRY_VERIFY_WITH_TIMEOUT(!loggedSyncs(log).isEmpty() && loggedSyncs(log).constLast().start >= lastKey, 10'000);
    QTest::qWait(20);
    ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit);
    QFile::remove(log);

    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().look(),
             warningBox(u"Settings not saved.."_s,
                        u"Your details cannot be saved, so they will not be there at the next start."_s));
    // The program goes on working with what the viewer typed.
    QCOMPARE(name->text(), fault == u"folder is a file" ? u"xyz"_s : u"Annxyz"_s);
    QCOMPARE(box(u"txtPhone"_s)->text(), u"123"_s);
}

// A returning viewer on a disk whose syncs take 150 ms: ten keys typed 30 ms apart are each in
// the store at once, no sync runs on the window's thread while it loads or while the viewer
// types, and the store is synced soon after the first key.
void PersistedSettingsFileTest::typingWaitsForNoSync()
{
    if (!diskShimLoaded())
        QSKIP("needs the disk shim preloaded (LD_PRELOAD, set in the normal build's tests)");
    QTemporaryDir logFolder;
    const QString log = logFolder.filePath(u"syncs"_s);
    qputenv("CLUEWICK_SYNC_DELAY_MS", "150");
    qputenv("CLUEWICK_SYNC_LOG", QFile::encodeName(log));
    QDir().mkpath(folder);
    QFile file(storeFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Settings]\nEMail=ann@example.org\nEntry%20Delay=7\nName=Ann\nPhone=0123\nTotal%20Entries=3\n");
    file.close();

    QVERIFY(openWindow());
    QCOMPARE(box(u"txtName"_s)->text(), u"Ann"_s);
    QLineEdit *name = box(u"txtName"_s);
    name->setFocus();
    name->end(false);
    QString typed = u"Ann"_s;
    const double firstKey = monotonicMs();
    for (const QChar letter : u"Bcdefghijk"_s) {
        QTest::keyClick(name, letter.toLatin1());
        typed += letter;
        QVERIFY2(storedLines().contains(u"Name="_s + typed), "a key's text was not in the store at once");
        QTest::qWait(30); // the viewer's pace
    }
    const double lastKey = monotonicMs();
    const auto syncedAfterTheLastKey = [&] {
        const QList<LoggedSync> syncs = loggedSyncs(log);
        return std::any_of(syncs.cbegin(), syncs.cend(), [&](const LoggedSync &sync) { return sync.start >= lastKey; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(syncedAfterTheLastKey(), 10'000);

    const QList<LoggedSync> syncs = loggedSyncs(log);
    for (const LoggedSync &sync : syncs)
        QVERIFY2(!sync.onMainThread, qPrintable(sync.call + u" on the window's thread"_s));
    const auto firstAfterTyping = std::find_if(syncs.cbegin(), syncs.cend(),
                                               [&](const LoggedSync &sync) { return sync.start >= firstKey; });
    QVERIFY(firstAfterTyping != syncs.cend());
    // Due 0.5 s after the first key; the rest is room for a loaded machine.
    QVERIFY2(firstAfterTyping->start - firstKey < 1500,
             qPrintable(u"the first sync began %1 ms after the first key"_s.arg(firstAfterTyping->start - firstKey)));
    qInfo("typing %.0f ms, first sync %.0f ms after the first key, %lld sync calls in all", lastKey - firstKey,
          firstAfterTyping->start - firstKey, qlonglong(syncs.size()));
}

// Closing the window puts a pending sync on its way at once and waits for it, but not for long:
// on a disk whose syncs take 10 s, the window goes well before.
void PersistedSettingsFileTest::exitWaitsForAPendingSyncBriefly()
{
    if (!diskShimLoaded())
        QSKIP("needs the disk shim preloaded (LD_PRELOAD, set in the normal build's tests)");
    QTemporaryDir logFolder;
    const QString log = logFolder.filePath(u"syncs"_s);
    qputenv("CLUEWICK_SYNC_LOG", QFile::encodeName(log));
    for (const int syncMs : {0, 10'000}) {
        qputenv("CLUEWICK_SYNC_DELAY_MS", QByteArray::number(syncMs));
        QVERIFY(openWindow());
        QTest::keyClick(box(u"txtName"_s), 'x');
        const double closed = monotonicMs();
        QElapsedTimer closing;
        closing.start();
        window_.reset();
        const qint64 closingMs = closing.elapsed();
        if (syncMs == 0) {
            // Waited for: the sync ran before the window was gone, without the pause it waits
            // for while the viewer types.
            const QList<LoggedSync> syncs = loggedSyncs(log);
            QVERIFY2(std::any_of(syncs.cbegin(), syncs.cend(), [&](const LoggedSync &sync) { return sync.start >= closed; }),
                     "closing did not wait for the pending sync");
        } else {
            // 0.5 s at most; the rest is room for a loaded machine, far below the 10 s sync.
            QVERIFY2(closingMs < 3000, qPrintable(u"closing took %1 ms"_s.arg(closingMs)));
        }
    }
}

QTEST_MAIN(PersistedSettingsFileTest)
#include "persistedsettings_file_test.moc"
