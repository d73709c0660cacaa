// SPDX-License-Identifier: MIT
#include "windowtest.h"

#include "entry/entrycheck.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString fullName = u"Ann Lee"_s;
const QString phoneNumber = u"01632 960123"_s;
const QString eMailAddress = u"ann@example.org"_s;
// Long enough that the timer never fires in a test that sends its ticks by hand.
const QString longDelay = u"100"_s;

QString addressFor(const QString &encodedName)
{
    return u"http://192.0.2.10/?quizno=&fullname="_s + encodedName
        + u"&daytel=01632+960123&email=ann%40example.org&optInC5=0&optIn3rdParty=0";
}

QString sentStatus(int counter, const QString &total)
{
    return u"Sent entry "_s + QString::number(counter) + u" of " + total + u"..";
}

} // namespace

class EntryTest : public WindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void checks_data();
    void checks();
    void starts_data();
    void starts();
    void oneEntry();
    void threeEntries();
    void stopInTheMiddle();
    void refusedLaunch();
    void totalAsWritten_data();
    void totalAsWritten();
    void totalChangedDuringRun_data();
    void totalChangedDuringRun();
    void ticksWhileTheFailureBoxIsOpenMakeOne();

private:
    QTimer *timer() const { return control<QTimer>(u"tmrSendDelay"_s); }
    QString status() const { return control<QLabel>(u"labStatus"_s)->text(); }
    QString caption() const { return control<QPushButton>(u"cmdEnter"_s)->text(); }
    void fill(const QString &name, const QString &phone, const QString &eMail, const QString &total,
              const QString &delay);
    void clickEnter() { QTest::mouseClick(control(u"cmdEnter"_s), Qt::LeftButton); }
    void startRun(const QString &total);
    // One tick of the timer, sent at once.
    void tick() { QVERIFY(QMetaObject::invokeMethod(timer(), "timeout")); }
    void verifyIdle(const QString &statusText);
    // Whether the window asks to be kept above other windows (not on Windows, where it never does).
    bool keptAbove() const { return window_->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); }
    void tickToTheEnd(int counter, const QString &total, int lastTick);

    RecordingLauncher launcher;
    QStringList statusAtLaunch;
};

void EntryTest::init()
{
    launcher.reset();
    statusAtLaunch.clear();
    launcher.onLaunch = [this] { statusAtLaunch.append(status()); };
    WindowTest::init();
}

void EntryTest::fill(const QString &name, const QString &phone, const QString &eMail, const QString &total,
                     const QString &delay)
{
    control<QLineEdit>(u"txtName"_s)->setText(name);
    control<QLineEdit>(u"txtPhone"_s)->setText(phone);
    control<QLineEdit>(u"txtEMail"_s)->setText(eMail);
    control<QLineEdit>(u"txtTotalEntries"_s)->setText(total);
    control<QLineEdit>(u"txtEntryDelay"_s)->setText(delay);
}

void EntryTest::startRun(const QString &total)
{
    fill(fullName, phoneNumber, eMailAddress, total, longDelay);
    QVERIFY(!keptAbove());
    clickEnter();
    QCOMPARE(caption(), u"Stop!"_s);
#ifndef Q_OS_WIN
    // So that the browser each entry brings to the front does not hide the run's progress.
    QVERIFY(keptAbove());
#endif
}

void EntryTest::verifyIdle(const QString &statusText)
{
    QVERIFY(!timer()->isActive());
    QCOMPARE(caption(), u"Enter"_s);
    QCOMPARE(status(), statusText);
    // Stopped, as it was at once; completed, above the last entry's browser for one entry delay
    // more, 10 s at most.
    const bool completed = statusText.startsWith(u"Complete");
#ifndef Q_OS_WIN
    QCOMPARE(keptAbove(), completed);
#endif
    auto *stayAbove = control<QTimer>(u"tmrStayAbove"_s);
    QCOMPARE(stayAbove->isActive(), completed);
    if (completed) {
        QCOMPARE(stayAbove->interval(), std::min(timer()->interval(), 10'000));
        QVERIFY(QMetaObject::invokeMethod(stayAbove, "timeout"));
        QVERIFY(!keptAbove());
    }
}

// Ticks on from the counter with the total as it stands: the run ends on the tick lastTick or,
// when lastTick is 0, goes on well past every total of these tests until "Stop!" ends it.
void EntryTest::tickToTheEnd(int counter, const QString &total, int lastTick)
{
    constexpr int goesOnTo = 40;
    const int goingOnUntil = lastTick > 0 ? lastTick - 1 : goesOnTo;
    while (counter < goingOnUntil) {
        tick();
        ++counter;
        QCOMPARE(status(), sentStatus(counter, total));
        QVERIFY(timer()->isActive());
    }
    if (lastTick > 0) {
        tick();
        verifyIdle(u"Complete. Sent "_s + QString::number(lastTick) + u" of " + total + u" entries.");
    } else {
        clickEnter();
        verifyIdle(u"Operation aborted. Waiting..."_s);
    }
    QCOMPARE(launcher.launches.size(), lastTick > 0 ? lastTick : goesOnTo);
}

void EntryTest::checks_data()
{
    QTest::addColumn<QStringList>("details"); // name, phone, e-mail, total, delay
    QTest::addColumn<QString>("focus");       // the box the verdict names

    const auto with = [](int index, const QString &text) {
        QStringList details{fullName, phoneNumber, eMailAddress, u"15"_s, u"5"_s};
        details[index] = text;
        return details;
    };
    // Each box named by a verdict, with the focus moved before the warning (an empty box) and
    // after it, with a title of the warning's own and without.
    QTest::newRow("name empty") << with(0, {}) << u"txtName"_s;
    QTest::newRow("phone empty") << with(1, {}) << u"txtPhone"_s;
    QTest::newRow("e-mail empty") << with(2, {}) << u"txtEMail"_s;
    QTest::newRow("name without a blank") << with(0, u"Ann"_s) << u"txtName"_s;
    QTest::newRow("phone without a blank") << with(1, u"01632960123"_s) << u"txtPhone"_s;
    QTest::newRow("e-mail without @") << with(2, u"annlee"_s) << u"txtEMail"_s;
    QTest::newRow("total too low") << with(3, u"0"_s) << u"txtTotalEntries"_s;
    QTest::newRow("delay too low") << with(4, u"0.5"_s) << u"txtEntryDelay"_s;
    QTest::newRow("delay too high") << with(4, u"1e999"_s) << u"txtEntryDelay"_s;
}

// The window shows the check's verdict on its boxes as they stand: one warning box, over the
// window, titled as the verdict says or with the application's title, and the focus in the box
// concerned, before the warning or after it; nothing starts and the status stays.
void EntryTest::checks()
{
    QFETCH(QStringList, details);
    QFETCH(QString, focus);
    const EntryVerdict verdict = checkEntryDetails({details[0], details[1], details[2], details[3], details[4]});
    QVERIFY(std::holds_alternative<EntryProblem>(verdict));
    const auto &problem = std::get<EntryProblem>(verdict);

    MessageBoxWatcher boxes;
    fill(details[0], details[1], details[2], details[3], details[4]);
    const QString statusBefore = status();
    clickEnter();

    QCOMPARE(boxes.seen.size(), 1);
    const SeenMessageBox box = boxes.seen.first();
    QCOMPARE(box.look(), warningBox(problem.title.isEmpty() ? u"prjCluewick"_s : problem.title, problem.prompt));
    QCOMPARE(box.focusBehind, problem.focusBeforeBox ? focus : u"cmdEnter"_s);
    QCOMPARE(window_->focusWidget()->objectName(), focus);
    verifyIdle(statusBefore);
    QCOMPARE(timer()->interval(), 5000);
    QVERIFY(launcher.launches.isEmpty());
}

void EntryTest::starts_data()
{
    QTest::addColumn<QString>("delay");
    QTest::newRow("delay 2.5") << u"2.5"_s;
    QTest::newRow("longest delay") << u"2147483"_s;
}

// The run starts on the check's interval, with a timer that keeps to the millisecond.
void EntryTest::starts()
{
    QFETCH(QString, delay);
    const EntryVerdict verdict = checkEntryDetails({fullName, phoneNumber, eMailAddress, u"15"_s, delay});
    QVERIFY(std::holds_alternative<EntryStart>(verdict));

    MessageBoxWatcher boxes;
    fill(fullName, phoneNumber, eMailAddress, u"15"_s, delay);
    clickEnter();

    QVERIFY(boxes.seen.isEmpty());
    QVERIFY(timer()->isActive());
    QCOMPARE(timer()->interval(), std::get<EntryStart>(verdict).intervalMs);
    QCOMPARE(timer()->timerType(), Qt::PreciseTimer);
    QCOMPARE(caption(), u"Stop!"_s);
    QCOMPARE(status(), u"Preparing to send..."_s);
    QVERIFY(launcher.launches.isEmpty());
}

// A total of 1 completes on the first tick; a second run counts from 1 again.
void EntryTest::oneEntry()
{
    auto *word = control<QLineEdit>(u"txtWord"_s);
    word->setText(u"claret"_s);
    startRun(u"1"_s);
    tick();

    QCOMPARE(launcher.launches.size(), 1);
    const RecordedLaunch launch = launcher.launches.first();
    QCOMPARE(launch.target, addressFor(u"Ann+Lee"_s));
    QCOMPARE(launch.parameters, QString());
    QCOMPARE(launch.ownerWindow, launch::NativeWindow(0));
    QCOMPARE(launch.showState, 2);
    QCOMPARE(statusAtLaunch, QStringList{u"Sending entry 1 of 1.."_s});
    verifyIdle(u"Complete. Sent 1 of 1 entries."_s);
    QCOMPARE(window_->focusWidget(), word);
    QCOMPARE(word->selectedText(), u"claret"_s);

    clickEnter();
    tick();
    QCOMPARE(statusAtLaunch.last(), u"Sending entry 1 of 1.."_s);
    verifyIdle(u"Complete. Sent 1 of 1 entries."_s);
}

// Each tick sends one entry built from the boxes as they stand then.
void EntryTest::threeEntries()
{
    startRun(u"3"_s);
    tick();
    QCOMPARE(status(), u"Sent entry 1 of 3.."_s);
    control<QLineEdit>(u"txtName"_s)->setText(u"Bo Li"_s);
    tick();
    QCOMPARE(status(), u"Sent entry 2 of 3.."_s);
    QVERIFY(timer()->isActive());
    tick();

    QStringList targets;
    for (const RecordedLaunch &launch : std::as_const(launcher.launches))
        targets.append(launch.target);
    QCOMPARE(targets, (QStringList{addressFor(u"Ann+Lee"_s), addressFor(u"Bo+Li"_s), addressFor(u"Bo+Li"_s)}));
    QCOMPARE(statusAtLaunch,
             (QStringList{u"Sending entry 1 of 3.."_s, u"Sending entry 2 of 3.."_s, u"Sending entry 3 of 3.."_s}));
    verifyIdle(u"Complete. Sent 3 of 3 entries."_s);
}

// "Stop!" ends the run at once; the next run counts from 1 again.
void EntryTest::stopInTheMiddle()
{
    MessageBoxWatcher boxes;
    startRun(u"3"_s);
    tick();
    clickEnter();
    verifyIdle(u"Operation aborted. Waiting..."_s);
    // Only a completed run takes the focus back to the letters.
    QCOMPARE(window_->focusWidget(), control(u"cmdEnter"_s));
    QCOMPARE(timer()->interval(), 100'000);
    QVERIFY(boxes.seen.isEmpty());

    clickEnter();
    QCOMPARE(caption(), u"Stop!"_s);
    tick();
    QCOMPARE(statusAtLaunch.last(), u"Sending entry 1 of 3.."_s);
    QCOMPARE(status(), u"Sent entry 1 of 3.."_s);
    QCOMPARE(launcher.launches.size(), 2);
}

// A refused entry stays counted, is reported as not sent, and is left out of the sent total.
void EntryTest::refusedLaunch()
{
    MessageBoxWatcher boxes;
    startRun(u"3"_s);
    tick();
    launcher.accept = false;
    tick();
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().look(), launchFailureBox());
    QCOMPARE(status(), u"Could not send entry 2 of 3.."_s);
    QVERIFY(timer()->isActive());

    launcher.accept = true;
    tick();
    QCOMPARE(launcher.launches.size(), 3);
    QCOMPARE(boxes.seen.size(), 1);
    verifyIdle(u"Complete. Sent 2 of 3 entries."_s);
}

void EntryTest::totalAsWritten_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("lastTick"); // 0: the run goes on until "Stop!"
    for (const QString &total : {u"03"_s, u" 3"_s, u"3.0"_s, u"3e0"_s, u"3 entries"_s})
        QTest::newRow(qPrintable(total)) << total << 3;
    // No tick's counter equals it.
    QTest::newRow("2.5") << u"2.5"_s << 0;
}

// However the total is written, the run ends on the tick whose counter equals its value.
void EntryTest::totalAsWritten()
{
    QFETCH(QString, total);
    QFETCH(int, lastTick);
    startRun(total);
    tickToTheEnd(0, total, lastTick);
}

void EntryTest::totalChangedDuringRun_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<QStringList>("inBetween"); // texts the edit passes through, each met by a tick
    QTest::addColumn<QString>("newTotal");
    QTest::addColumn<int>("lastTick"); // 0: the run goes on until "Stop!"

    // The counter has passed it, or never can reach it: the run no longer ends by itself.
    QTest::newRow("lowered to the counter") << u"5"_s << 2 << QStringList() << u"2"_s << 0;
    QTest::newRow("lowered below the counter") << u"5"_s << 3 << QStringList() << u"1"_s << 0;
    QTest::newRow("emptied") << u"5"_s << 1 << QStringList() << QString() << 0;
    QTest::newRow("set to 0") << u"5"_s << 1 << QStringList() << u"0"_s << 0;
    QTest::newRow("lowered below the counter, then raised") << u"5"_s << 3 << QStringList{u"1"_s} << u"6"_s << 6;
    QTest::newRow("raised") << u"2"_s << 1 << QStringList() << u"4"_s << 4;
    QTest::newRow("lowered, still ahead of the counter") << u"10"_s << 2 << QStringList() << u"4"_s << 4;
    // A tick between two keystrokes meets what the box holds then.
    QTest::newRow("15 retyped as 25") << u"15"_s << 5 << QStringList{QString(), u"2"_s} << u"25"_s << 25;
    QTest::newRow("15 retyped as 015") << u"15"_s << 5 << QStringList{QString(), u"0"_s, u"01"_s} << u"015"_s << 15;
    QTest::newRow("letters typed, then taken back")
        << u"5"_s << 1 << QStringList{u"5x"_s, u"x"_s, QString()} << u"5"_s << 5;
}

void EntryTest::totalChangedDuringRun()
{
    QFETCH(QString, total);
    QFETCH(int, ticksBefore);
    QFETCH(QStringList, inBetween);
    QFETCH(QString, newTotal);
    QFETCH(int, lastTick);

    startRun(total);
    for (int i = 0; i < ticksBefore; ++i)
        tick();
    int counter = ticksBefore;
    auto *totalBox = control<QLineEdit>(u"txtTotalEntries"_s);
    for (const QString &text : std::as_const(inBetween)) {
        totalBox->setText(text);
        tick();
        ++counter;
        QCOMPARE(status(), sentStatus(counter, text));
        QVERIFY(timer()->isActive());
    }
    totalBox->setText(newTotal);
    tickToTheEnd(counter, newTotal, lastTick);
}

// Ticks that fall due while the failure box waits are not run inside it: they make one entry
// once it is closed, and the next entry comes a whole delay after that one, not on the
// schedule of the first tick. Real time, at the shortest delay the window takes; Qt holds
// back a timer's own tick while its handler runs, so the ticks under the box are sent by hand
// as a platform could deliver them.
void EntryTest::ticksWhileTheFailureBoxIsOpenMakeOne()
{
    constexpr int delayMs = 1000;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> launchTimes;
    launcher.onLaunch = [&, recordStatus = launcher.onLaunch] {
        launchTimes.append(clock.elapsed());
        recordStatus();
    };
    launcher.accept = false;
    MessageBoxWatcher boxes;
    qsizetype launchesWhileOpen = -1;
    boxes.whileOpen = [&] {
        launcher.accept = true;
        QTest::qWait(delayMs / 4);
        tick();
        tick();
        // The box closes three quarters of a delay after the first tick.
        QTest::qWait(delayMs / 2);
        launchesWhileOpen = launcher.launches.size();
    };
    fill(fullName, phoneNumber, eMailAddress, u"5"_s, u"1"_s);
    clickEnter();

    QTRY_COMPARE_WITH_TIMEOUT(launcher.launches.size(), 3, 10 * delayMs);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(launchesWhileOpen, 1);
    QCOMPARE(statusAtLaunch,
             (QStringList{u"Sending entry 1 of 5.."_s, u"Sending entry 2 of 5.."_s, u"Sending entry 3 of 5.."_s}));
    // On the first tick's schedule the third would come a quarter of a delay after the second.
    // Timers never fire early; a loaded machine only makes the gap longer.
    const qint64 gap = launchTimes[2] - launchTimes[1];
    QVERIFY2(gap >= delayMs * 9 / 10,
             qPrintable(u"the third entry came "_s + QString::number(gap) + u" ms after the second"));
    clickEnter();
    verifyIdle(u"Operation aborted. Waiting..."_s);
}

QTEST_MAIN(EntryTest)
#include "entry_test.moc"
