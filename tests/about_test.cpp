// SPDX-License-Identifier: MIT
#include "about/about.h"
#include "windowtest.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Drives the About button of a real window and checks the message box it opens and what follows
// each answer. Before each test init() clears the recorded launches, installs a hook that notes
// whether the window is minimised at the moment of a launch, and then lets the base class set up.
// A test creates a watcher with the answer to give, clicks, and then reads the watcher and the
// launcher. The title format is checked apart from the window, by calling aboutTitle() directly.
class AboutTest : public WindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void title_data();
    void title();
    void box();
    void noChangesNothing();
    void yesMinimisesThenOpensTheHomePage();

private:
    void clickAbout();

    RecordingLauncher launcher;
    // Written by the launch hook, so it holds the window's state during the launch rather than
    // after it.
    bool minimisedAtLaunch = false;
};

void AboutTest::init()
{
    launcher.reset();
    // window_ is read when a launch happens, not here, so the hook can be set before the base
    // class's init() runs.
    launcher.onLaunch = [this] { minimisedAtLaunch = window_->isMinimized(); };
    WindowTest::init();
}

void AboutTest::clickAbout()
{
    QTest::mouseClick(control<QPushButton>(u"cmdAbout"_s), Qt::LeftButton);
}

void AboutTest::title_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("title");
    // The minor number is padded to two digits at least and never cut: 5 gives "05", 12 stays "12"
    // and 123 stays "123".
    QTest::newRow("1.0") << 1 << 0 << u"v1.00"_s;
    QTest::newRow("1.5") << 1 << 5 << u"v1.05"_s;
    QTest::newRow("1.12") << 1 << 12 << u"v1.12"_s;
    QTest::newRow("1.123") << 1 << 123 << u"v1.123"_s;
    QTest::newRow("2.0") << 2 << 0 << u"v2.00"_s;
    QTest::newRow("10.3") << 10 << 3 << u"v10.03"_s;
}

void AboutTest::title()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, title);
    QCOMPARE(aboutTitle(major, minor), title);
}

void AboutTest::box()
{
    // The watcher must exist before the click: the box has been seen and answered by the time
    // clickAbout() returns, as the count is checked without waiting.
    MessageBoxWatcher boxes(QMessageBox::No);
    clickAbout();
    QCOMPARE(boxes.seen.size(), 1);
    const SeenMessageBox seen = boxes.seen.first();
    // The build is version 1.0.
    QCOMPARE(seen.title, u"v1.00"_s);
    QCOMPARE(seen.text, u"       Coded by Halvorek\nhttp://cluewick.example.org/\n\n            Go there now?"_s);
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen.defaultButton, QMessageBox::Yes);
    QVERIFY(seen.hasParent);
    // The home page is the store's to set: it is shown as written, never read as markup.
    QVERIFY(seen.plainText);
}

void AboutTest::noChangesNothing()
{
    MessageBoxWatcher boxes(QMessageBox::No);
    clickAbout();
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(launcher.launches.isEmpty());
    QVERIFY(!window_->isMinimized());
    QVERIFY(window_->isVisible());
}

void AboutTest::yesMinimisesThenOpensTheHomePage()
{
    MessageBoxWatcher boxes(QMessageBox::Yes);
    clickAbout();
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(launcher.launches.size(), 1);
    const RecordedLaunch launch = launcher.launches.first();
    QCOMPARE(launch.target, u"http://cluewick.example.org/"_s);
    QCOMPARE(launch.parameters, QString());
    QCOMPARE(launch.ownerWindow, launch::NativeWindow(window_->winId()));
    QCOMPARE(launch.showState, 1);
    // This proves the order, minimised first and launched second; the check after it sees only the
    // final state and would pass either way round.
    QVERIFY(minimisedAtLaunch);
    QVERIFY(window_->isMinimized());
}

QTEST_MAIN(AboutTest)
#include "about_test.moc"
