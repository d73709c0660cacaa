// SPDX-License-Identifier: MIT
#include "entry/entrycheck.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(EntryVerdict)

namespace {

QString fieldName(Persisted field)
{
    switch (field) {
    case Persisted::Name:
        return u"name"_s;
    case Persisted::Phone:
        return u"phone"_s;
    case Persisted::EMail:
        return u"e-mail"_s;
    case Persisted::TotalEntries:
        return u"total"_s;
    case Persisted::EntryDelay:
        return u"delay"_s;
    }
    return u"?"_s;
}

// The verdict in words, so that a failed row shows both sides whole.
QString describe(const EntryVerdict &verdict)
{
    if (const auto *start = std::get_if<EntryStart>(&verdict))
        return u"start, every "_s + QString::number(start->intervalMs) + u" ms";
    const auto &problem = std::get<EntryProblem>(verdict);
    return u"box \""_s + problem.title + u"\": \"" + problem.prompt + u"\", focus to the " + fieldName(problem.field)
        + (problem.focusBeforeBox ? u" before the box"_s : u" after the box"_s);
}

EntryVerdict start(int intervalMs)
{
    return EntryStart{intervalMs};
}

// An empty box: its field takes the focus before the box shows.
EntryVerdict empty(const QString &prompt, Persisted field)
{
    return EntryProblem{prompt, u"Incomplete field(s).."_s, field, true};
}

EntryVerdict afterBox(const QString &prompt, const QString &title, Persisted field)
{
    return EntryProblem{prompt, title, field, false};
}

} // namespace

// Each rule of the check with its exact texts, the order in which the rules are tried, and the
// bounds of the two run settings: the one table of them. The window's own tests check that it
// shows the check's verdict.
class EntryCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verdict_data();
    void verdict();
};

void EntryCheckTest::verdict_data()
{
    QTest::addColumn<QStringList>("details"); // name, phone, e-mail, total, delay
    QTest::addColumn<EntryVerdict>("expected");

    const QStringList good{u"Ann Lee"_s, u"01632 960123"_s, u"ann@example.org"_s, u"15"_s, u"5"_s};
    const auto with = [&](std::initializer_list<std::pair<int, QString>> changes) {
        QStringList details = good;
        for (const auto &[index, text] : changes)
            details[index] = text;
        return details;
    };
    const auto row = [](const char *tag, const QStringList &details, const EntryVerdict &expected) {
        QTest::newRow(tag) << details << expected;
    };
    enum { Name, Phone, EMail, Total, Delay };
    const EntryVerdict nameEmpty = empty(u"You need to enter your full name!"_s, Persisted::Name);
    const EntryVerdict phoneEmpty = empty(u"You need to enter your phone number!"_s, Persisted::Phone);
    const EntryVerdict eMailEmpty = empty(u"You need to enter your email address!"_s, Persisted::EMail);
    const EntryVerdict nameNotFull =
        afterBox(u"You need to enter your FULL name!"_s, u"Incomplete name.."_s, Persisted::Name);
    const EntryVerdict noAreaCode = afterBox(u"You need to enter an area code with your phone number!"_s,
                                             u"No phone area code.."_s, Persisted::Phone);
    const EntryVerdict eMailInvalid =
        afterBox(u"You need to enter a VALID email address!"_s, u"Invalid email address.."_s, Persisted::EMail);
    // The run settings' boxes carry no title of their own.
    const EntryVerdict delayTooLow =
        afterBox(u"The Entry Delay (in seconds) value cannot be lower than 1."_s, {}, Persisted::EntryDelay);
    const EntryVerdict delayTooHigh =
        afterBox(u"The Entry Delay (in seconds) value cannot be higher than 2147483."_s, {}, Persisted::EntryDelay);
    const EntryVerdict totalTooLow =
        afterBox(u"The Total Entries value cannot be lower than 1."_s, {}, Persisted::TotalEntries);
    const EntryVerdict totalTooHigh =
        afterBox(u"The Total Entries value cannot be higher than 2147483647."_s, {}, Persisted::TotalEntries);

    row("all well", good, start(5000));
    // Empty boxes come first, the name's before the phone's before the e-mail's.
    row("all five empty", QStringList(5), nameEmpty);
    row("only the name empty", with({{Name, {}}}), nameEmpty);
    row("name and e-mail empty", with({{Name, {}}, {EMail, {}}}), nameEmpty);
    row("empty phone before a name without a blank", with({{Name, u"Ann"_s}, {Phone, {}}}), phoneEmpty);
    row("only the phone empty", with({{Phone, {}}}), phoneEmpty);
    row("only the e-mail empty", with({{EMail, {}}}), eMailEmpty);
    row("phone and e-mail empty", with({{Phone, {}}, {EMail, {}}}), phoneEmpty);
    row("empty e-mail before a name without a blank", with({{Name, u"Ann"_s}, {EMail, {}}}), eMailEmpty);
    // Empty run settings are no empty fields: they read as 0.
    row("empty run settings", with({{Total, {}}, {Delay, {}}}), delayTooLow);
    // Then the name, the phone and the e-mail, in that order.
    row("name without a blank", with({{Name, u"AnnLee"_s}}), nameNotFull);
    row("a tab is no blank", with({{Name, u"Ann\tLee"_s}}), nameNotFull);
    row("a blank at the end is enough", with({{Name, u"Ann "_s}}), start(5000));
    row("a name of one blank is enough", with({{Name, u" "_s}}), start(5000));
    row("name before phone", with({{Name, u"Ann"_s}, {Phone, u"0163"_s}, {EMail, u"ann"_s}}), nameNotFull);
    row("phone without a blank", with({{Phone, u"01632960123"_s}}), noAreaCode);
    row("phone before e-mail", with({{Phone, u"0163"_s}, {EMail, u"ann"_s}}), noAreaCode);
    // Any blank is the area code's mark, at either end too.
    row("phone's only blank at its start is an area code", with({{Phone, u" 01632960123"_s}}), start(5000));
    row("phone's only blank at its end is an area code", with({{Phone, u"01632960123 "_s}}), start(5000));
    row("e-mail with a dot but no @", with({{EMail, u"ann.lee.example.org"_s}}), eMailInvalid);
    // Blanks are text: such a box is not empty, it holds an invalid address.
    row("e-mail of blanks only is invalid, not empty", with({{EMail, u"   "_s}}), eMailInvalid);
    row("an @ alone is enough", with({{EMail, u"@"_s}}), start(5000));
    row("e-mail before the run settings", with({{EMail, u"ann"_s}, {Total, u"0"_s}, {Delay, u"0"_s}}), eMailInvalid);
    // Then the delay, before the total.
    row("delay before total", with({{Total, u"0"_s}, {Delay, u"0"_s}}), delayTooLow);
    row("delay 1, the least", with({{Delay, u"1"_s}}), start(1000));
    row("delay just below 1", with({{Delay, u"0.9999"_s}}), delayTooLow);
    row("delay 0.5", with({{Delay, u"0.5"_s}}), delayTooLow);
    row("delay 0", with({{Delay, u"0"_s}}), delayTooLow);
    row("delay negative", with({{Delay, u"-5"_s}}), delayTooLow);
    row("delay of letters", with({{Delay, u"abc"_s}}), delayTooLow);
    row("delay \"inf\" is no number", with({{Delay, u"inf"_s}}), delayTooLow);
    row("delay too large for a double, negative", with({{Delay, u"-1e999"_s}}), delayTooLow);
    row("delay 2147483, the most", with({{Delay, u"2147483"_s}}), start(2147483000));
    row("delay just above the most", with({{Delay, u"2147483.0005"_s}}), delayTooHigh);
    row("delay 3000000", with({{Delay, u"3000000"_s}}), delayTooHigh);
    row("delay too large for a double", with({{Delay, u"1e999"_s}}), delayTooHigh);
    row("delay too high before total too low", with({{Total, u"0"_s}, {Delay, u"1e999"_s}}), delayTooHigh);
    row("delay with an exponent", with({{Delay, u"1.5e0"_s}}), start(1500));
    row("delay 2.5", with({{Delay, u"2.5"_s}}), start(2500));
    // The leading number: a unit after it and blanks inside it are no part of it.
    row("delay 5 sec", with({{Delay, u"5 sec"_s}}), start(5000));
    row("delay 1 5", with({{Delay, u"1 5"_s}}), start(15000));
    // Half a millisecond goes to the even neighbour.
    row("half a millisecond down to even", with({{Delay, u"1.0625"_s}}), start(1062));
    row("half a millisecond up to even", with({{Delay, u"1.1875"_s}}), start(1188));
    row("total 1, the least", with({{Total, u"1"_s}}), start(5000));
    row("total 1.5 is at least 1", with({{Total, u"1.5"_s}}), start(5000));
    row("total just below 1", with({{Total, u"0.9999"_s}}), totalTooLow);
    row("total 0.5", with({{Total, u"0.5"_s}}), totalTooLow);
    row("total of letters", with({{Total, u"abc"_s}}), totalTooLow);
    row("total 2147483647, the most", with({{Total, u"2147483647"_s}}), start(5000));
    row("total just above the most", with({{Total, u"2147483647.5"_s}}), totalTooHigh);
    row("total 2147483648, past 32 bits", with({{Total, u"2147483648"_s}}), totalTooHigh);
    row("total too large for a double", with({{Total, u"1e999"_s}}), totalTooHigh);
}

void EntryCheckTest::verdict()
{
    QFETCH(QStringList, details);
    QFETCH(EntryVerdict, expected);
    const EntryVerdict verdict = checkEntryDetails({details[0], details[1], details[2], details[3], details[4]});
    QCOMPARE(describe(verdict), describe(expected));
}

QTEST_APPLESS_MAIN(EntryCheckTest)
#include "entrycheck_test.moc"
