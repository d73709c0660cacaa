// SPDX-License-Identifier: MIT
#include "storechild.h"
#include "windowtest.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;

// Drives the main window as a user would, with keys, clicks and moved focus, then checks what it
// shows and which addresses it asks the launcher to open. Qt Test runs init() before each test
// function and data row, so a test begins with the launcher reset and the base class's set-up
// done. Slots ending in _data fill the table that the slot of the same name reads back with
// QFETCH. Controls are found by object name through control(), and lookups are judged by what
// launcher has recorded, so a test that leaves launcher altered relies on the next init().
class WMainTest : public WindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void controls_data();
    void controls();
    void captionsEndAtTheSameEdge();
    void everyLabelFitsItsBox();
    void noControlIsCovered();
    void window();
    void keepsItsSizeWhenHandedAnother();
    void picturesInAllThreeSteps();
    void applicationFontLeftAsItWas();
    void startState();
    void tabCycle();
    void findWordFollowsTheLetters();
    void returnLooksUpTheWord_data();
    void returnLooksUpTheWord();
    void returnInAnEmptyBoxDoesNothing();
    void heldReturnLooksUpOnce();
    void returnAndEscapeElsewhereStartNothing_data();
    void returnAndEscapeElsewhereStartNothing();
    void focusedButtonIsPressedByItsKeys_data();
    void focusedButtonIsPressedByItsKeys();
    void clickAfterTheBoxWasEmptiedWithoutAKey();
    void refusedLaunchShowsTheFailureBox();
    void statusLine();
    void statusLineNeverCoversTheButtons();
    void textBoxesHaveNoLengthLimit();
    void addressesInTheStoreOverrideTheBuiltInOnes();
    void whatAScreenReaderIsGiven();
    void statusTextsAreAnnounced();

private:
    void typeIntoWord(const QString &text);

    // Windows reach this without being handed it: addressesInTheStoreOverrideTheBuiltInOnes makes
    // its own wMain with no argument and still finds the launch recorded here.
    RecordingLauncher launcher;
};

void WMainTest::init()
{
    // The launcher belongs to the test object and outlives a single test, while tests alter it:
    // launches add up, one turns accept off, and one sets an onLaunch that refers to its own local
    // variable.
    launcher.reset();
    // The slot here takes the place of the base class's init() when Qt Test looks for one, so the
    // base's part has to be called by name.
    WindowTest::init();
}

void WMainTest::typeIntoWord(const QString &text)
{
    // Sends a press and a release for each character, so the window's key handling runs. Setting
    // the text directly would not do: cmdFindWord follows the keys, as
    // clickAfterTheBoxWasEmptiedWithoutAKey shows.
    QTest::keyClicks(control<QLineEdit>(u"txtWord"_s), text);
}

// One row for each control, with its place relative to its container. An empty text or tooltip in
// a row is itself checked: the control must then have none.
void WMainTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("bold");
    // A fitted label keeps its top and one edge, the left or the right, as its caption's size
    // changes; its size is checked elsewhere. No edge: the label's whole geometry is fixed.
    QTest::addColumn<Qt::Alignment>("fittedFrom");

    // The defaults stand for the common case, a control that is not bold and has a fixed geometry.
    // Values must be streamed in the order the columns were added, since Qt Test matches them by
    // position and type.
    const auto row = [](const char *name, const char *kind, const char *container, QRect geometry, QString text,
                        QString toolTip, bool bold = false, Qt::Alignment fittedFrom = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << QString::fromLatin1(container)
                            << geometry << text << toolTip << bold << fittedFrom;
    };
    row("cmdAbout", "QPushButton", "wMain", {234, 444, 15, 20}, u"?"_s, {});
    row("cmdEnter", "QPushButton", "wMain", {249, 444, 93, 20}, u"Enter"_s,
        u"Click to enter the competition - check your email!"_s, true);
    // The three frames stack without a gap: -3 + 137 = 134, where fraInfo(1) starts, and 134 + 147
    // = 281, where fraInfo(2) starts. That one ends at 281 + 159 = 440, four pixels above the
    // buttons at 444. Changing one height means moving what lies below it.
    row("fraInfo(0)", "QGroupBox", "wMain", {3, -3, 340, 137}, {}, {});
    row("cmdFindWord", "QPushButton", "fraInfo(0)", {260, 106, 70, 20}, u"Find Word"_s,
        u"Enter the letters of the word and the clue letter - then hit this button."_s);
    row("txtWord", "QLineEdit", "fraInfo(0)", {57, 106, 201, 20}, {},
        u"Enter the WORD above the clue letter and the CLUE LETTER itself - in ANY order."_s);
    row("labInfo(0)", "QLabel", "fraInfo(0)", {58, 19, 272, 81},
        u"The first thing you need to do is actually know what the answer is, otherwise there's no point to "
        u"entering. Enter the letters of the word proceeding the word you need to find, and also enter the clue "
        u"letter, then press Return. TIP: It is always one word and locate the position of the clue letter within "
        u"the position of the word you think it is."_s,
        {});
    row("imgInfo(0)", "QLabel", "fraInfo(0)", {12, 24, 32, 32}, {}, u"Information.."_s);
    row("fraInfo(1)", "QGroupBox", "wMain", {3, 134, 340, 147}, {}, {});
    row("txtEMail", "QLineEdit", "fraInfo(1)", {57, 117, 272, 20}, {}, u"Enter your email address."_s);
    row("txtPhone", "QLineEdit", "fraInfo(1)", {57, 93, 272, 20}, {},
        u"Enter your phone number - including area code."_s);
    row("txtName", "QLineEdit", "fraInfo(1)", {57, 69, 272, 20}, {}, u"Enter your full name."_s);
    // The three captions fitted from the right share one edge: 20 + 33, 6 + 47 and 18 + 35 all
    // give 53. Their widths here serve to state that edge; a caption may come out wider or
    // narrower as long as it ends there.
    row("labInfo(6)", "QLabel", "fraInfo(1)", {20, 120, 33, 13}, u"Email:"_s, {}, true, Qt::AlignRight);
    row("labInfo(7)", "QLabel", "fraInfo(1)", {6, 95, 47, 13}, u"Phone#:"_s, {}, true, Qt::AlignRight);
    row("labInfo(2)", "QLabel", "fraInfo(1)", {18, 71, 35, 13}, u"Name:"_s, {}, true, Qt::AlignRight);
    row("labInfo(1)", "QLabel", "fraInfo(1)", {58, 19, 268, 43},
        u"Now that you (hopefully) know the word, enter your details below so that Cluewick can contact you should "
        u"you get through to the final round."_s,
        {});
    row("imgInfo(1)", "QLabel", "fraInfo(1)", {12, 24, 32, 32}, {}, u"Information.."_s);
    row("fraInfo(2)", "QGroupBox", "wMain", {3, 281, 340, 159}, {}, {});
    row("txtEntryDelay", "QLineEdit", "fraInfo(2)", {203, 129, 127, 19}, u"5"_s,
        u"Pause in seconds between each entry attempt."_s);
    row("txtTotalEntries", "QLineEdit", "fraInfo(2)", {203, 106, 127, 19}, u"15"_s, u"Total number of entry tries."_s);
    row("labInfo(5)", "QLabel", "fraInfo(2)", {58, 132, 130, 13}, u"Delay between entries:"_s, {}, true, Qt::AlignLeft);
    row("labInfo(4)", "QLabel", "fraInfo(2)", {58, 108, 136, 13}, u"Total number of entries:"_s, {}, true,
        Qt::AlignLeft);
    row("labInfo(3)", "QLabel", "fraInfo(2)", {58, 19, 268, 81},
        u"This step is optional. What it lets you do is configure how often and how many times you are entered "
        u"into the competition. It is recommended that you leave the settings as-is, hit the Enter button and when "
        u"the process has completed, check your email. If you're not through, then hit Enter again. Repeat until "
        u"through. :)"_s,
        {});
    row("imgInfo(2)", "QLabel", "fraInfo(2)", {12, 24, 32, 32}, {}, u"Information.."_s);
    // Fitted from the left, so the 155 and 13 are not compared: only the corner at 6, 447 counts.
    row("labStatus", "QLabel", "wMain", {6, 447, 155, 13}, u"Please follow the steps above..."_s, u"Status.."_s, false,
        Qt::AlignLeft);
}

void WMainTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, container);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(bool, bold);
    QFETCH(Qt::Alignment, fittedFrom);

    QWidget *widget = control(name);
    // Compares the exact class name from the meta-object, so a subclass with its own Q_OBJECT
    // would fail here although qobject_cast below would accept it.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
    QCOMPARE(widget->parentWidget()->objectName(), container);
    if (fittedFrom == Qt::AlignLeft) {
        QCOMPARE(widget->pos(), geometry.topLeft());
    } else if (fittedFrom == Qt::AlignRight) {
        QCOMPARE(widget->y(), geometry.y());
        // QRect::right() is x + width - 1, so labInfo(6) gives 20 + 33 - 1 = 52. Both sides are
        // reckoned the same way, so the missing pixel cancels out.
        QCOMPARE(widget->geometry().right(), geometry.right());
    } else {
        QCOMPARE(widget->geometry(), geometry);
    }
    QCOMPARE(widget->toolTip(), toolTip);
    QCOMPARE(widget->font().bold(), bold);
    QCOMPARE(widget->font().pointSizeF(), 8.25);
    // The casts choose the checks that fit the kind of control. The picture labels pass through
    // the first branch too, with an empty text expected.
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(label->text(), text);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    } else if (auto *box = qobject_cast<QLineEdit *>(widget)) {
        QCOMPARE(box->text(), text);
        const bool centred = name == u"txtWord" || name == u"txtEntryDelay" || name == u"txtTotalEntries";
        // alignment() also carries vertical flags, which the mask takes off so that the comparison
        // concerns left or centre alone.
        QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, centred ? Qt::AlignHCenter : Qt::AlignLeft);
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(button->text(), text);
        // In a dialog, a default or auto-default button is pressed by Return typed in another
        // control. Both are ruled out, in keeping with returnAndEscapeElsewhereStartNothing.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    } else if (auto *frame = qobject_cast<QGroupBox *>(widget)) {
        QVERIFY(frame->title().isEmpty());
    }
}

void WMainTest::captionsEndAtTheSameEdge()
{
    for (const auto *name : {"labInfo(2)", "labInfo(7)", "labInfo(6)"}) {
        const QLabel *caption = control<QLabel>(QString::fromLatin1(name));
        // The added 1 turns the last pixel column into the edge after it: for labInfo(6), 52 + 1 =
        // 53. With its text box at 57, the gap checked next is 4.
        QCOMPARE(caption->geometry().right() + 1, 53);
        // The box is reached through buddy(), so each of these captions must have its text box set
        // as its buddy.
        QCOMPARE(caption->buddy()->x() - (caption->geometry().right() + 1), 4);
    }
}

// Every label shows its whole text: fitted ones on one line at their size hint, the
// instructions wrapped within their fixed box. Run at scale 1 and 2.
void WMainTest::everyLabelFitsItsBox()
{
    for (const QLabel *label : window_->findChildren<QLabel *>()) {
        // Leaves out the picture labels, which hold a pixmap and no text to measure.
        if (label->text().isEmpty())
            continue;
        if (label->wordWrap()) {
            // The height that the wrapped text takes at the label's present width. A longer
            // instruction or a wider font adds lines until this exceeds the fixed box.
            const int needed = label->heightForWidth(label->width());
            QVERIFY2(needed <= label->height(),
                     qPrintable(label->objectName() + u" needs "_s + QString::number(needed) + u" of its "_s
                                + QString::number(label->height())));
        } else {
            QCOMPARE(label->size(), label->sizeHint());
            QCOMPARE(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), true);
        }
    }
}

// Nothing lies over another control: at the middle of each label with text, each box and each
// button, the window finds that control itself.
void WMainTest::noControlIsCovered()
{
    for (QWidget *widget : window_->findChildren<QWidget *>()) {
        const auto *label = qobject_cast<QLabel *>(widget);
        // Labels count only when they have text; other widgets only when they are text boxes or
        // buttons. Frames are passed over because childAt() would give a control inside them.
        // Hidden widgets are passed over because childAt() does not find them.
        if (!widget->isVisible()
            || (label ? label->text().isEmpty()
                      : !qobject_cast<QLineEdit *>(widget) && !qobject_cast<QAbstractButton *>(widget)))
            continue;
        // Most controls sit in a frame, while childAt() takes the window's coordinates. For
        // txtName, the middle of its 272 by 20 box is 135, 9; adding its place 57, 69 and the
        // frame's 3, 134 gives 195, 212.
        const QPoint middle = widget->mapTo(window_.get(), widget->rect().center());
        QVERIFY2(window_->childAt(middle) == widget,
                 qPrintable(widget->objectName() + u" is covered by "_s
                            + (window_->childAt(middle) ? window_->childAt(middle)->objectName() : u"nothing"_s)));
    }
}

void WMainTest::window()
{
    QCOMPARE(window_->objectName(), u"wMain"_s);
    QCOMPARE(window_->windowTitle(), u"Cluewick - Viewer Puzzle"_s);
    QCOMPARE(window_->size(), QSize(345, 468));
    // Equal minimum and maximum sizes are what stop the window being resized; with the size
    // checked just before, both must be 345 by 468.
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    QVERIFY(!window_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(window_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // The sizes a window manager draws from the window; larger ones come from the icon theme.
    QCOMPARE(window_->windowIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    QCOMPARE(window_->font().pointSizeF(), 8.25);
    QCOMPARE(window_->font().weight(), QFont::Normal);
    // Debian's Wine fonts supply Tahoma, which the setup installs.
    for (const auto *name : {"txtWord", "labInfo(0)", "labStatus", "labInfo(2)", "cmdEnter"}) {
        // QFont gives back the family that was asked for, even where another was substituted.
        // QRawFont resolves to the face really used, so a missing font shows up here.
        const QRawFont face = QRawFont::fromFont(control(QString::fromLatin1(name))->font());
        QCOMPARE(face.familyName(), u"Tahoma"_s);
        // Compares the weight of the face found with the one asked for, so a bold control must
        // have got a real bold face, not the regular one thickened.
        QCOMPARE(face.weight(), control(QString::fromLatin1(name))->font().weight());
    }
}

// A larger size handed over by the platform (a Wayland compositor's resize, which Qt 6.8 passes
// on) ends back at the window's own, once the window has had it. Offscreen, the platform hands
// over any size; an X11 window manager keeps to the window's greatest.
void WMainTest::keepsItsSizeWhenHandedAnother()
{
    // Must be in place before the resize, as a spy records only signals sent after it was made.
    QSignalSpy widths(window_->windowHandle(), &QWindow::widthChanged);
    window_->windowHandle()->resize(600, 600);
    // Wait until the larger width has really arrived. Without this, the next check could pass at
    // once on the old size, before the resize had taken effect at all.
    QTRY_VERIFY(widths.contains(QVariantList{600}));
    QTRY_COMPARE(window_->windowHandle()->size(), QSize(345, 468));
    QCOMPARE(window_->size(), QSize(345, 468));
}

void WMainTest::picturesInAllThreeSteps()
{
    const QImage picture = control<QLabel>(u"imgInfo(0)"_s)->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(32, 32));
    // Without an alpha channel, the icon would bring a background of its own into the frame.
    QVERIFY(picture.hasAlphaChannel());
    QCOMPARE(control<QLabel>(u"imgInfo(1)"_s)->pixmap().toImage(), picture);
    QCOMPARE(control<QLabel>(u"imgInfo(2)"_s)->pixmap().toImage(), picture);
}

// The window's face is the application's only while the window is made: tooltips and the
// launcher's box, which has no parent, keep the desktop's.
void WMainTest::applicationFontLeftAsItWas()
{
    const QFont desktopFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A precondition for the two checks that follow: if the desktop's font were of the window's
    // family, they could not tell whether the window's face had leaked into the application.
    QVERIFY(desktopFont.family() != window_->font().family());
    QCOMPARE(QApplication::font(), desktopFont);
    QCOMPARE(QToolTip::font(), desktopFont);
}

void WMainTest::startState()
{
    QCOMPARE(QApplication::focusWidget(), control(u"txtWord"_s));
    QVERIFY(!control(u"cmdFindWord"_s)->isEnabled());
    QCOMPARE(control<QPushButton>(u"cmdEnter"_s)->text(), u"Enter"_s);
    const auto *timer = window_->findChild<QTimer *>(u"tmrSendDelay"_s);
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    // In milliseconds: the same five seconds that txtEntryDelay shows at the start.
    QCOMPARE(timer->interval(), 5000);
}

void WMainTest::tabCycle()
{
    // The order begins after txtWord, which has the focus at the start, and ends on it again, so
    // the eight presses make one full round. cmdFindWord is absent because Tab passes over a
    // disabled button.
    const QStringList withFindWordDisabled{u"txtName"_s,         u"txtPhone"_s,      u"txtEMail"_s, u"cmdEnter"_s,
                                           u"txtTotalEntries"_s, u"txtEntryDelay"_s, u"cmdAbout"_s, u"txtWord"_s};
    for (const QString &next : withFindWordDisabled) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
    // The round ended in txtWord, so a letter typed there enables cmdFindWord, which then takes
    // its place between txtWord and txtName.
    typeIntoWord(u"a"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"cmdFindWord"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"txtName"_s);
}

void WMainTest::findWordFollowsTheLetters()
{
    auto *findWord = control(u"cmdFindWord"_s);
    typeIntoWord(u"a"_s);
    QVERIFY(findWord->isEnabled());
    // Deleted with a key, not with clear(), because it is the key that makes the window look at
    // the box again.
    QTest::keyClick(control(u"txtWord"_s), Qt::Key_Backspace);
    QVERIFY(!findWord->isEnabled());
    // A text of blanks only is not empty.
    typeIntoWord(u" "_s);
    QVERIFY(findWord->isEnabled());
    // Typing and deleting change the button but must not start a lookup themselves.
    QVERIFY(launcher.launches.isEmpty());
}

void WMainTest::returnLooksUpTheWord_data()
{
    // Whichever modifier is held, Return has to work alike. The keypad's Enter is a key code of
    // its own, so handling Key_Return alone would miss it.
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers();
    QTest::newRow("Shift+Return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

void WMainTest::returnLooksUpTheWord()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    QString statusDuringLaunch;
    // Read from inside the launch, because the status has changed again by the time keyClick()
    // returns: "Checking word.." is there only while the launcher is at work.
    launcher.onLaunch = [&] { statusDuringLaunch = control<QLabel>(u"labStatus"_s)->text(); };

    typeIntoWord(u"cat s"_s);
    QTest::keyClick(control(u"txtWord"_s), key, modifiers);

    QCOMPARE(launcher.launches.size(), 1);
    const RecordedLaunch launch = launcher.launches.first();
    // The blank in "cat s" becomes %20 but still counts as a letter: n and m are both 5, the
    // length of the typed text before encoding. The home page is a parameter's value, so its colon
    // and slashes are encoded too.
    QCOMPARE(launch.target,
             u"http://anagram.example.net/anagram/anagram.cgi?anagram=cat%20s&include=&exclude=&d=1&n=5&m=5"
             u"&source=adv&a=n&l=n&language=english&where=http%3A%2F%2Fcluewick.example.org%2F"_s);
    QCOMPARE(launch.parameters, QString());
    // The launch must name the main window as its owner.
    QCOMPARE(launch.ownerWindow, launch::NativeWindow(window_->winId()));
    QCOMPARE(launch.showState, 1);
    QCOMPARE(statusDuringLaunch, u"Checking word.."_s);
    QCOMPARE(control<QLabel>(u"labStatus"_s)->text(), u"Locate the word in the browser window."_s);
    // The lookup moves the focus on from txtWord, so a second Return would not land in the box
    // again.
    QCOMPARE(QApplication::focusWidget()->objectName(), u"cmdEnter"_s);
}

void WMainTest::returnInAnEmptyBoxDoesNothing()
{
    QTest::keyClick(control(u"txtWord"_s), Qt::Key_Return);
    QVERIFY(launcher.launches.isEmpty());
    QVERIFY(!control(u"cmdFindWord"_s)->isEnabled());
    QCOMPARE(QApplication::focusWidget()->objectName(), u"txtWord"_s);
    // The starting text must still be there, which shows that no lookup was begun and then
    // dropped.
    QCOMPARE(control<QLabel>(u"labStatus"_s)->text(), u"Please follow the steps above..."_s);
}

// Holding Return down repeats its press and release; only the key's last release counts.
void WMainTest::heldReturnLooksUpOnce()
{
    typeIntoWord(u"abc"_s);
    auto *word = control(u"txtWord"_s);
    // The events are built by hand because keyClick() cannot mark one as an auto-repeat, which is
    // the last constructor argument in the loop below. Four releases are sent in all, three marked
    // as repeats, and one lookup must come of them.
    QKeyEvent firstPress(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(word, &firstPress);
    for (int repeat = 0; repeat < 3; ++repeat) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(word, &release);
        QApplication::sendEvent(word, &press);
    }
    QKeyEvent lastRelease(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(word, &lastRelease);
    QCOMPARE(launcher.launches.size(), 1);
}

void WMainTest::returnAndEscapeElsewhereStartNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<Qt::Key>>("keys");
    // Escape is tried along with both Return keys because in many dialogs it closes the window,
    // which the test's last check rules out.
    const QList<Qt::Key> returnAndEscape{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape};
    for (const auto *name : {"txtName", "txtPhone", "txtEMail", "txtTotalEntries", "txtEntryDelay"})
        QTest::newRow(name) << QString::fromLatin1(name) << returnAndEscape;
    // Return on a focused button presses it (focusedButtonIsPressedByItsKeys).
    for (const auto *name : {"cmdFindWord", "cmdEnter", "cmdAbout"})
        QTest::newRow(name) << QString::fromLatin1(name) << QList<Qt::Key>{Qt::Key_Escape};
}

void WMainTest::returnAndEscapeElsewhereStartNothing()
{
    QFETCH(QString, name);
    QFETCH(QList<Qt::Key>, keys);
    MessageBoxWatcher boxes;
    // Gives a stray Return something to look up, and enables cmdFindWord, which could not take the
    // focus while disabled.
    typeIntoWord(u"abc"_s);
    control(name)->setFocus();
    for (Qt::Key key : keys)
        QTest::keyClick(control(name), key);
    // Runs the event loop for a moment, so that a box or launch put off to a later event shows up
    // before the checks.
    QTest::qWait(20);
    QVERIFY(boxes.seen.isEmpty());
    QVERIFY(launcher.launches.isEmpty());
    QCOMPARE(control<QPushButton>(u"cmdEnter"_s)->text(), u"Enter"_s);
    QVERIFY(window_->isVisible());
}

void WMainTest::focusedButtonIsPressedByItsKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QMessageBox::StandardButton>("answer"); // to the box the press opens
    // Whether the platform tells the key's repeats as such: X11 under load may not, and each
    // repeat is then a release and a press sent together.
    QTest::addColumn<bool>("repeatsTold");
    // The answer matters for the buttons whose press opens a box. Looking up a word opens none
    // here, so the Ok given for cmdFindWord goes unused.
    const struct {
        const char *name;
        QMessageBox::StandardButton answer;
    } buttons[] = {{"cmdFindWord", QMessageBox::Ok}, {"cmdEnter", QMessageBox::Ok}, {"cmdAbout", QMessageBox::No}};
    // Five rows for each of the three buttons: the three keys with their repeats marked, then
    // Return and Space once more with the repeats looking like fresh presses.
    for (const auto &button : buttons) {
        const QString name = QString::fromLatin1(button.name);
        QTest::newRow(qPrintable(name + u", Return"_s))
            << name << Qt::Key_Return << Qt::KeyboardModifiers() << button.answer << true;
        QTest::newRow(qPrintable(name + u", keypad Enter"_s))
            << name << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << button.answer << true;
        QTest::newRow(qPrintable(name + u", Space"_s))
            << name << Qt::Key_Space << Qt::KeyboardModifiers() << button.answer << true;
        QTest::newRow(qPrintable(name + u", Return, repeats untold"_s))
            << name << Qt::Key_Return << Qt::KeyboardModifiers() << button.answer << false;
        QTest::newRow(qPrintable(name + u", Space, repeats untold"_s))
            << name << Qt::Key_Space << Qt::KeyboardModifiers() << button.answer << false;
    }
}

// The key held down: its first press, repeated presses and releases, its last release. The
// button is pressed once, as the key goes down.
void WMainTest::focusedButtonIsPressedByItsKeys()
{
    QFETCH(QString, name);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, repeatsTold);
    // cmdFindWord has to be enabled before it can take the focus. The other two buttons do not
    // need the text, but it does them no harm.
    typeIntoWord(u"abc"_s);
    auto *button = control<QPushButton>(name);
    button->setFocus();
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    MessageBoxWatcher boxes(answer);
    // Space carries the character it types, as a real key event does.
    const QString text = key == Qt::Key_Space ? u" "_s : QString();

    QKeyEvent firstPress(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(button, &firstPress);
    // Checked before any release is sent, so the click must come from the press itself. A plain Qt
    // button would click on Space's release.
    QCOMPARE(clicks.size(), 1);
    for (int repeat = 0; repeat < 3; ++repeat) {
        // With repeatsTold false, these events look just like new presses. What is left to tell
        // them by is time: here a press follows its release at once, whereas the later press that
        // must count comes after a pause.
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, repeatsTold);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text, repeatsTold);
        QApplication::sendEvent(button, &release);
        QApplication::sendEvent(button, &press);
    }
    QKeyEvent lastRelease(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(button, &lastRelease);
    QCOMPARE(clicks.size(), 1);
    // What the press did: one lookup, one refused start, one About box answered No.
    QCOMPARE(launcher.launches.size(), name == u"cmdFindWord" ? 1 : 0);
    QCOMPARE(boxes.seen.size(), name == u"cmdFindWord" ? 0 : 1);
    QCOMPARE(control<QPushButton>(u"cmdEnter"_s)->text(), u"Enter"_s);

    // Let go, and pressed again as a finger does, tens of milliseconds later: pressed again.
    QTest::qWait(50);
    // The other side of the rule: a guard against repeats that held on too long would swallow this
    // genuine second press, and the count would stay at 1.
    QKeyEvent pressAgain(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(button, &pressAgain);
    QCOMPARE(clicks.size(), 2);
    QKeyEvent releaseAgain(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(button, &releaseAgain);
}

void WMainTest::clickAfterTheBoxWasEmptiedWithoutAKey()
{
    typeIntoWord(u"ab"_s);
    control<QLineEdit>(u"txtWord"_s)->clear(); // as a cut with the mouse would
    auto *findWord = control<QPushButton>(u"cmdFindWord"_s);
    // The button stays enabled although the box is empty, because no key was pressed to make the
    // window look again. That is what makes a click with no letters possible.
    QVERIFY(findWord->isEnabled());
    findWord->click();
    QCOMPARE(launcher.launches.size(), 1);
    // The click does not check the text a second time: the lookup goes out with an empty word, and
    // n and m are 0, its length.
    QVERIFY(launcher.launches.first().target.contains(u"?anagram=&include=&exclude=&d=1&n=0&m=0&"));
}

void WMainTest::refusedLaunchShowsTheFailureBox()
{
    // Makes the launcher turn the launch down; the next init() resets it.
    launcher.accept = false;
    MessageBoxWatcher boxes;
    typeIntoWord(u"abc"_s);
    QTest::keyClick(control(u"txtWord"_s), Qt::Key_Return);

    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().look(), launchFailureBox());
    // The status moves on to the browser text even when the launch was refused, so the box alone
    // tells the user of the failure.
    QCOMPARE(control<QLabel>(u"labStatus"_s)->text(), u"Locate the word in the browser window."_s);
}

void WMainTest::statusLine()
{
    auto *status = control<QLabel>(u"labStatus"_s);
    // Taken before any change: the line may grow and shrink, but only to the right of this edge.
    const int left = status->x();
    const int startWidth = status->width();

    window_->SetStatus(u"A status text a good deal longer than the one at start"_s);
    QCOMPARE(status->toolTip(), u"A status text a good deal longer than the one at start"_s);
    QVERIFY(status->width() > startWidth);
    QCOMPARE(status->x(), left);

    window_->SetStatus(u"Short"_s);
    // Narrower than at the start, not merely than the long text, so the label must shrink to fit
    // as well as grow.
    QVERIFY(status->width() < startWidth);
    QCOMPARE(status->size(), status->sizeHint());
    QCOMPARE(status->x(), left);

    // Markup typed by a viewer shows as the characters typed, in the line and its tooltip.
    window_->SetStatus(u"<b>bold</b> & <img src=x>"_s);
    QCOMPARE(status->text(), u"<b>bold</b> & <img src=x>"_s);
    QCOMPARE(status->textFormat(), Qt::PlainText);
    // The label shows plain text, but a tooltip has no such setting and takes what looks like
    // markup as rich text. The text is therefore escaped for it, "<b>" becoming "&lt;b&gt;", and
    // reads as typed.
    QVERIFY(status->toolTip().contains(u"&lt;b&gt;bold&lt;/b&gt; &amp; &lt;img src=x&gt;"));

    // An empty status has to clear the tooltip too, or the previous text would linger there.
    window_->SetStatus(QString());
    QCOMPARE(status->text(), QString());
    QCOMPARE(status->toolTip(), QString());
}

void WMainTest::statusLineNeverCoversTheButtons()
{
    window_->SetStatus(QString(200, u'W'));
    auto *enter = control<QPushButton>(u"cmdEnter"_s);
    // Makes sure the text is really long enough to reach the button. Without an overlap, the
    // checks after it would pass whatever the stacking order.
    QVERIFY(control(u"labStatus"_s)->geometry().intersects(enter->geometry()));
    // childAt() gives the topmost control at a point, so the button must lie above the status line
    // and still receive its clicks.
    QCOMPARE(window_->childAt(enter->geometry().center()), enter);
    QCOMPARE(window_->childAt(control(u"cmdAbout"_s)->geometry().center()), control(u"cmdAbout"_s));
}

void WMainTest::textBoxesHaveNoLengthLimit()
{
    // Well above 32767, the length at which a QLineEdit cuts its text unless told otherwise.
    const QString longText(100'000, u'x');
    for (QLineEdit *box : window_->findChildren<QLineEdit *>()) {
        box->setText(longText);
        QCOMPARE(box->text().size(), longText.size());
    }
}

void WMainTest::addressesInTheStoreOverrideTheBuiltInOnes()
{
    {
        // Held in a block of its own, so that it is let go before the new window is made.
        const auto store = storeOf();
        store->setValue(u"Addresses/Anagram Service"_s, u"127.0.0.1:8080"_s);
        store->setValue(u"Addresses/Home Page"_s, u"http://127.0.0.1:8081/home"_s);
    }
    // The window from init() was made before these values were stored, so a new one has to take
    // its place.
    window_ = std::make_unique<wMain>();
    control<QLineEdit>(u"txtWord"_s)->setText(u"ab"_s);
    // setText() sends no key, so the button is still disabled, and click() does nothing on a
    // disabled button.
    control<QPushButton>(u"cmdFindWord"_s)->setEnabled(true);
    control<QPushButton>(u"cmdFindWord"_s)->click();
    // Cleared before the checks, because a failing QCOMPARE returns from the function at once and
    // would leave these addresses behind for later tests.
    clearStore();

    QCOMPARE(launcher.launches.size(), 1);
    QCOMPARE(launcher.launches.first().target,
             u"http://127.0.0.1:8080/anagram/anagram.cgi?anagram=ab&include=&exclude=&d=1&n=2&m=2"
             u"&source=adv&a=n&l=n&language=english&where=http%3A%2F%2F127.0.0.1%3A8081%2Fhome"_s);
}

// The window as a frame named by its caption; each step's frame named by what it is for, which
// nobody sees; "?" by what it does.
void WMainTest::whatAScreenReaderIsGiven()
{
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(window_.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), u"Cluewick - Viewer Puzzle"_s);
    const std::pair<const char *, QString> frames[] = {{"fraInfo(0)", u"Finding the word"_s},
                                                       {"fraInfo(1)", u"Your details"_s},
                                                       {"fraInfo(2)", u"Entering the competition"_s}};
    for (const auto &[name, accessibleName] : frames) {
        QAccessibleInterface *frame = QAccessible::queryAccessibleInterface(control(QString::fromLatin1(name)));
        // Puts the frame's name in the failure message, as the loop would not otherwise show which
        // one failed, and stops before a null pointer is used.
        QVERIFY2(frame, name);
        QCOMPARE(frame->role(), QAccessible::Grouping);
        QCOMPARE(frame->text(QAccessible::Name), accessibleName);
        // The accessible name must not come from a visible title, since the frames are drawn
        // without one.
        QVERIFY(control<QGroupBox>(QString::fromLatin1(name))->title().isEmpty());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(control(u"cmdAbout"_s))->text(QAccessible::Name), u"About"_s);
    // Another plain window of the program is no frame: only the one asked for is.
    QWidget other;
    // A guard against setting the role for too many widgets: Client is what Qt gives a plain
    // QWidget.
    QCOMPARE(QAccessible::queryAccessibleInterface(&other)->role(), QAccessible::Client);
}

// Each status text is told to screen readers as it is set: the status line's name changes, and
// where Qt has announcements (6.8 on) the text is announced. Screen readers are told only on a
// platform that has them: wmain_test_x11_accessibility runs it.
void WMainTest::statusTextsAreAnnounced()
{
    if (!QAccessible::isActive())
        QSKIP("needs a platform with accessibility on (xcb with the accessibility bus)");
    // Static because the handler is a plain function pointer, so its lambda cannot capture a
    // local. The list therefore outlasts the test and is emptied before use.
    static QList<std::tuple<QAccessible::Event, QObject *, QString>> seen;
    seen.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
        QString message;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (event->type() == QAccessible::Announcement)
            message = static_cast<QAccessibleAnnouncementEvent *>(event)->message();
#endif
        // The event is valid only while the handler runs, so its parts are copied out. The message
        // stays empty for anything but an announcement.
        seen.append({event->type(), event->object(), message});
    });
    // Takes the handler out again however the test ends, including the early return of a failed
    // QCOMPARE.
    const auto restore = qScopeGuard([] { QAccessible::installUpdateHandler(nullptr); });

    auto *status = control(u"labStatus"_s);
    QList<std::tuple<QAccessible::Event, QObject *, QString>> expected;
    for (const QString &text : {u"Sending entry 1 of 3.."_s, u"Sent entry 1 of 3.."_s}) {
        window_->SetStatus(text);
        // The order is part of what is checked: for each text, the name change comes first and the
        // announcement after it.
        expected.append({QAccessible::NameChanged, status, QString()});
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        expected.append({QAccessible::Announcement, status, text});
#endif
    }
    // Other controls may send events of their own meanwhile, so just those of the status line are
    // compared.
    const auto fromStatus = [&](const auto &event) { return std::get<1>(event) == status; };
    QList<std::tuple<QAccessible::Event, QObject *, QString>> told;
    std::copy_if(seen.cbegin(), seen.cend(), std::back_inserter(told), fromStatus);
    QCOMPARE(told, expected);
}

QTEST_MAIN(WMainTest)
#include "wmain_test.moc"
