// SPDX-License-Identifier: MIT
#include "entry/entryrun.h"
#include "entry/entryaddress.h"

#include "testsupport.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A run as its window would drive it: each launch recorded and answered from a script of
// accepted ("y") and refused ("n") ones, then accepted; the details as they stand, with the
// total read from a list of texts, one for each tick sent by hand, the last one staying.
struct DrivenRun {
    QString accepts;
    QStringList totals;
    EntryDetails details{u"Ann Lee"_s, u"01632 960123"_s, u"ann@example.org"_s, {}, {}};
    // Runs as each entry is sent, before it is answered.
    std::function<void()> whileSending;

    qsizetype ticks = 0; // sent by hand
    qsizetype sends = 0;
    QList<RecordedLaunch> launches;
    QStringList statuses;
    QList<EntryRun::End> ends;
    EntryRun run{u"192.0.2.10"_s,
                 [this] {
                     EntryDetails now = details;
                     now.totalEntries = totals.value(std::clamp<qsizetype>(ticks - 1, 0, totals.size() - 1));
                     return now;
                 },
                 [this](const QString &target, launch::NativeWindow owner, ShowState showState) {
                     return launch(target, owner, showState);
                 }};

    DrivenRun()
    {
        QObject::connect(&run, &EntryRun::statusChanged, &run, [this](const QString &text) { statuses.append(text); });
        QObject::connect(&run, &EntryRun::ended, &run, [this](EntryRun::End end) { ends.append(end); });
    }
    QTimer *timer() const { return run.findChild<QTimer *>(u"tmrSendDelay"_s); }
    // One tick of the run's timer, sent at once.
    void tick()
    {
        ++ticks;
        QVERIFY(QMetaObject::invokeMethod(timer(), "timeout"));
    }

private:
    bool launch(const QString &target, launch::NativeWindow owner, ShowState showState)
    {
        const qsizetype index = sends++;
        launches.append({target, {}, owner, int(showState)});
        if (whileSending)
            whileSending();
        return index >= accepts.size() || accepts[index] == u'y';
    }
};

// The two statuses of one try, written out.
QStringList tried(qint64 counter, const QString &total, bool accepted = true)
{
    const QString ofTotal = QString::number(counter) + u" of " + total + u"..";
    return {u"Sending entry "_s + ofTotal, (accepted ? u"Sent entry "_s : u"Could not send entry "_s) + ofTotal};
}

// Long enough that the timer never fires in a test that sends its ticks by hand.
constexpr int longInterval = 3'600'000;

} // namespace

class EntryRunTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesTheCounterInPlainDigits_data();
    void writesTheCounterInPlainDigits();
    void completesWhenTheCounterEqualsTheTotal_data();
    void completesWhenTheCounterEqualsTheTotal();
    void run_data();
    void run();
    void eachRunCountsFromOne();
    void eachEntryIsBuiltFromTheDetailsAtItsTick();
    void ticksUnderAModalBoxMakeOne();
    void aTickUnderTheLastBoxIsNotCarriedOver();
    void timerDrivesTheRun();
    void buildsTheEntryAddress_data();
    void buildsTheEntryAddress();
    void pythonReadsBackWhatWasTyped_data();
    void pythonReadsBackWhatWasTyped();
};

void EntryRunTest::writesTheCounterInPlainDigits_data()
{
    QTest::addColumn<qint64>("counter");
    QTest::addColumn<QString>("digits");

    QTest::newRow("first") << qint64(1) << u"1"_s;
    QTest::newRow("tenth") << qint64(10) << u"10"_s;
    QTest::newRow("past 32 bits") << qint64(2147483648) << u"2147483648"_s;
    QTest::newRow("no exponent when large") << qint64(100000000000000000) << u"100000000000000000"_s;
}

void EntryRunTest::writesTheCounterInPlainDigits()
{
    QFETCH(qint64, counter);
    QFETCH(QString, digits);
    QCOMPARE(sendingEntryStatus(counter, u"15"), u"Sending entry "_s + digits + u" of 15..");
    QCOMPARE(triedEntryStatus(counter, u"15", true), u"Sent entry "_s + digits + u" of 15..");
    QCOMPARE(triedEntryStatus(counter, u"15", false), u"Could not send entry "_s + digits + u" of 15..");
    QCOMPARE(runCompleteStatus(counter, u"15"), u"Complete. Sent "_s + digits + u" of 15 entries.");
}

void EntryRunTest::completesWhenTheCounterEqualsTheTotal_data()
{
    QTest::addColumn<qint64>("counter");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("complete");

    QTest::newRow("plain digits") << qint64(15) << u"15"_s << true;
    QTest::newRow("leading zero") << qint64(15) << u"015"_s << true;
    QTest::newRow("decimal point") << qint64(15) << u"15.0"_s << true;
    QTest::newRow("leading blank") << qint64(15) << u" 15"_s << true;
    QTest::newRow("exponent") << qint64(15) << u"1.5e1"_s << true;
    QTest::newRow("words after the number") << qint64(15) << u"15 entries"_s << true;
    QTest::newRow("largest total") << qint64(2147483647) << u"2147483647"_s << true;
    QTest::newRow("one") << qint64(1) << u"1"_s << true;
    QTest::newRow("not yet reached") << qint64(14) << u"15"_s << false;
    // The texts a total passes through while it is edited during a run.
    QTest::newRow("passed by the counter") << qint64(16) << u"15"_s << false;
    QTest::newRow("on the way from 15 to 25") << qint64(7) << u"2"_s << false;
    QTest::newRow("emptied") << qint64(7) << QString() << false;
    QTest::newRow("letters") << qint64(7) << u"abc"_s << false;
    QTest::newRow("a sign only") << qint64(7) << u"-"_s << false;
    // Below 1 never completes, not even against a counter that reads the same.
    QTest::newRow("empty against 0") << qint64(0) << QString() << false;
    QTest::newRow("0 against 0") << qint64(0) << u"0"_s << false;
    QTest::newRow("negative") << qint64(1) << u"-1"_s << false;
    QTest::newRow("a fraction between two tries") << qint64(3) << u"2.5"_s << false;
    QTest::newRow("too large for a double") << qint64(2147483647) << u"1e999"_s << false;
}

void EntryRunTest::completesWhenTheCounterEqualsTheTotal()
{
    QFETCH(qint64, counter);
    QFETCH(QString, total);
    QFETCH(bool, complete);
    QCOMPARE(isRunComplete(counter, total), complete);
}

void EntryRunTest::run_data()
{
    QTest::addColumn<QStringList>("totals"); // the total's text at each tick; the last one stays
    QTest::addColumn<QString>("accepts");    // each try accepted (y) or refused (n); then all accepted
    QTest::addColumn<int>("ticks");          // then "Stop!" if the run still goes
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<EntryRun::End>("end");

    const QString stopped = u"Operation aborted. Waiting..."_s;
    QTest::newRow("three entries") << QStringList{u"3"_s} << QString() << 3
                                   << tried(1, u"3"_s) + tried(2, u"3"_s) + tried(3, u"3"_s)
            + QStringList{u"Complete. Sent 3 of 3 entries."_s}
                                   << EntryRun::End::Completed;
    QTest::newRow("one entry") << QStringList{u"1"_s} << QString() << 1
                               << tried(1, u"1"_s) + QStringList{u"Complete. Sent 1 of 1 entries."_s}
                               << EntryRun::End::Completed;
    QTest::newRow("a refused try counts, is not sent") << QStringList{u"3"_s} << u"yn"_s << 3
                                                       << tried(1, u"3"_s) + tried(2, u"3"_s, false) + tried(3, u"3"_s)
            + QStringList{u"Complete. Sent 2 of 3 entries."_s}
                                                       << EntryRun::End::Completed;
    QTest::newRow("a refused last try still ends the run")
        << QStringList{u"2"_s} << u"yn"_s << 2
        << tried(1, u"2"_s) + tried(2, u"2"_s, false) + QStringList{u"Complete. Sent 1 of 2 entries."_s}
        << EntryRun::End::Completed;
    QTest::newRow("total as written") << QStringList{u"02"_s} << QString() << 2
                                      << tried(1, u"02"_s) + tried(2, u"02"_s)
            + QStringList{u"Complete. Sent 2 of 02 entries."_s}
                                      << EntryRun::End::Completed;
    QTest::newRow("stopped") << QStringList{u"5"_s} << QString() << 2
                             << tried(1, u"5"_s) + tried(2, u"5"_s) + QStringList{stopped} << EntryRun::End::Stopped;
    QTest::newRow("no tick reaches 2.5") << QStringList{u"2.5"_s} << QString() << 4
                                         << tried(1, u"2.5"_s) + tried(2, u"2.5"_s) + tried(3, u"2.5"_s)
            + tried(4, u"2.5"_s) + QStringList{stopped}
                                         << EntryRun::End::Stopped;
    // The total is read at each tick: the edit's texts on the way, then the new total.
    QTest::newRow("15 retyped as 3") << QStringList{u"15"_s, QString(), u"3"_s} << QString() << 3
                                     << tried(1, u"15"_s) + tried(2, QString()) + tried(3, u"3"_s)
            + QStringList{u"Complete. Sent 3 of 3 entries."_s}
                                     << EntryRun::End::Completed;
    QTest::newRow("lowered to the counter")
        << QStringList{u"5"_s, u"5"_s, u"2"_s} << QString() << 4
        << tried(1, u"5"_s) + tried(2, u"5"_s) + tried(3, u"2"_s) + tried(4, u"2"_s) + QStringList{stopped}
        << EntryRun::End::Stopped;
}

// What a run tells, tick by tick, and how it ends; after the end it sends nothing more.
void EntryRunTest::run()
{
    QFETCH(QStringList, totals);
    QFETCH(QString, accepts);
    QFETCH(int, ticks);
    QFETCH(QStringList, statuses);
    QFETCH(EntryRun::End, end);

    DrivenRun driven;
    driven.accepts = accepts;
    driven.totals = totals;
    QSignalSpy started(&driven.run, &EntryRun::started);
    driven.run.start(longInterval);
    QCOMPARE(started.size(), 1);
    QCOMPARE(driven.statuses, QStringList{u"Preparing to send..."_s});
    QVERIFY(driven.run.isRunning());
    QVERIFY(driven.timer()->isActive());
    QCOMPARE(driven.timer()->interval(), longInterval);
    QCOMPARE(driven.timer()->timerType(), Qt::PreciseTimer);

    for (int i = 0; i < ticks; ++i) {
        QVERIFY(driven.run.isRunning());
        driven.tick();
    }
    if (driven.run.isRunning())
        driven.run.stop();

    QCOMPARE(driven.statuses.mid(1), statuses);
    QCOMPARE(driven.ends, QList<EntryRun::End>{end});
    QVERIFY(!driven.run.isRunning());
    QVERIFY(!driven.timer()->isActive());
    QCOMPARE(driven.sends, qsizetype(ticks));
}

// A run after a stop or a completion counts its tries and its sent entries from the start.
void EntryRunTest::eachRunCountsFromOne()
{
    DrivenRun driven;
    driven.totals = {u"2"_s};
    driven.accepts = u"nyy"_s;
    driven.run.start(longInterval);
    driven.tick();
    driven.run.stop();
    driven.run.start(longInterval);
    driven.tick();
    driven.tick();
    QCOMPARE(driven.statuses.mid(driven.statuses.size() - 5),
             tried(1, u"2"_s) + tried(2, u"2"_s) + QStringList{u"Complete. Sent 2 of 2 entries."_s});
    driven.run.start(longInterval);
    driven.tick();
    QCOMPARE(driven.statuses.last(), tried(1, u"2"_s).last());
}

// An edit during the run reaches the next entry; every entry opens minimised, with no owner.
void EntryRunTest::eachEntryIsBuiltFromTheDetailsAtItsTick()
{
    DrivenRun driven;
    driven.totals = {u"2"_s};
    driven.run.start(longInterval);
    driven.tick();
    driven.details.name = u"Bo Lee"_s;
    driven.details.eMail.clear();
    driven.tick();
    QCOMPARE(driven.ends, QList<EntryRun::End>{EntryRun::End::Completed});
    QCOMPARE(driven.launches.size(), 2);
    QCOMPARE(driven.launches[0].target,
             u"http://192.0.2.10/?quizno=&fullname=Ann+Lee&daytel=01632+960123"
             u"&email=ann%40example.org&optInC5=0&optIn3rdParty=0"_s);
    QCOMPARE(driven.launches[1].target,
             u"http://192.0.2.10/?quizno=&fullname=Bo+Lee&daytel=01632+960123&email=&optInC5=0&optIn3rdParty=0"_s);
    for (const RecordedLaunch &launch : std::as_const(driven.launches)) {
        QCOMPARE(launch.ownerWindow, launch::NativeWindow(0));
        QCOMPARE(launch.showState, int(ShowState::Minimised));
    }
}

// While an entry waits on a modal box (the launcher's failure box), the ticks that fall due
// are not run inside it: they make one entry once it is closed, and the schedule starts afresh
// from that one.
void EntryRunTest::ticksUnderAModalBoxMakeOne()
{
    constexpr int interval = 60'000;
    constexpr int boxOpenMs = 2000;
    DrivenRun driven;
    driven.totals = {u"5"_s};
    driven.accepts = u"n"_s;
    qsizetype sendsInTheBox = -1;
    driven.whileSending = [&] {
        if (driven.sends != 1)
            return;
        QEventLoop box;
        QTimer::singleShot(0, &box, [&] {
            driven.tick();
            driven.tick();
        });
        QTimer::singleShot(boxOpenMs, &box, &QEventLoop::quit);
        box.exec();
        sendsInTheBox = driven.sends;
    };
    driven.run.start(interval);
    driven.tick();

    QCOMPARE(sendsInTheBox, 1);
    QCOMPARE(driven.sends, 2);
    QCOMPARE(driven.statuses.mid(1), tried(1, u"5"_s, false) + tried(2, u"5"_s));
    QVERIFY(driven.run.isRunning());
    // On the first schedule, less than the whole interval less the box's time would be left.
    const int remaining = driven.timer()->remainingTime();
    QVERIFY2(remaining > interval - boxOpenMs / 2,
             qPrintable(u"next tick in "_s + QString::number(remaining) + u" ms"));
}

// A tick that fell due while the run's last entry waited on its failure box goes with the run:
// the next run's first tick sends one entry.
void EntryRunTest::aTickUnderTheLastBoxIsNotCarriedOver()
{
    DrivenRun driven;
    // The first run's total, then the second's, by the tick each entry is built at.
    driven.totals = {u"1"_s, u"1"_s, u"3"_s};
    driven.accepts = u"n"_s;
    driven.whileSending = [&] {
        if (driven.sends == 1)
            driven.tick(); // falls due while the box is open
    };
    driven.run.start(longInterval);
    driven.tick();
    QCOMPARE(driven.ends, QList<EntryRun::End>{EntryRun::End::Completed});
    QCOMPARE(driven.sends, 1);

    driven.run.start(longInterval);
    driven.tick();
    QCOMPARE(driven.sends, 2);
    QVERIFY(driven.run.isRunning());
}

// The run's own timer sends the entries, at its interval.
void EntryRunTest::timerDrivesTheRun()
{
    DrivenRun driven;
    driven.totals = {u"2"_s};
    driven.run.start(10);
    QTRY_COMPARE(driven.ends, QList<EntryRun::End>{EntryRun::End::Completed});
    QCOMPARE(driven.statuses.last(), u"Complete. Sent 2 of 2 entries."_s);
    QCOMPARE(driven.sends, 2);
}

void EntryRunTest::buildsTheEntryAddress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("eMail");
    QTest::addColumn<QString>("encoded"); // the three values as the address carries them

    QTest::newRow("typical") << u"Ann Lee"_s << u"+44 20 7946"_s << u"ann@example.org"_s
                             << u"Ann+Lee&daytel=%2B44+20+7946&email=ann%40example.org"_s;
    // A form's encoding, in every value: a blank is "+", "*" stays, "~" is escaped.
    QTest::newRow("blank, tilde and star")
        << u"A b~c*"_s << u"0 1~2*"_s << u"a b~c*@x.org"_s << u"A+b%7Ec*&daytel=0+1%7E2*&email=a+b%7Ec*%40x.org"_s;
}

void EntryRunTest::buildsTheEntryAddress()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, eMail);
    QFETCH(QString, encoded);
    QCOMPARE(entryAddress(u"192.0.2.10", name, phone, eMail),
             u"http://192.0.2.10/?quizno=&fullname="_s + encoded + u"&optInC5=0&optIn3rdParty=0");
}

void EntryRunTest::pythonReadsBackWhatWasTyped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("eMail");

    QTest::newRow("query syntax") << u"Ann & Bob=Lee"_s << u"+44 (0)20 #7946"_s << u"a%41b@x.org?q=1"_s;
    QTest::newRow("plus, percent and semicolon") << u"a+b;c=d"_s << u"%%25+"_s << u"x@y;z=1&w#"_s;
    QTest::newRow("accents and CJK") << u"Zoë Ñúñez"_s << u"電話 03 1234"_s << u"東京@例え.jp"_s;
    QTest::newRow("leading and trailing blanks") << u"  Ann Lee  "_s << u" 01 2 "_s << u" @ "_s;
    QTest::newRow("controls and emoji") << u"Ann\tLee\n"_s + QChar(0) << u"😀 1"_s << u"a\r@b"_s;
    QTest::newRow("empty") << QString() << QString() << QString();
}

// Python's form decoder reads back six keys in order and the details exactly as typed.
void EntryRunTest::pythonReadsBackWhatWasTyped()
{
    SKIP_WITHOUT_PYTHON();
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, eMail);

    const ParsedAddress parsed = parseWithPython(entryAddress(u"127.0.0.1:8080", name, phone, eMail));
    QCOMPARE(parsed.scheme, u"http"_s);
    QCOMPARE(parsed.netloc, u"127.0.0.1:8080"_s);
    QCOMPARE(parsed.path, u"/"_s);
    QCOMPARE(parsed.fragment, QString());
    const QList<std::pair<QString, QString>> expected{{u"quizno"_s, {}},      {u"fullname"_s, name},
                                                      {u"daytel"_s, phone},   {u"email"_s, eMail},
                                                      {u"optInC5"_s, u"0"_s}, {u"optIn3rdParty"_s, u"0"_s}};
    QCOMPARE(parsed.query, expected);
}

QTEST_GUILESS_MAIN(EntryRunTest)
#include "entryrun_test.moc"
