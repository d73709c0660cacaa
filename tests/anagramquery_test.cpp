// SPDX-License-Identifier: MIT
#include "wordfinder/anagramquery.h"

#include "testsupport.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks the address that anagramQueryAddress() builds in two ways: against exact strings, which
// fix the order and encoding of the keys, and by having Python take the address apart and
// comparing the pairs with what went in. The first catches any change of form, the second an
// encoding that looks right but does not read back. No window is needed, so the test runs without
// a GUI application.
class AnagramQueryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildsTheAddress_data();
    void buildsTheAddress();
    void pythonReadsBackWhatWasTyped_data();
    void pythonReadsBackWhatWasTyped();
};

void AnagramQueryTest::buildsTheAddress_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("address");

    const QString tail = u"&source=adv&a=n&l=n&language=english&where=http%3A%2F%2Fcluewick.example.org%2F"_s;
    // The host here and the home page in the tail must match the arguments that buildsTheAddress()
    // passes.
    const QString head = u"http://anagram.example.net/anagram/anagram.cgi?anagram="_s;
    QTest::newRow("six letters") << u"ltcrea"_s << head + u"ltcrea&include=&exclude=&d=1&n=6&m=6" + tail;
    // The blank becomes %20, not a plus sign, and counts as a letter: "cat s" gives n and m of 5.
    QTest::newRow("blank counted and encoded") << u"cat s"_s << head + u"cat%20s&include=&exclude=&d=1&n=5&m=5" + tail;
    QTest::newRow("empty") << QString() << head + u"&include=&exclude=&d=1&n=0&m=0" + tail;
    // The count is of the characters typed, not of their encoded form: "a&n=9#" is 6 characters,
    // though it takes 12 once encoded.
    QTest::newRow("query syntax cannot add keys")
        << u"a&n=9#"_s << head + u"a%26n%3D9%23&include=&exclude=&d=1&n=6&m=6" + tail;
    // The emoji is two UTF-16 units and four encoded bytes but one code point, so n and m are 2,
    // where QString::size() would give 3.
    QTest::newRow("letter outside the BMP counts once")
        << u"a😀"_s << head + u"a%F0%9F%98%80&include=&exclude=&d=1&n=2&m=2" + tail;
}

void AnagramQueryTest::buildsTheAddress()
{
    QFETCH(QString, letters);
    QFETCH(QString, address);
    QCOMPARE(anagramQueryAddress(letters, u"anagram.example.net", u"http://cluewick.example.org/"), address);
}

void AnagramQueryTest::pythonReadsBackWhatWasTyped_data()
{
    QTest::addColumn<QString>("letters");
    // The plus sign matters because query parsers commonly read a bare one as a blank; the blanks
    // at both ends show that nothing is trimmed.
    QTest::newRow("hostile") << u" +&=#%; é 語 😀 "_s;
    QTest::newRow("plain") << u"claret"_s;
}

// Python's standard URL parser, which nobody here wrote, reads the keys and values back.
void AnagramQueryTest::pythonReadsBackWhatWasTyped()
{
    SKIP_WITHOUT_PYTHON();
    QFETCH(QString, letters);
    // The blank checks that the home page is encoded too, not only the letters.
    const QString homePage = u"http://home.example.org/a b"_s;
    const QString address = anagramQueryAddress(letters, u"127.0.0.1:8080", homePage);
    const ParsedAddress parsed = parseWithPython(address);
    QCOMPARE(parsed.netloc, u"127.0.0.1:8080"_s);
    QCOMPARE(parsed.path, u"/anagram/anagram.cgi"_s);
    // Counted in code points, as the address does; size() would count the emoji of the first row
    // twice.
    const QString count = QString::number(letters.toStdU32String().size());
    // A list of pairs, not a map, so order, repeated keys and the empty include and exclude values
    // all count in the comparison.
    const QList<std::pair<QString, QString>> expected{{u"anagram"_s, letters}, {u"include"_s, {}},
                                                      {u"exclude"_s, {}},      {u"d"_s, u"1"_s},
                                                      {u"n"_s, count},         {u"m"_s, count},
                                                      {u"source"_s, u"adv"_s}, {u"a"_s, u"n"_s},
                                                      {u"l"_s, u"n"_s},        {u"language"_s, u"english"_s},
                                                      {u"where"_s, homePage}};
    QCOMPARE(parsed.query, expected);
}

QTEST_GUILESS_MAIN(AnagramQueryTest)
#include "anagramquery_test.moc"
