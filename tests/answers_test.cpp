// SPDX-License-Identifier: MIT
#include "storechild.h"
#include "windowtest.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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
    void shownAtMostTwelve_data();
    void shownAtMostTwelve();
    void alphabeticalOrder();
    void lastRowClearOfTheBottomEdge_data();
    void lastRowClearOfTheBottomEdge();
    void followsTheLetters();
    void followsEveryChange_data();
    void followsEveryChange();
    void noListWithoutTheFocus_data();
    void noListWithoutTheFocus();
    void hides_data();
    void hides();
    void escapeHidesUntilTheTextChanges();
    void clickCopiesTheCandidate();
    void takenByKeys_data();
    void takenByKeys();
    void backToTheLetters_data();
    void backToTheLetters();
    void moreIsNotACandidate();
    void tabLeavesAsFromTheLetters_data();
    void tabLeavesAsFromTheLetters();
    void hidesWhenTheFocusLeavesTheList_data();
    void hidesWhenTheFocusLeavesTheList();
    void returnStillLooksUpTheWord();
    void firstKeystrokeDoesNotWaitForTheIndex();
    void escapeBeforeTheIndexIsReady();
    void wordListFromTheSettings_data();
    void wordListFromTheSettings();

private:
    QListWidget *answers() const { return control<QListWidget>(u"lstAnswers"_s); }
    QLineEdit *word() const { return control<QLineEdit>(u"txtWord"_s); }
    QStringList shownRows() const;
    void typeIntoWord(const QString &text);
    // A key pressed and released as a viewer does: each half goes where the focus is then.
    static void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    QWidget *focus() const { return QApplication::focusWidget(); }
    // "ltcrea" typed, its list shown, and Down into it: whether the list then has the focus.
    [[nodiscard]] bool enterTheList();
    // The index built, so that the list follows each change at once.
    void waitForTheIndex();
    // A right click on the letters box, and a click on the item of the menu that it opens.
    void chooseFromContextMenu(const QString &item);
    // Text dragged from elsewhere and dropped on the letters box.
    void dropOnWord(const QString &text);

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

bool AnswersTest::enterTheList()
{
    typeIntoWord(u"ltcrea"_s);
    if (!QTest::qWaitFor([this] { return answers()->isVisible(); }))
        return false;
    pressKey(Qt::Key_Down);
    return focus() == answers();
}

void AnswersTest::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyPress(QApplication::focusWidget(), key, modifiers);
    QTest::keyRelease(QApplication::focusWidget(), key, modifiers);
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

void AnswersTest::waitForTheIndex()
{
    auto *finder = window_->findChild<AnagramFinder *>();
    QVERIFY(finder);
    QSignalSpy ready(finder, &AnagramFinder::ready);
    finder->prepare();
    QVERIFY(ready.wait(60'000));
}

void AnswersTest::chooseFromContextMenu(const QString &item)
{
    bool chosen = false;
    // The menu runs a loop of its own, inside the click that opens it.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            // "&Paste\tCtrl+V" and the like.
            if (action->text().section(u'\t', 0, 0).remove(u'&') == item && action->isEnabled()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                chosen = true;
                return;
            }
        }
        menu->close();
    });
    // Through the window, as the platform delivers a click: the window makes the context menu
    // event of a right button pressed.
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {}, word()->mapTo(window_.get(), QPoint(10, 10)));
    QVERIFY2(chosen, qPrintable(u"no enabled \""_s + item + u"\" in the letters box's context menu"));
}

void AnswersTest::dropOnWord(const QString &text)
{
    QMimeData dragged;
    dragged.setText(text);
    const QPoint at = word()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(word(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(word(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(word(), &drop);
    QVERIFY(drop.isAccepted());
}

void AnswersTest::shownAtMostTwelve_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("twelve answers, all shown")
        << u"spear"_s << QStringList{u"apers"_s, u"apres"_s, u"asper"_s, u"pares"_s, u"parse"_s, u"pears"_s,
                                     u"prase"_s, u"presa"_s, u"rapes"_s, u"reaps"_s, u"spare"_s, u"spear"_s};
    QTest::newRow("thirteen answers, the last counted")
        << u"stare"_s
        << QStringList{u"arets"_s, u"aster"_s, u"earst"_s, u"rates"_s, u"reast"_s, u"resat"_s,     u"stare"_s,
                       u"strae"_s, u"tares"_s, u"taser"_s, u"tears"_s, u"teras"_s, u"and 1 more"_s};
}

// Twelve rows of answers at most, and a row counting the rest only when there is a rest.
void AnswersTest::shownAtMostTwelve()
{
    QFETCH(QString, letters);
    QFETCH(QStringList, rows);
    typeIntoWord(letters);
    QTRY_VERIFY(answers()->isVisible());
    QCOMPARE(shownRows(), rows);
    QVERIFY(answers()->viewport()->rect().contains(answers()->visualItemRect(answers()->item(answers()->count() - 1))));
}

void AnswersTest::lastRowClearOfTheBottomEdge_data()
{
    QTest::addColumn<QString>("letters");
    QTest::newRow("three rows, descenders in the last") << u"oolp"_s;
    QTest::newRow("twelve answers and 2 more") << u"tales"_s;
}

// As the display draws the list, at whatever scale (answers_test_x11_dpi* run it at Xft.dpi
// 96, 120 and 144): the frame's bottom line is there, and a clear line of pixels lies between
// it and the last row's letters, descenders included.
void AnswersTest::lastRowClearOfTheBottomEdge()
{
    QFETCH(QString, letters);
    typeIntoWord(letters);
    QTRY_VERIFY(answers()->isVisible());
    const QImage image = answers()->grab().toImage();
    const QRgb background = answers()->palette().color(QPalette::Base).rgb();
    // Across the list, clear of the frame's sides.
    const int left = 3;
    const int right = image.width() - left;
    const auto backgroundPixels = [&](int y) {
        int count = 0;
        for (int x = left; x < right; ++x)
            count += image.pixel(x, y) == background;
        return count;
    };
    const int across = right - left;
    // From the bottom: rows of the grab below the widget, then the line, as thick as the scale.
    int y = image.height() - 1;
    while (y > 0 && backgroundPixels(y) == across)
        --y;
    const int lineBottom = y;
    while (y > 0 && backgroundPixels(y) == 0)
        --y;
    QVERIFY2(lineBottom >= image.height() - 2 && y < lineBottom,
             qPrintable(u"no bottom line in the last two of %1 rows of pixels"_s.arg(image.height())));
    QVERIFY2(backgroundPixels(y) == across,
             qPrintable(u"the last row's letters reach the bottom line, %1 of %2 rows of pixels down"_s.arg(y).arg(
                 image.height())));
}

// The answers in the viewer's alphabetical order, in which an accented letter sorts with its
// own letter, not after "z" as in Unicode's order.
void AnswersTest::alphabeticalOrder()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QVERIFY(openWindow([] { return AnagramIndex::fromFile(QString::fromUtf8(CLUEWICK_TEST_DATA_DIR "/words.txt")); }));
    // QTest types Latin-1 only: the letters come as from an input method.
    word()->insert(u"TIRCÉ"_s);
    QTRY_VERIFY(answers()->isVisible());
    QCOMPARE(shownRows(), (QStringList{u"écrit"_s, u"récit"_s}));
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

void AnswersTest::followsEveryChange_data()
{
    QTest::addColumn<QString>("before"); // the letters, written by the test
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("rows"); // the answers after the change
    QTest::addColumn<bool>("byKeys");

    const QStringList lop{u"lop"_s};
    const QStringList loop{u"loop"_s, u"polo"_s, u"pool"_s};
    QTest::newRow("typed") << u"lop"_s << u"type o"_s << loop << true;
    QTest::newRow("deleted with Backspace") << u"lopx"_s << u"Backspace"_s << lop << true;
    QTest::newRow("deleted with Delete") << u"xlop"_s << u"Delete"_s << lop << true;
    QTest::newRow("pasted with Ctrl+V") << u"lo"_s << u"Ctrl+V"_s << loop << true;
    QTest::newRow("pasted from the context menu") << u"lo"_s << u"menu Paste"_s << loop << false;
    QTest::newRow("pasted with a middle click") << u"lo"_s << u"middle click"_s << loop << false;
    QTest::newRow("cut with Ctrl+X") << u"zlop"_s << u"Ctrl+X"_s << lop << true;
    QTest::newRow("cut from the context menu") << u"zlop"_s << u"menu Cut"_s << lop << false;
    QTest::newRow("undone with Ctrl+Z") << u"lop"_s << u"Ctrl+Z"_s << lop << true;
    QTest::newRow("undone from the context menu") << u"lop"_s << u"menu Undo"_s << lop << false;
    QTest::newRow("dropped") << u"lo"_s << u"drop"_s << loop << false;
}

// The list follows each change of the letters, however made; "Find Word" follows key releases
// only, so a change made with the mouse leaves it as it was.
void AnswersTest::followsEveryChange()
{
    QFETCH(QString, before);
    QFETCH(QString, change);
    QFETCH(QStringList, rows);
    QFETCH(bool, byKeys);
    if (change == u"middle click" && !QGuiApplication::clipboard()->supportsSelection())
        QSKIP("needs a platform with a selection to paste (X11): answers_test_x11 runs it");
    // Offscreen, a menu shown takes the activation, and no window has it once the menu is gone.
    if (change.startsWith(u"menu ") && QGuiApplication::platformName() == u"offscreen")
        QSKIP("needs a desktop's window activation (X11): answers_test_x11 runs it");

    waitForTheIndex();
    word()->setText(before);
    // What a paste, an undo, a cut or Delete works on.
    QGuiApplication::clipboard()->setText(u"op"_s);
    if (change.endsWith(u"Undo") || change.endsWith(u"Z"))
        word()->insert(u"z"_s);
    if (change.endsWith(u"Cut") || change.endsWith(u"X"))
        word()->setSelection(0, 1);
    if (change == u"Delete")
        word()->setCursorPosition(0);
    const QStringList rowsBefore = answers()->isVisible() ? shownRows() : QStringList();
    QVERIFY(rowsBefore != rows);
    auto *findWord = control<QPushButton>(u"cmdFindWord"_s);
    QVERIFY(!findWord->isEnabled());

    if (change == u"type o")
        typeIntoWord(u"o"_s);
    else if (change == u"Backspace")
        QTest::keyClick(word(), Qt::Key_Backspace);
    else if (change == u"Delete")
        QTest::keyClick(word(), Qt::Key_Delete);
    else if (change.startsWith(u"Ctrl+"))
        QTest::keyClick(word(), change.back().toLower().toLatin1(), Qt::ControlModifier);
    else if (change.startsWith(u"menu "))
        chooseFromContextMenu(change.mid(5));
    else if (change == u"middle click") {
        QGuiApplication::clipboard()->setText(u"op"_s, QClipboard::Selection);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), u"op"_s);
        QTest::mouseClick(word(), Qt::MiddleButton, {}, word()->rect().center());
    } else
        dropOnWord(u"op"_s);

    QVERIFY(answers()->isVisible());
    QCOMPARE(shownRows(), rows);
    QCOMPARE(findWord->isEnabled(), byKeys);
    QCOMPARE(focus(), word());
}

void AnswersTest::noListWithoutTheFocus_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("letters dropped while another window is active") << u"drop, other window"_s;
    QTest::newRow("letters dropped while another box has the focus") << u"drop, other box"_s;
    QTest::newRow("the index ready while another window is active") << u"index, other window"_s;
}

// The list never shows while the letters box does not have the focus, whatever brings answers.
void AnswersTest::noListWithoutTheFocus()
{
    QFETCH(QString, how);
    const auto gate = std::make_shared<QSemaphore>();
    QVERIFY(openWindow([gate, index = fixture] { return gate->tryAcquire(1, 60'000) ? index : AnagramIndex(); }));
    QWidget otherWindow;
    otherWindow.resize(200, 100);
    if (how.startsWith(u"drop")) {
        gate->release();
        waitForTheIndex();
        if (how.endsWith(u"other window"))
            QVERIFY(showActive(otherWindow));
        else
            control(u"txtName"_s)->setFocus();
        dropOnWord(u"claret"_s);
    } else {
        auto *finder = window_->findChild<AnagramFinder *>();
        QSignalSpy ready(finder, &AnagramFinder::ready);
        typeIntoWord(u"claret"_s);
        QVERIFY(showActive(otherWindow));
        gate->release();
        QVERIFY(ready.wait(60'000));
    }
    QCOMPARE(word()->text(), u"claret"_s);
    QVERIFY(!word()->hasFocus());
    QCoreApplication::processEvents();
    QVERIFY(!answers()->isVisible());
}

void AnswersTest::hides_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << u"Escape"_s;
    QTest::newRow("focus to another box") << u"focus"_s;
    QTest::newRow("another window active") << u"other window"_s;
    QTest::newRow("window minimised") << u"minimise"_s;
}

void AnswersTest::hides()
{
    QFETCH(QString, how);
    typeIntoWord(u"claret"_s);
    QTRY_VERIFY(answers()->isVisible());
    QWidget otherWindow;
    if (how == u"Escape")
        QTest::keyClick(control(u"txtWord"_s), Qt::Key_Escape);
    else if (how == u"focus")
        control(u"txtName"_s)->setFocus();
    else if (how == u"other window")
        QVERIFY(showActive(otherWindow));
    else
        window_->showMinimized();
    QVERIFY(!answers()->isVisible());
    QCOMPARE(word()->text(), u"claret"_s);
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
    QTest::mouseClick(answers()->viewport(), Qt::LeftButton, {},
                      answers()->visualItemRect(answers()->item(2)).center());
    QTRY_COMPARE(clipboard->text(QClipboard::Clipboard), u"rectal"_s);
    // X11 has a selection too; the offscreen platform has none.
    QCOMPARE(clipboard->supportsSelection(), QGuiApplication::platformName() == u"xcb");
    if (clipboard->supportsSelection())
        QTRY_COMPARE(clipboard->text(QClipboard::Selection), u"rectal"_s);
    QVERIFY(!answers()->isVisible());
    QCOMPARE(focus()->objectName(), u"txtWord"_s);
    QCOMPARE(word()->text(), u"ltcrea"_s);
    QCOMPARE(control<QLabel>(u"labStatus"_s)->text(), u"\"rectal\" copied."_s);
    QVERIFY(launcher.launches.isEmpty());
}

void AnswersTest::takenByKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers();
    QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+C") << Qt::Key_C << Qt::KeyboardModifiers(Qt::ControlModifier);
}

// Down into the list at its first answer, Down to the next, and the key takes it as a click
// does; Return's release, in the letters box by then, looks nothing up.
void AnswersTest::takenByKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QGuiApplication::clipboard()->clear();
    QVERIFY(enterTheList());
    QCOMPARE(answers()->currentRow(), 0);
    pressKey(Qt::Key_Down);
    QCOMPARE(answers()->currentRow(), 1);
    QVERIFY(answers()->isVisible());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());

    pressKey(key, modifiers);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"claret"_s);
    QVERIFY(!answers()->isVisible());
    QCOMPARE(focus(), word());
    QCOMPARE(word()->text(), u"ltcrea"_s);
    QCOMPARE(control<QLabel>(u"labStatus"_s)->text(), u"\"claret\" copied."_s);
    QVERIFY(launcher.launches.isEmpty());

    // What a screen reader is told as the current answer moves: the answer has the focus.
    typeIntoWord(u" "_s);
    QVERIFY(answers()->isVisible());
    pressKey(Qt::Key_Down);
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(answers())->focusChild();
    QVERIFY(current);
    QCOMPARE(current->role(), QAccessible::ListItem);
    QCOMPARE(current->text(QAccessible::Name), u"cartel"_s);
}

void AnswersTest::backToTheLetters_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Up from the first answer") << Qt::Key_Up;
    QTest::newRow("Escape") << Qt::Key_Escape;
}

// Back in the letters box, the list stays and takes nothing; Down goes in again.
void AnswersTest::backToTheLetters()
{
    QFETCH(Qt::Key, key);
    QVERIFY(enterTheList());
    pressKey(key);
    QCOMPARE(focus(), word());
    QVERIFY(answers()->isVisible());
    // No answer is left current, which a screen reader would take for the focus.
    QCOMPARE(answers()->currentRow(), -1);
    QCOMPARE(control<QLabel>(u"labStatus"_s)->text(), u"Please follow the steps above..."_s);
    pressKey(Qt::Key_Down);
    QCOMPARE(focus(), answers());
    QCOMPARE(answers()->currentRow(), 0);
    // Up from a later answer moves up, not out.
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Up);
    QCOMPARE(focus(), answers());
    QCOMPARE(answers()->currentRow(), 0);
}

// Down stops at the last answer: "and N more" is never current, and cannot be taken.
void AnswersTest::moreIsNotACandidate()
{
    typeIntoWord(u"tales"_s);
    QTRY_VERIFY(answers()->isVisible());
    QCOMPARE(answers()->count(), 13);
    for (int row = 0; row < 15; ++row)
        pressKey(Qt::Key_Down);
    QCOMPARE(answers()->currentRow(), 11);
    QCOMPARE(answers()->currentItem()->text(), u"teals"_s);
    pressKey(Qt::Key_Return);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"teals"_s);
}

void AnswersTest::tabLeavesAsFromTheLetters_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("next");
    QTest::newRow("Tab") << Qt::Key_Tab << u"cmdFindWord"_s;
    QTest::newRow("Shift+Tab") << Qt::Key_Backtab << u"cmdAbout"_s;
}

void AnswersTest::tabLeavesAsFromTheLetters()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, next);
    QVERIFY(enterTheList());
    pressKey(key);
    QCOMPARE(focus()->objectName(), next);
    QVERIFY(!answers()->isVisible());
}

void AnswersTest::hidesWhenTheFocusLeavesTheList_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("focus to another box") << u"focus"_s;
    QTest::newRow("another window active") << u"other window"_s;
}

// The list hides when the focus leaves it for neither the letters box; the window, active
// again, has its focus back in the box.
void AnswersTest::hidesWhenTheFocusLeavesTheList()
{
    QFETCH(QString, how);
    QVERIFY(enterTheList());
    QWidget otherWindow;
    if (how == u"focus") {
        control(u"txtName"_s)->setFocus();
        QVERIFY(!answers()->isVisible());
        return;
    }
    QVERIFY(showActive(otherWindow));
    QVERIFY(!answers()->isVisible());
    otherWindow.hide();
    QVERIFY(showActive(*window_));
    QCOMPARE(focus(), word());
}

void AnswersTest::returnStillLooksUpTheWord()
{
    typeIntoWord(u"claret"_s);
    QTRY_VERIFY(answers()->isVisible());
    QTest::keyClick(control(u"txtWord"_s), Qt::Key_Return);
    QVERIFY(!answers()->isVisible());
    QCOMPARE(launcher.launches.size(), 1);
    QVERIFY(launcher.launches.first().target.contains(u"?anagram=claret&"));
    QCOMPARE(focus()->objectName(), u"cmdEnter"_s);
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
    QCOMPARE(word()->text(), u"ltcrea"_s);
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
    word()->insert(u"ΛΌΓΟΣ"_s);
    QTest::keyClick(control(u"txtWord"_s), Qt::Key_Shift);
    QTRY_VERIFY(answers()->isVisible());
    QCOMPARE(shownRows(), QStringList{u"λόγος"_s});
    closeWindow(); // what it handed to the store saved, had it handed anything

    QCOMPARE(storeState(), stored);
}

QTEST_MAIN(AnswersTest)
#include "answers_test.moc"
