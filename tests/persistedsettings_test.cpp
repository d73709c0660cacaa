// SPDX-License-Identifier: MIT
#include "app/wmain.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

// The window's side of the store: what it loads at start and what each change writes.
class PersistedSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void firstStart();
    void everyKeystrokeIsWritten();
    void clearedTotalComesBackEmpty();
    void textComesBackAsTyped();
    void damagedStoreStillStarts();
    void unwritableStore_data();
    void unwritableStore();

private:
    void start();
    QLineEdit *box(const QString &name) const;
    // The raw lines of the store file: what is on disk, not what QSettings has cached.
    QStringList storedLines() const;

    QString folder;
    QString storeFile;
    rlimit fileSizeLimit{}; // as the tests found it
    RecordingLauncher launcher;
    std::unique_ptr<wMain> window;
};

void PersistedSettingsTest::initTestCase()
{
    folder = isolateSettingsFolder() + u"/Cluewick"_s;
    storeFile = folder + u'/' + Settings::applicationName() + u".conf"_s;
    ::getrlimit(RLIMIT_FSIZE, &fileSizeLimit);
}

void PersistedSettingsTest::cleanup()
{
    window.reset();
    QVERIFY(!QApplication::activeModalWidget());
    ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit); // when a test failed under a lower one
    QFile::remove(folder); // when a test put a file in the folder's place
    // QSettings keeps a failed write in memory and makes it with the process's next save, which
    // would be the next test's: make it now, then remove the store.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Cluewick"_s, Settings::applicationName()).sync();
    QFile::remove(storeFile);
}

void PersistedSettingsTest::start()
{
    window = std::make_unique<wMain>(launcher.launcher());
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

QLineEdit *PersistedSettingsTest::box(const QString &name) const
{
    return window->findChild<QLineEdit *>(name);
}

QStringList PersistedSettingsTest::storedLines() const
{
    QFile file(storeFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void PersistedSettingsTest::firstStart()
{
    start();
    const QStringList expected{{}, {}, {}, u"15"_s, u"5"_s};
    const QStringList names{u"txtName"_s, u"txtPhone"_s, u"txtEMail"_s, u"txtTotalEntries"_s, u"txtEntryDelay"_s};
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(box(names.at(i))->text(), expected.at(i));

    QTest::keyClicks(box(u"txtPhone"_s), u"0"_s);
    QCOMPARE(storedLines(), (QStringList{u"[Settings]"_s, u"Phone=0"_s}));
}

void PersistedSettingsTest::everyKeystrokeIsWritten()
{
    start();
    QLineEdit *name = box(u"txtName"_s);
    name->setFocus();
    const QString typed = u"Ann-S"_s;
    for (int i = 1; i <= typed.size(); ++i) {
        QTest::keyClick(name, typed.at(i - 1).toLatin1());
        QCOMPARE(storedLines().value(1), u"Name=" + typed.left(i));
    }
    for (int i = typed.size() - 1; i >= 0; --i) {
        QTest::keyClick(name, Qt::Key_Backspace);
        QCOMPARE(storedLines().value(1), u"Name=" + typed.left(i));
    }
    QCOMPARE(storedLines(), (QStringList{u"[Settings]"_s, u"Name="_s}));
}

void PersistedSettingsTest::clearedTotalComesBackEmpty()
{
    start();
    QLineEdit *total = box(u"txtTotalEntries"_s);
    total->selectAll();
    QTest::keyClick(total, Qt::Key_Delete);
    QVERIFY(storedLines().contains(u"Total%20Entries="_s));

    start();
    QCOMPARE(box(u"txtTotalEntries"_s)->text(), QString());
    QCOMPARE(box(u"txtEntryDelay"_s)->text(), u"5"_s);
}

void PersistedSettingsTest::textComesBackAsTyped()
{
    start();
    const QString text = u"  a;b,=#\"\\ é \t"_s;
    for (const QString &name : {u"txtName"_s, u"txtPhone"_s, u"txtEMail"_s, u"txtTotalEntries"_s, u"txtEntryDelay"_s})
        box(name)->setText(name + text);

    start();
    for (const QString &name : {u"txtName"_s, u"txtPhone"_s, u"txtEMail"_s, u"txtTotalEntries"_s, u"txtEntryDelay"_s})
        QCOMPARE(box(name)->text(), name + text);
    // Letters typed for the word finder are not kept.
    QCOMPARE(box(u"txtWord"_s)->text(), QString());
}

void PersistedSettingsTest::damagedStoreStillStarts()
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

void PersistedSettingsTest::unwritableStore_data()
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

void PersistedSettingsTest::unwritableStore()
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
        window = std::make_unique<wMain>(launcher.launcher());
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

QTEST_MAIN(PersistedSettingsTest)
#include "persistedsettings_test.moc"
