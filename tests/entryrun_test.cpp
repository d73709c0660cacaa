// SPDX-License-Identifier: MIT
#include "entry/entryrun.h"

#include "testsupport.h"

#include <QTest>

using namespace Qt::StringLiterals;

class EntryRunTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsInPlainDigits_data();
    void countsInPlainDigits();
    void completesWhenTheCounterEqualsTheTotal_data();
    void completesWhenTheCounterEqualsTheTotal();
    void buildsTheEntryAddress_data();
    void buildsTheEntryAddress();
    void pythonReadsBackWhatWasTyped_data();
    void pythonReadsBackWhatWasTyped();
};

void EntryRunTest::countsInPlainDigits_data()
{
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("next");

    QTest::newRow("first") << u"0"_s << u"1"_s;
    QTest::newRow("tenth") << u"9"_s << u"10"_s;
    QTest::newRow("past 32 bits") << u"2147483647"_s << u"2147483648"_s;
    QTest::newRow("no exponent when large") << u"99999999999999999999"_s << u"100000000000000000000"_s;
}

void EntryRunTest::countsInPlainDigits()
{
    QFETCH(QString, counter);
    QFETCH(QString, next);
    QCOMPARE(nextEntryCounter(counter), next);
}

void EntryRunTest::completesWhenTheCounterEqualsTheTotal_data()
{
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("complete");

    QTest::newRow("plain digits") << u"15"_s << u"15"_s << true;
    QTest::newRow("leading zero") << u"15"_s << u"015"_s << true;
    QTest::newRow("decimal point") << u"15"_s << u"15.0"_s << true;
    QTest::newRow("leading blank") << u"15"_s << u" 15"_s << true;
    QTest::newRow("exponent") << u"15"_s << u"1.5e1"_s << true;
    QTest::newRow("words after the number") << u"15"_s << u"15 entries"_s << true;
    QTest::newRow("largest total") << u"2147483647"_s << u"2147483647"_s << true;
    QTest::newRow("one") << u"1"_s << u"1"_s << true;
    QTest::newRow("not yet reached") << u"14"_s << u"15"_s << false;
    // The texts a total passes through while it is edited during a run.
    QTest::newRow("passed by the counter") << u"16"_s << u"15"_s << false;
    QTest::newRow("on the way from 15 to 25") << u"7"_s << u"2"_s << false;
    QTest::newRow("emptied") << u"7"_s << QString() << false;
    QTest::newRow("letters") << u"7"_s << u"abc"_s << false;
    QTest::newRow("a sign only") << u"7"_s << u"-"_s << false;
    // Below 1 never completes, not even against a counter that reads the same.
    QTest::newRow("empty against 0") << u"0"_s << QString() << false;
    QTest::newRow("0 against 0") << u"0"_s << u"0"_s << false;
    QTest::newRow("negative") << u"1"_s << u"-1"_s << false;
    QTest::newRow("a fraction between two tries") << u"3"_s << u"2.5"_s << false;
    QTest::newRow("too large for a double") << u"2147483647"_s << u"1e999"_s << false;
}

void EntryRunTest::completesWhenTheCounterEqualsTheTotal()
{
    QFETCH(QString, counter);
    QFETCH(QString, total);
    QFETCH(bool, complete);
    QCOMPARE(isRunComplete(counter, total), complete);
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
    QTest::newRow("blank, tilde and star") << u"A b~c*"_s << u"0 1~2*"_s << u"a b~c*@x.org"_s
                                           << u"A+b%7Ec*&daytel=0+1%7E2*&email=a+b%7Ec*%40x.org"_s;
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
    const QList<std::pair<QString, QString>> expected{
        {u"quizno"_s, {}}, {u"fullname"_s, name}, {u"daytel"_s, phone},
        {u"email"_s, eMail}, {u"optInC5"_s, u"0"_s}, {u"optIn3rdParty"_s, u"0"_s}};
    QCOMPARE(parsed.query, expected);
}

QTEST_GUILESS_MAIN(EntryRunTest)
#include "entryrun_test.moc"
