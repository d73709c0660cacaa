// SPDX-License-Identifier: MIT
#include "storechild.h"
#include "windowtest.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

// The offline anagrams below the letters box, from the small word list in tests/data.
class AnswersTest : public WindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void listBelowTheLetters();
    void moreThanTwelve();
    void followsTheLetters();
    void hides_data();
    void hides();
    void escapeHidesUntilTheTextChanges();
    void clickCopiesTheCandidate();
    void returnStillLooksUpTheWord();
    void firstKeystrokeDoesNotWaitForTheIndex();
    void escapeBeforeTheIndexIsReady();
    void wordListFromTheSettings_data();
    void wordListFromTheSettings();

private:
    QListWidget *answers() const { return control<QListWidget>(u"lstAnswers"_s); }
    QStringList shownRows() const;
    void typeIntoWord(const QString &text);

    AnagramIndex fixture;
    RecordingLauncher launcher;
};

void AnswersTest::initTestCase()
{
    WindowTest::initTestCase();
    fixture = AnagramIndex::fromFile(QString::fromUtf8(CLUEWICK_TEST_DATA_DIR "/words.txt"));
    QVERIFY(fixture.size() > 0);
}

// The window's offline answers come from the small list of the tests.
void AnswersTest::init()
{
    launcher.reset();
    QVERIFY(openWindow([index = fixture] { return index; }));
}

void AnswersTest::typeIntoWord(const QString &text)
{
    QTest::keyClicks(control(u"txtWord"_s), text);
}

QStringList AnswersTest::shownRows() const
{
    QStringList rows;
    for (int row = 0; row < answers()->count(); ++row)
        rows.append(answers()->item(row)->text());
    return rows;
}

void AnswersTest::listBelowTheLetters()
{
    QVERIFY(!answers()->isVisible());
    typeIntoWord(u"ltcrea"_s);
    // The first key release starts the index; the list follows once it is ready.
    QTRY_VERIFY(answers()->isVisible());
    QCOMPARE(shownRows(), (QStringList{u"cartel"_s, u"claret"_s, u"rectal"_s}));

    auto *word = control<QLineEdit>(u"txtWord"_s);
    QCOMPARE(answers()->parentWidget(), window_.get());
    QCOMPARE(answers()->pos(), word->mapTo(window_.get(), QPoint(0, word->height())));
    QCOMPARE(answers()->width(), word->width());
    QCOMPARE(answers()->font(), window_->font());
    QCOMPARE(answers()->focusPolicy(), Qt::NoFocus);
    const QRect lastRow = answers()->visualItemRect(answers()->item(answers()->count() - 1));
    QVERIFY(answers()->viewport()->rect().contains(lastRow));
    // Over step 2, where it lies.
    const QPoint overStepTwo(answers()->geometry().center().x(), answers()->geometry().bottom() - 2);
    QVERIFY(control(u"fraInfo(1)"_s)->geometry().contains(overStepTwo));
    QVERIFY(answers()->isAncestorOf(window_->childAt(overStepTwo)));

    // What a screen reader is given.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(answers());
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), u"Answers"_s);
    QCOMPARE(list->childCount(), 3);
    QCOMPARE(list->child(1)->text(QAccessible::Name), u"claret"_s);

    // Nothing else changed.
    QCOMPARE(QApplication::focusWidget(), word);
    QVERIFY(control(u"cmdFindWord"_s)->isEnabled());
    QCOMPARE(control<QLabel>(u"labStatus"_s)->text(), u"Please follow the steps above..."_s);
    QVERIFY(launcher.launches.isEmpty());
}

void AnswersTest::moreThanTwelve()
{
    typeIntoWord(u"tales"_s);
    QTRY_VERIFY(answers()->isVisible());
    const QStringList rows = shownRows();
    QCOMPARE(rows.size(), 13);
    QCOMPARE(rows.first(), u"lates"_s);
    QCOMPARE(rows.at(11), u"teals"_s);
    QCOMPARE(rows.last(), u"and 2 more"_s);
    QVERIFY(answers()->viewport()->rect().contains(answers()->visualItemRect(answers()->item(12))));

    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(answers()->viewport(), Qt::LeftButton, {},
                      answers()->visualItemRect(answers()->item(12)).center());
    QVERIFY(answers()->isVisible());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

void AnswersTest::followsTheLetters()
{
    auto *word = control(u"txtWord"_s);
    typeIntoWord(u"lop"_s);
    QTRY_VERIFY(answers()->isVisible());
    QCOMPARE(shownRows(), QStringList{u"lop"_s});
    typeIntoWord(u"o"_s);
    QCOMPARE(shownRows(), (QStringList{u"loop"_s, u"polo"_s, u"pool"_s}));
    typeIntoWord(u"z"_s);
    QVERIFY(!answers()->isVisible());
    QTest::keyClick(word, Qt::Key_Backspace);
    QVERIFY(answers()->isVisible());
    QCOMPARE(shownRows(), (QStringList{u"loop"_s, u"polo"_s, u"pool"_s}));
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(word, Qt::Key_Backspace);
    QVERIFY(!answers()->isVisible());
    QVERIFY(!control(u"cmdFindWord"_s)->isEnabled());
}

void AnswersTest::hides_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << u"Escape"_s;
    QTest::newRow("focus to another box") << u"focus"_s;
    QTest::newRow("window minimised") << u"minimise"_s;
}

void AnswersTest::hides()
{
    QFETCH(QString, how);
    typeIntoWord(u"claret"_s);
    QTRY_VERIFY(answers()->isVisible());
    if (how == u"Escape")
        QTest::keyClick(control(u"txtWord"_s), Qt::Key_Escape);
    else if (how == u"focus")
        control(u"txtName"_s)->setFocus();
    else
        window_->showMinimized();
    QVERIFY(!answers()->isVisible());
    QCOMPARE(control<QLineEdit>(u"txtWord"_s)->text(), u"claret"_s);
}

void AnswersTest::escapeHidesUntilTheTextChanges()
{
    auto *word = control(u"txtWord"_s);
    typeIntoWord(u"claret"_s);
    QTRY_VERIFY(answers()->isVisible());
    QTest::keyClick(word, Qt::Key_Escape);
    QVERIFY(!answers()->isVisible());
    // Keys that leave the text as it is keep it hidden.
    QTest::keyClick(word, Qt::Key_Left);
    QTest::keyClick(word, Qt::Key_Shift);
    QTest::keyClick(word, Qt::Key_End);
    QVERIFY(!answers()->isVisible());
    typeIntoWord(u" "_s);
    QVERIFY(answers()->isVisible());
    QCOMPARE(shownRows(), (QStringList{u"cartel"_s, u"claret"_s, u"rectal"_s}));
}

void AnswersTest::clickCopiesTheCandidate()
{
    typeIntoWord(u"ltcrea"_s);
    QTRY_VERIFY(answers()->isVisible());
    QClipboard *clipboard = QGuiApplication::clipboard();
    QTest::mouseClick(answers()->viewport(), Qt::LeftButton, {}, answers()->visualItemRect(answers()->item(2)).center());
    QTRY_COMPARE(clipboard->text(QClipboard::Clipboard), u"rectal"_s);
    // X11 has a selection too; the offscreen platform has none.
    QCOMPARE(clipboard->supportsSelection(), QGuiApplication::platformName() == u"xcb");
    if (clipboard->supportsSelection())
        QTRY_COMPARE(clipboard->text(QClipboard::Selection), u"rectal"_s);
    QVERIFY(!answers()->isVisible());
    QCOMPARE(QApplication::focusWidget()->objectName(), u"txtWord"_s);
    QCOMPARE(control<QLineEdit>(u"txtWord"_s)->text(), u"ltcrea"_s);
    QVERIFY(launcher.launches.isEmpty());
}

void AnswersTest::returnStillLooksUpTheWord()
{
    typeIntoWord(u"claret"_s);
    QTRY_VERIFY(answers()->isVisible());
    QTest::keyClick(control(u"txtWord"_s), Qt::Key_Return);
    QVERIFY(!answers()->isVisible());
    QCOMPARE(launcher.launches.size(), 1);
    QVERIFY(launcher.launches.first().target.contains(u"?anagram=claret&"));
    QCOMPARE(QApplication::focusWidget()->objectName(), u"cmdEnter"_s);
    QCOMPARE(control<QLabel>(u"labStatus"_s)->text(), u"Locate the word in the browser window."_s);
}

// The index is built on a worker thread: with a builder that blocks until released, typing
// goes on as before, and once the index is there the letters then in the box are looked up.
void AnswersTest::firstKeystrokeDoesNotWaitForTheIndex()
{
    struct Gate {
        QSemaphore open;
        std::atomic<int> builds = 0;
    };
    // Shared with the worker, which may outlive a failed test.
    const auto gate = std::make_shared<Gate>();
    QVERIFY(openWindow([gate, index = fixture] {
        ++gate->builds;
        // Bounded, so that a keystroke that waits for the builder fails the test instead of
        // hanging it: the list would then stay empty.
        return gate->open.tryAcquire(1, 60'000) ? index : AnagramIndex();
    }));

    typeIntoWord(u"l"_s);
    QVERIFY(control(u"cmdFindWord"_s)->isEnabled());
    QTRY_COMPARE(gate->builds.load(), 1);
    typeIntoWord(u"tcrea"_s);
    QCOMPARE(control<QLineEdit>(u"txtWord"_s)->text(), u"ltcrea"_s);
    QVERIFY(!answers()->isVisible());

    gate->open.release();
    QTRY_VERIFY(answers()->isVisible());
    QCOMPARE(shownRows(), (QStringList{u"cartel"_s, u"claret"_s, u"rectal"_s}));
    typeIntoWord(u"x"_s);
    QCOMPARE(gate->builds.load(), 1);
}

// Escape pressed while the index is still being built dismisses the list it would bring.
void AnswersTest::escapeBeforeTheIndexIsReady()
{
    const auto gate = std::make_shared<QSemaphore>();
    QVERIFY(openWindow([gate, index = fixture] { return gate->tryAcquire(1, 60'000) ? index : AnagramIndex(); }));
    auto *finder = window_->findChild<AnagramFinder *>();
    QVERIFY(finder);
    QSignalSpy ready(finder, &AnagramFinder::ready);

    typeIntoWord(u"claret"_s);
    QTest::keyClick(control(u"txtWord"_s), Qt::Key_Escape);
    gate->release();
    QVERIFY(ready.wait(60'000));
    QCoreApplication::processEvents();
    QVERIFY(!answers()->isVisible());

    typeIntoWord(u" "_s);
    QVERIFY(answers()->isVisible());
    QCOMPARE(shownRows(), (QStringList{u"cartel"_s, u"claret"_s, u"rectal"_s}));
}

namespace {

// What the store holds: its keys and values and, where it is a file (not the registry), its bytes.
std::pair<QStringList, QByteArray> storeState()
{
    const auto store = storeOf();
    QFile file(store->fileName());
    return {storeContents(*store), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()};
}

} // namespace

void AnswersTest::wordListFromTheSettings_data()
{
    QTest::addColumn<QString>("wordList");
    QTest::addColumn<bool>("relative");
    const QString words = QFileInfo(QString::fromUtf8(CLUEWICK_TEST_DATA_DIR "/words.txt")).absoluteFilePath();
    QTest::newRow("absolute") << words << false;
    // As the Windows build names the list installed beside the program.
    QTest::newRow("relative to the program's folder")
        << QDir(QCoreApplication::applicationDirPath()).relativeFilePath(words) << true;
}

// Without a builder of its own, the window reads the list named in the settings, and writes
// nothing there.
void AnswersTest::wordListFromTheSettings()
{
    QFETCH(QString, wordList);
    QFETCH(bool, relative);
    QCOMPARE(QDir::isRelativePath(wordList), relative);
    storeOf()->setValue(u"Word Finder/Word List"_s, wordList);
    const auto stored = storeState();
    QVERIFY(stored.first.contains(u"Word Finder/Word List=" + wordList));
    // Started from another folder, where a list taken from the current folder is not found.
    const QString startFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(settingsFolder));
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(startFolder);
        clearStore();
    });

    QVERIFY(openWindow({}));
    // QTest types Latin-1 only: the Greek letters come as from an input method.
    control<QLineEdit>(u"txtWord"_s)->insert(u"ΛΌΓΟΣ"_s);
    QTest::keyClick(control(u"txtWord"_s), Qt::Key_Shift);
    QTRY_VERIFY(answers()->isVisible());
    QCOMPARE(shownRows(), QStringList{u"λόγος"_s});
    closeWindow(); // what it handed to the store saved, had it handed anything

    QCOMPARE(storeState(), stored);
}

QTEST_MAIN(AnswersTest)
#include "answers_test.moc"
