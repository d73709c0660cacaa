// SPDX-License-Identifier: MIT
#include "wordfinder/anagramindex.h"
#include "settings/settings.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class AnagramIndexTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void matching_data();
    void matching();
    void windowsLineEnds();
    void unreadableListGivesNoCandidates_data();
    void unreadableListGivesNoCandidates();
    void britishEnglishList();

private:
    AnagramIndex fixture;
};

void AnagramIndexTest::initTestCase()
{
    fixture = AnagramIndex::fromFile(QString::fromUtf8(CLUEWICK_TEST_DATA_DIR "/words.txt"));
    QVERIFY(fixture.size() > 0);
}

void AnagramIndexTest::matching_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QStringList>("words");

    const QStringList claret{u"cartel"_s, u"claret"_s, u"rectal"_s};
    QTest::newRow("letters in any order") << u"ltcrea"_s << claret;
    QTest::newRow("capitals") << u"CLARET"_s << claret;
    QTest::newRow("mixed case") << u"Claret"_s << claret;
    QTest::newRow("blanks") << u"c l a r e t"_s << claret;
    QTest::newRow("tab and line feed") << u"\tclar\net "_s << claret;
    QTest::newRow("punctuation and digits") << u"c-l.a,r!e?t'1 2"_s << claret;
    QTest::newRow("apostrophe entry is not listed") << u"claret's"_s << QStringList();
    QTest::newRow("letter missing") << u"clare"_s << QStringList();
    QTest::newRow("letter too many") << u"clarett"_s << QStringList();
    QTest::newRow("repeated letters") << u"oolp"_s << QStringList{u"loop"_s, u"polo"_s, u"pool"_s};
    QTest::newRow("each letter as often as typed") << u"lop"_s << QStringList{u"lop"_s};
    QTest::newRow("no match") << u"xyz"_s << QStringList();
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("no letters at all") << u" 12 -!"_s << QStringList();
    QTest::newRow("more than twelve, proper noun left out")
        << u"tales"_s
        << QStringList{u"lates"_s, u"least"_s, u"leats"_s, u"salet"_s, u"setal"_s, u"slate"_s, u"stale"_s,
                       u"steal"_s, u"stela"_s, u"taels"_s, u"tales"_s, u"teals"_s, u"telas"_s, u"tesla"_s};
    QTest::newRow("accent counts: plain") << u"eth"_s << QStringList{u"the"_s};
    QTest::newRow("accent counts: accented") << u"éht"_s << QStringList{u"thé"_s};
    QTest::newRow("accented capital") << u"THÉ"_s << QStringList{u"thé"_s};
    QTest::newRow("decomposed é typed") << u"the\u0301"_s << QStringList{u"thé"_s};
    QTest::newRow("decomposed é listed, shown composed") << u"éfac"_s << QStringList{u"café"_s};
    // Both sides are case-folded, not lower-cased: a final ς folds to σ, as a capital Σ does.
    QTest::newRow("Greek capitals") << u"ΛΌΓΟΣ"_s << QStringList{u"λόγος"_s};
    QTest::newRow("final sigma typed") << u"λόγος"_s << QStringList{u"λόγος"_s};
    QTest::newRow("micro sign typed as mu") << u"µac"_s << QStringList{u"μac"_s};
    // A title-case letter (the digraph ǅ) is not a lower-case one: its entry is left out.
    QTest::newRow("title-case entry is not listed") << u"ǅem"_s << QStringList{u"ǆem"_s};
    QTest::newRow("Greek accent counts") << u"λογος"_s << QStringList();
    // Deseret letters lie beyond the BMP: two UTF-16 units each.
    QTest::newRow("capitals beyond the BMP") << u"\U00010400\U00010401"_s << QStringList{u"\U00010429\U00010428"_s};
    QTest::newRow("beyond the BMP, one letter short") << u"\U00010400"_s << QStringList();
    QTest::newRow("lone surrogate") << u"ltcrea\xd801"_s << claret;
}

void AnagramIndexTest::matching()
{
    QFETCH(QString, letters);
    QFETCH(QStringList, words);
    QCOMPARE(fixture.lookup(letters), words);
}

// A list written on Windows ends its lines with CR LF, the last one perhaps with nothing.
void AnagramIndexTest::windowsLineEnds()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile list(folder.filePath(u"words.txt"_s));
    QVERIFY(list.open(QIODevice::WriteOnly));
    QVERIFY(list.write("claret\r\ncartel\r\nloop\r\nrectal") > 0);
    list.close();
    const AnagramIndex index = AnagramIndex::fromFile(list.fileName());
    QCOMPARE(index.lookup(u"ltcrea"), (QStringList{u"cartel"_s, u"claret"_s, u"rectal"_s}));
    QCOMPARE(index.lookup(u"pool"), QStringList{u"loop"_s});
}

void AnagramIndexTest::unreadableListGivesNoCandidates_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << u"/nonexistent/words"_s;
    QTest::newRow("a folder") << QString::fromUtf8(CLUEWICK_TEST_DATA_DIR);
}

void AnagramIndexTest::unreadableListGivesNoCandidates()
{
    QFETCH(QString, path);
    const AnagramIndex index = AnagramIndex::fromFile(path);
    QCOMPARE(index.size(), 0);
    QCOMPARE(index.lookup(u"claret"), QStringList());
}

// The list the program reads when the store names none (Debian's wbritish, in /usr/share/dict
// on Linux, beside the program on Windows): a missing list is a failure, not a skip.
void AnagramIndexTest::britishEnglishList()
{
    isolateSettingsFolder();
    const QString path = Settings().wordList();
    QVERIFY2(QFile::exists(path), qPrintable(path + u" is missing: run scripts/install-deps.sh"));
    const AnagramIndex index = AnagramIndex::fromFile(path);
    QCOMPARE(index.lookup(u"claret"), (QStringList{u"cartel"_s, u"claret"_s, u"rectal"_s}));
    // The list's proper nouns and possessives are left out.
    QCOMPARE(index.lookup(u"ydnsey"), QStringList());
    QVERIFY(!index.lookup(u"clarets").contains(u"claret's"_s));
}

QTEST_GUILESS_MAIN(AnagramIndexTest)
#include "anagramindex_test.moc"
