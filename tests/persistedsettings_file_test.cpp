// SPDX-License-Identifier: MIT
#include "app/wmain.h"
#include "storechild.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

// The window on the store as a file: what the file holds, and a damaged file, a full disk or a
// folder in the way.
class PersistedSettingsFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void storeFileAsWritten();
    void damagedStoreStillStarts();
    void unwritableStore_data();
    void unwritableStore();

private:
    void start();
    QLineEdit *box(const QString &name) const { return findControl<QLineEdit>(*window, name); }
    // The raw lines of the store file: what is on disk, not what QSettings has cached.
    QStringList storedLines() const;

    QString folder;
    QString storeFile;
    rlimit fileSizeLimit{}; // as the tests found it
    std::unique_ptr<wMain> window;
};

void PersistedSettingsFileTest::initTestCase()
{
    folder = isolateSettingsFolder() + u"/Cluewick"_s;
    storeFile = folder + u'/' + Settings::applicationName() + u".conf"_s;
    ::getrlimit(RLIMIT_FSIZE, &fileSizeLimit);
}

void PersistedSettingsFileTest::cleanup()
{
    window.reset();
    QVERIFY(!QApplication::activeModalWidget());
    ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit); // when a test failed under a lower one
    QFile::remove(folder); // when a test put a file in the folder's place
    // QSettings keeps a failed write in memory and makes it with the process's next save, which
    // would be the next test's: make it now, then remove the store.
    storeOf()->sync();
    QFile::remove(storeFile);
}

void PersistedSettingsFileTest::start()
{
    window = std::make_unique<wMain>();
    QVERIFY(showActive(*window));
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
    start();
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
    start();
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
}

void PersistedSettingsFileTest::unwritableStore()
{
    QFETCH(QString, fault);
    const bool failsWhileLoading = fault == u"no space";
    if (fault == u"folder is a file") {
        QDir(folder).removeRecursively();
        QFile placeholder(folder);
        QVERIFY(placeholder.open(QIODevice::WriteOnly));
    } else {
        start();
        box(u"txtName"_s)->setText(u"Ann"_s);
        // Loading writes "Ann" back.
        if (failsWhileLoading)
            window.reset();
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
    if (!window) {
        window = std::make_unique<wMain>();
        QVERIFY(boxes.seen.isEmpty()); // nothing shows before the window does
        window->show();
        if (failsWhileLoading)
            QTRY_COMPARE(boxes.seen.size(), 1);
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    QLineEdit *name = box(u"txtName"_s);
    name->setFocus();
    // The viewer is told of the first write that failed, and only once.
    QTest::keyClick(name, 'x');
    QTRY_COMPARE(boxes.seen.size(), 1);
    QTest::keyClicks(name, u"yz"_s);
    QTest::keyClicks(box(u"txtPhone"_s), u"123"_s);
    QTest::qWait(20);
    ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit);

    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().look(),
             warningBox(u"Settings not saved.."_s,
                        u"Your details cannot be saved, so they will not be there at the next start."_s));
    // The program goes on working with what the viewer typed.
    QCOMPARE(name->text(), fault == u"folder is a file" ? u"xyz"_s : u"Annxyz"_s);
    QCOMPARE(box(u"txtPhone"_s)->text(), u"123"_s);
}

QTEST_MAIN(PersistedSettingsFileTest)
#include "persistedsettings_file_test.moc"
