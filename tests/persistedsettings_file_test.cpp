// SPDX-License-Identifier: MIT
#include "storechild.h"
#include "windowtest.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

// The window on the store as a file: what the file holds, and a damaged file, a full disk, a
// folder in the way, a slow disk and a lock held by a stopped copy. The slow and full disk is the
// disk shim, preloaded into this test in the normal build (LD_PRELOAD) and set through its
// variables, its disk the settings folder, on whatever file system that is; the stopped copy is a child stopped by the
// kill shim (CLUEWICK_KILLSHIM).
namespace {

// The child that opens the window, types a letter of the name and closes the window: it ends
// once the letter is saved (0) or its save failed (1), or (3) as the window ends a process whose
// save is still under way.
constexpr char closingWindowChild[] = "--closing-window-child";

int closingWindow(int argc, char *argv[])
{
    QApplication application(argc, argv);
    wMain window;
    window.show();
    window.findChild<QLineEdit *>(u"txtName"_s)->insert(u"x"_s);
    window.hide();
    switch (window.finishSaving()) {
    case Settings::SavingEnd::Saved:
        return 0;
    case Settings::SavingEnd::NotSaved:
        return 1;
    case Settings::SavingEnd::StillSaving:
        break;
    }
    std::_Exit(3);
}

// Whether the disk shim is preloaded into this test; a test that needs it and finds it missing skips
// with needsDiskShim.
bool diskShimLoaded()
{
    return qEnvironmentVariable("LD_PRELOAD").contains(u"diskshim"_s);
}
constexpr char needsDiskShim[] = "needs the disk shim preloaded (LD_PRELOAD, set in the normal build's tests)";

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
            syncs.append(
                {QString::fromLatin1(fields[0]), fields[2] == "main", fields[3].toDouble(), fields[4].toDouble()});
    }
    return syncs;
}

// The store's bytes as they are on disk, not what a reader has cached; empty when there is none.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How a child that was to stop itself ended instead, for the failure's message.
QString endedUnstopped(QProcess &child)
{
    return u"the child never stopped: it ended with %1, %2"_s.arg(child.exitCode())
        .arg(QString::fromLocal8Bit(child.readAllStandardError()));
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
    void cleanup();

    void storeFileAsWritten();
    void damagedStoreStillStarts();
    void unwritableStore_data();
    void unwritableStore();
    void typingWaitsForNoSync();
    void closingSavesWhatWasTyped();
    void failureWhileClosingIsNotTold();
    void failureToldAgainAfterASave();
    void failedSaveTriedAgainWithoutAKey();
    void closingWaitsWhileSavesEnd();
    void closingEndsWhenASaveIsStuck();
    void startDuringAnotherCopysSave();
    void lockHeldByAStoppedCopy();

private:
    QLineEdit *box(const QString &name) const { return control<QLineEdit>(name); }
    // The raw lines of the store file: what is on disk, not what a reader has cached.
    QStringList storedLines() const;
    void writeStore(const QByteArray &content) const;
    // The failure message's text for the store of the tests.
    QString notSavedText(const QString &cause) const;
    // A file where the store's folder is: every save fails, until the file is removed.
    void folderIsAFile() const;

    QString folder;
    QString storeFile;
    rlimit fileSizeLimit{}; // as the tests found it
};

void PersistedSettingsFileTest::folderIsAFile() const
{
    QVERIFY(QDir(folder).removeRecursively());
    QFile placeholder(folder);
    QVERIFY(placeholder.open(QIODevice::WriteOnly));
}

void PersistedSettingsFileTest::initTestCase()
{
    WindowTest::initTestCase();
    folder = settingsFolder + u"/Cluewick"_s;
    storeFile = folder + u'/' + Settings::applicationName() + u".conf"_s;
    ::getrlimit(RLIMIT_FSIZE, &fileSizeLimit);
    // The kernel's name for the folder, which the shim compares the open files' names with.
    qputenv("CLUEWICK_DISK_FOLDER", QFile::encodeName(QFileInfo(settingsFolder).canonicalFilePath()));
}

void PersistedSettingsFileTest::cleanup()
{
    WindowTest::cleanup();
    for (const char *variable : {"CLUEWICK_SYNC_DELAY_MS", "CLUEWICK_WRITE_ERROR", "CLUEWICK_SYNC_LOG"})
        qunsetenv(variable);
    ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit); // when a test failed under a lower one
    QFile::remove(folder);                     // when a test put a file in the folder's place
    QFile::remove(storeFile);
    QFile::remove(storeFile + u".lock"_s); // left by the stopped copy
}

QStringList PersistedSettingsFileTest::storedLines() const
{
    return QString::fromUtf8(bytesOf(storeFile)).split(u'\n', Qt::SkipEmptyParts);
}

QString PersistedSettingsFileTest::notSavedText(const QString &cause) const
{
    return u"Your details cannot be saved in\n"_s + storeFile + u'\n' + cause
        + u"\nThey will not be there at the next start."_s;
}

void PersistedSettingsFileTest::writeStore(const QByteArray &content) const
{
    QDir().mkpath(folder);
    QFile file(storeFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Only what the viewer changed is written, under its section, a blank in a key as "%20".
void PersistedSettingsFileTest::storeFileAsWritten()
{
    QTest::keyClicks(box(u"txtPhone"_s), u"0"_s);
    QTRY_COMPARE(storedLines(), (QStringList{u"[Settings]"_s, u"Phone=0"_s}));
    QLineEdit *name = box(u"txtName"_s);
    QTest::keyClick(name, 'A');
    QTRY_COMPARE(storedLines(), (QStringList{u"[Settings]"_s, u"Name=A"_s, u"Phone=0"_s}));
    QTest::keyClick(name, Qt::Key_Backspace);
    QLineEdit *total = box(u"txtTotalEntries"_s);
    total->selectAll();
    QTest::keyClick(total, Qt::Key_Delete);
    QTRY_COMPARE(storedLines(), (QStringList{u"[Settings]"_s, u"Name="_s, u"Phone=0"_s, u"Total%20Entries="_s}));
}

// A damaged store is read for what it holds; saving it again (the load's write-back and a key)
// is no failed save.
void PersistedSettingsFileTest::damagedStoreStillStarts()
{
    writeStore("[Settings]\nName=Ann\n\x01stray\nEntry%20Delay=9\nPhone=12");

    MessageBoxWatcher boxes;
    QVERIFY(openWindow());
    QCOMPARE(box(u"txtName"_s)->text(), u"Ann"_s);
    QCOMPARE(box(u"txtPhone"_s)->text(), u"12"_s);
    QCOMPARE(box(u"txtEMail"_s)->text(), QString());
    QCOMPARE(box(u"txtTotalEntries"_s)->text(), u"15"_s);
    QCOMPARE(box(u"txtEntryDelay"_s)->text(), u"9"_s);
    QTest::keyClick(box(u"txtEMail"_s), 'a');
    QTRY_VERIFY(storedLines().contains(u"EMail=a"_s));
    QTest::qWait(20); // a failure told meanwhile would be on its way
    QVERIFY(boxes.seen.isEmpty());
}

void PersistedSettingsFileTest::unwritableStore_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cause"); // as the message tells it
    // As root only these fail: file permissions do not stop root.
    QTest::newRow("folder is a file, failing at the first keystroke")
        << u"folder is a file"_s << u"Its folder or the file itself cannot be written."_s;
    // The limit lets the lock file be written, not the scratch copy of the store: a cause the
    // message has no words of its own for, told in the system's.
    QTest::newRow("file size limit, failing while loading") << u"size limit"_s << u"File too large."_s;
    // The store's new file cannot be written: QSaveFile would still rename it over the store.
    QTest::newRow("disk full (ENOSPC) on the new file, failing at the first keystroke")
        << u"disk full"_s << u"The disk is full."_s;
    // Damaged while the program runs, the store is read again by the next save, with a
    // FormatError that must not hide the failed write.
    QTest::newRow("disk full, store damaged while running") << u"damaged, disk full"_s << u"The disk is full."_s;
}

void PersistedSettingsFileTest::unwritableStore()
{
    QFETCH(QString, fault);
    QFETCH(QString, cause);
    const bool failsWhileLoading = fault == u"size limit";
    if (fault.contains(u"disk full") && !diskShimLoaded())
        QSKIP(needsDiskShim);
    if (fault == u"folder is a file") {
        closeWindow();
        folderIsAFile();
    } else {
        // A store past the size limit, of 1,150 bytes. The viewer's name in it is written back
        // by the load, which is to fail; on the full disk the first key makes the first save.
        writeStore("[Mine]\nnotes=" + QByteArray(1'100, 'n') + '\n'
                   + (failsWhileLoading ? "\n[Settings]\nName=Ann\n" : ""));
        QVERIFY(openWindow());
        if (fault == u"damaged, disk full") {
            QFile file(storeFile);
            QVERIFY(file.open(QIODevice::Append));
            file.write("[Sett");
        }
        if (failsWhileLoading) {
            closeWindow();
            // Writing past the limit fails as on a full disk: the store ignores SIGXFSZ.
            rlimit limit = fileSizeLimit;
            limit.rlim_cur = 400;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        } else {
            qputenv("CLUEWICK_WRITE_ERROR", "28");
        }
    }
    const QByteArray before = bytesOf(storeFile);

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
    name->end(false);
    // The viewer is told of the first save that failed, and only once.
    QTest::keyClick(name, 'x');
    QTRY_COMPARE(boxes.seen.size(), 1);
    QTest::keyClicks(name, u"yz"_s);
    QTest::keyClicks(box(u"txtPhone"_s), u"123"_s);
    // The changes stay pending and are tried again: closing tries once more, and is not told.
    QCOMPARE(window_->finishSaving(), Settings::SavingEnd::NotSaved);
    ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit);

    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().look(), warningBox(u"Settings not saved.."_s, notSavedText(cause)));
    // The program goes on working with what the viewer typed; the store is as it was.
    QCOMPARE(name->text(), failsWhileLoading ? u"Annxyz"_s : u"xyz"_s);
    QCOMPARE(box(u"txtPhone"_s)->text(), u"123"_s);
    QCOMPARE(bytesOf(storeFile), before);
}

// A returning viewer on a disk whose syncs take 150 ms: ten keys typed 30 ms apart, no sync on
// the window's thread while it loads, while the viewer types or while it closes, and each key's
// text in the store soon after it was typed.
void PersistedSettingsFileTest::typingWaitsForNoSync()
{
    if (!diskShimLoaded())
        QSKIP(needsDiskShim);
    QTemporaryDir logFolder;
    const QString log = logFolder.filePath(u"syncs"_s);
    qputenv("CLUEWICK_SYNC_DELAY_MS", "150");
    qputenv("CLUEWICK_SYNC_LOG", QFile::encodeName(log));
    writeStore("[Settings]\nEMail=ann@example.org\nEntry%20Delay=7\nName=Ann\nPhone=0123\nTotal%20Entries=3\n");

    QVERIFY(openWindow());
    QLineEdit *name = box(u"txtName"_s);
    QCOMPARE(name->text(), u"Ann"_s);
    name->setFocus();
    name->end(false);
    QString typed = u"Ann"_s;
    QList<double> typedAt;
    QList<double> storedAt;
    const auto noteWhatIsStored = [&] {
        const QStringList lines = storedLines();
        while (storedAt.size() < typedAt.size()) {
            const QString text = typed.left(3 + storedAt.size() + 1);
            // A later text in the store holds the earlier one as well: each save is of the last.
            const auto later = std::find_if(lines.cbegin(), lines.cend(),
                                            [&](const QString &line) { return line.startsWith(u"Name="_s + text); });
            if (later == lines.cend())
                break;
            storedAt.append(monotonicMs());
        }
    };
    for (const QChar letter : u"Bcdefghijk"_s) {
        QTest::keyClick(name, letter.toLatin1());
        typed += letter;
        typedAt.append(monotonicMs());
        noteWhatIsStored();
        QTest::qWait(30); // the viewer's pace
        noteWhatIsStored();
    }
    QTRY_VERIFY_WITH_TIMEOUT((noteWhatIsStored(), storedAt.size() == typedAt.size()), 10'000);
    closeWindow();
    QCOMPARE(storedLines().filter(u"Name="_s), QStringList{u"Name="_s + typed});

    const QList<LoggedSync> syncs = loggedSyncs(log);
    QVERIFY(!syncs.isEmpty());
    for (const LoggedSync &sync : syncs)
        QVERIFY2(!sync.onMainThread, qPrintable(sync.call + u" on the window's thread"_s));
    double slowest = 0;
    for (qsizetype key = 0; key < typedAt.size(); ++key)
        slowest = std::max(slowest, storedAt.at(key) - typedAt.at(key));
    // Within 1 s; the rest is room for a loaded machine.
    QVERIFY2(slowest < 1500, qPrintable(u"a key's text reached the store %1 ms after it was typed"_s.arg(slowest)));
    qInfo("typing %.0f ms, each key in the store within %.0f ms, %lld sync calls in all",
          typedAt.constLast() - typedAt.constFirst(), slowest, qlonglong(syncs.size()));
}

// Closing hands nothing new over and waits for what was: the last key typed before the window
// closes is in the store once closing has ended, on a slow disk too.
void PersistedSettingsFileTest::closingSavesWhatWasTyped()
{
    if (diskShimLoaded())
        qputenv("CLUEWICK_SYNC_DELAY_MS", "150");
    QTest::keyClicks(box(u"txtName"_s), u"Ann"_s);
    window_->hide();
    QCOMPARE(window_->finishSaving(), Settings::SavingEnd::Saved);
    QVERIFY(storedLines().contains(u"Name=Ann"_s));
}

// A save that fails once the window has closed tells nobody: there is no window to tell it over.
// No event is handled between the key and the close: a failure is told while closing, either
// from a save that ends then, or from one that ended before, its news still on its way.
void PersistedSettingsFileTest::failureWhileClosingIsNotTold()
{
    for (const bool failedBeforeTheClose : {false, true}) {
        closeWindow();
        folderIsAFile();
        QVERIFY(openWindow());
        MessageBoxWatcher boxes;
        QTest::keyClick(box(u"txtName"_s), 'x');
        // The save fails at once (its folder is a file); its news waits for the event loop.
        if (failedBeforeTheClose)
            QThread::msleep(300);
        window_->hide();
        QCOMPARE(window_->finishSaving(), Settings::SavingEnd::NotSaved);
        QTest::qWait(20);
        QVERIFY2(boxes.seen.isEmpty(), failedBeforeTheClose ? "told of a save that failed before the close" : "told");
    }
}

// Once a save has gone in, a later failure is told again: a passing failure does not use up
// the telling. A failure is never told twice in a row.
void PersistedSettingsFileTest::failureToldAgainAfterASave()
{
    MessageBoxWatcher boxes;
    QLineEdit *name = box(u"txtName"_s);
    folderIsAFile();
    QTest::keyClick(name, 'a');
    QTRY_COMPARE(boxes.seen.size(), 1);
    QTest::keyClick(name, 'b');
    QTest::qWait(50); // a second telling meanwhile would be on its way
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(QFile::remove(folder));
    QTest::keyClick(name, 'c');
    QTRY_VERIFY(storedLines().contains(u"Name=abc"_s));
    folderIsAFile();
    QTest::keyClick(name, 'd');
    QTRY_COMPARE(boxes.seen.size(), 2);
    QCOMPARE(
        boxes.seen.last().look(),
        warningBox(u"Settings not saved.."_s, notSavedText(u"Its folder or the file itself cannot be written."_s)));

    // A save that goes in and one that fails while the box is open add no second box over it.
    // A box over it would run its own event loop inside this one: it is counted and closed.
    bool inTheBox = false;
    int boxesOverIt = 0;
    boxes.whileOpen = [&] {
        if (std::exchange(inTheBox, true))
            return;
        QWidget *open = QApplication::activeModalWidget();
        QTimer closeBoxOverIt;
        connect(&closeBoxOverIt, &QTimer::timeout, &closeBoxOverIt, [&] {
            if (auto *over = qobject_cast<QDialog *>(QApplication::activeModalWidget()); over && over != open) {
                ++boxesOverIt;
                over->done(QDialog::Rejected);
            }
        });
        closeBoxOverIt.start(5);
        QVERIFY(QFile::remove(folder));
        name->insert(u"e"_s);
        QTRY_VERIFY(storedLines().contains(u"Name=abcdghe"_s));
        folderIsAFile();
        name->insert(u"f"_s);
        QTest::qWait(100); // a failure told meanwhile would be on its way
    };
    QVERIFY(QFile::remove(folder));
    QTest::keyClick(name, 'g');
    QTRY_VERIFY(storedLines().contains(u"Name=abcdg"_s));
    folderIsAFile();
    QTest::keyClick(name, 'h');
    QTRY_COMPARE(boxes.seen.size(), 3);
    QTest::qWait(50);
    QCOMPARE(boxes.seen.size(), 3);
    QCOMPARE(boxesOverIt, 0);
    boxes.whileOpen = {};
    QVERIFY(QFile::remove(folder));
}

// A save that failed keeps its changes and is tried again 3 s later though no key comes: a full
// disk that clears has the text in the store, and closing then says Saved.
void PersistedSettingsFileTest::failedSaveTriedAgainWithoutAKey()
{
    if (!diskShimLoaded())
        QSKIP(needsDiskShim);
    MessageBoxWatcher boxes;
    qputenv("CLUEWICK_WRITE_ERROR", "28");
    QTest::keyClicks(box(u"txtName"_s), u"xyz"_s);
    QTRY_COMPARE(boxes.seen.size(), 1);
    qunsetenv("CLUEWICK_WRITE_ERROR");
    // The retry comes 3 s after the last failure; the rest is room for a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(storedLines().contains(u"Name=xyz"_s), 10'000);
    window_->hide();
    QCOMPARE(window_->finishSaving(), Settings::SavingEnd::Saved);
    QVERIFY(storedLines().contains(u"Name=xyz"_s));
    QCOMPARE(boxes.seen.size(), 1);
}

// Closing waits as long as saves end: on a disk whose syncs take 3 s, each save takes two (the
// lock file's and the new store's), and the last key, typed while the first save ran, is in the
// store once closing has ended, past the 10 s a stuck save is given.
void PersistedSettingsFileTest::closingWaitsWhileSavesEnd()
{
    if (!diskShimLoaded())
        QSKIP(needsDiskShim);
    qputenv("CLUEWICK_SYNC_DELAY_MS", "3000");
    QLineEdit *name = box(u"txtName"_s);
    QTest::keyClick(name, 'Z');
    // The first save has begun: it has made the lock file and syncs it.
    QTRY_VERIFY(QFile::exists(storeFile + u".lock"_s));
    QTest::keyClicks(name, u"ed"_s);
    window_->hide();
    QCOMPARE(window_->finishSaving(), Settings::SavingEnd::Saved);
    QCOMPARE(storedLines().filter(u"Name="_s), QStringList{u"Name=Zed"_s});
}

// A save stuck in a sync of 30 s: closing the window ends once the save has run the window's 10 s
// limit, not later. In a child of its own (closingWindow), which the stuck thread dies with.
void PersistedSettingsFileTest::closingEndsWhenASaveIsStuck()
{
    if (!diskShimLoaded())
        QSKIP(needsDiskShim);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"CLUEWICK_SYNC_DELAY_MS"_s, u"30000"_s);
    QElapsedTimer closing;
    closing.start();
    auto stuck = std::make_unique<QProcess>();
    stuck->setProcessEnvironment(environment);
    startWithDefaultSignals(*stuck);
    stuck->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(closingWindowChild)});
    QVERIFY(stuck->waitForFinished(60'000));
    const qint64 took = closing.elapsed();
    QCOMPARE(stuck->exitCode(), 3); // still saving
    // The limit and the child's start; the rest is room for a loaded machine.
    QVERIFY2(took < 11'000 + 3'000, qPrintable(u"closing took %1 ms"_s.arg(took)));
    QVERIFY2(took >= 10'000, qPrintable(u"closing gave up after %1 ms"_s.arg(took)));
}

// A start while another copy is still saving (after its close, on a disk whose syncs take
// 150 ms; here stopped by the kill shim with its new store complete, the lock held) reads the
// older text; its write-back of that text, waiting for the lock, then keeps the newer one. The
// viewer's own typing is written.
void PersistedSettingsFileTest::startDuringAnotherCopysSave()
{
    if (killShim().isEmpty())
        QSKIP(needsKillShim);
    closeWindow();
    writeStore("[Settings]\nName=Alice\n");
    qputenv("CLUEWICK_SYNC_DELAY_MS", "150");
    // With the disk shim too, so that its syncs take 150 ms as well.
    const auto other = startKillShimChild({u"write"_s, u"Name"_s, u"Robert"_s, u"1"_s}, KillShimAction::Stop,
                                          u"before-rename:1"_s, InheritedPreloads::Kept);
    QVERIFY2(waitUntilStopped(*other), qPrintable(endedUnstopped(*other)));
    const auto resumeOther = qScopeGuard([&] { signalChild(*other, SIGCONT); });

    QVERIFY(openWindow());
    QCOMPARE(box(u"txtName"_s)->text(), u"Alice"_s);
    signalChild(*other, SIGCONT);
    QVERIFY(other->waitForFinished(60'000));
    QCOMPARE(other->exitCode(), 0);
    QLineEdit *phone = box(u"txtPhone"_s);
    QTest::keyClick(phone, '7');
    QTRY_VERIFY_WITH_TIMEOUT(storedLines().contains(u"Phone=7"_s), 20'000);
    window_->hide();
    QCOMPARE(window_->finishSaving(), Settings::SavingEnd::Saved);
    QCOMPARE(storedLines(), (QStringList{u"[Settings]"_s, u"Name=Robert0"_s, u"Phone=7"_s}));
}

// Another copy stopped while it holds the store's lock: the window shows and takes keys, a save
// waits 5 s for the lock and is told, and closing waits for one lock wait at most. Once the
// holder is gone, its lock is stale and the next save takes it.
void PersistedSettingsFileTest::lockHeldByAStoppedCopy()
{
    if (killShim().isEmpty())
        QSKIP(needsKillShim);
    closeWindow();
    writeStore("[Settings]\nName=Ann\n");
    const auto holder =
        startKillShimChild({u"write"_s, u"Phone"_s, u"held"_s, u"1"_s}, KillShimAction::Stop, u"lock-taken:1"_s);
    QVERIFY2(waitUntilStopped(*holder), qPrintable(endedUnstopped(*holder)));
    const auto killHolder = [&] {
        signalChild(*holder, SIGKILL);
        holder->waitForFinished(60'000);
    };
    const auto killHolderAtEnd = qScopeGuard(killHolder);

    MessageBoxWatcher boxes;
    QVERIFY(openWindow());
    QLineEdit *name = box(u"txtName"_s);
    name->setFocus();
    name->end(false);
    QTest::keyClicks(name, u"e"_s);
    QCOMPARE(name->text(), u"Anne"_s);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 30'000);
    QTest::keyClick(name, 's');
    QElapsedTimer closing;
    closing.start();
    window_->hide();
    QCOMPARE(window_->finishSaving(), Settings::SavingEnd::NotSaved);
    // One lock wait of 5 s; the rest is room for a loaded machine.
    QVERIFY2(closing.elapsed() < 9'000, qPrintable(u"closing took %1 ms"_s.arg(closing.elapsed())));
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().text, notSavedText(u"Another copy of Cluewick has held it for 5 s."_s));
    QCOMPARE(storedLines(), (QStringList{u"[Settings]"_s, u"Name=Ann"_s}));

    killHolder();
    QVERIFY(openWindow());
    QTest::keyClick(box(u"txtName"_s), 'a');
    QTRY_VERIFY_WITH_TIMEOUT(storedLines().contains(u"Name=Anna"_s), 20'000);
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], closingWindowChild) == 0)
        return closingWindow(argc, argv);
    return runTestOrStoreChild<PersistedSettingsFileTest, QApplication>(argc, argv);
}

#include "persistedsettings_file_test.moc"
