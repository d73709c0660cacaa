// SPDX-License-Identifier: MIT
#include "common/percentencoding.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks the two encoders, percentEncode and URLEncode, and the counter codePointCount, each test
// function running once for every row its _data partner adds. The encoders are held first to exact
// bytes, then to a round trip: Qt decodes their output and the text must come back, with U+FFFD in
// place of each lone surrogate. The exact rows pin down where the two styles differ, while the
// round trip covers far more characters than could be listed by hand.
class PercentEncodingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodes_data();
    void encodes();
    void decodesBackToTheText_data();
    void decodesBackToTheText();
    void countsCodePoints_data();
    void countsCodePoints();
};

void PercentEncodingTest::encodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QByteArray>("form");

    QTest::newRow("empty") << QString() << QByteArray() << QByteArray();
    QTest::newRow("letters and digits") << u"Az09"_s << "Az09"_ba
                                        << "Az09"_ba;
    // percentEncode keeps ~ and escapes *, URLEncode does the reverse; both keep the other three
    // marks.
    QTest::newRow("marks kept by one style only") << u"-._~*"_s << "-._~%2A"_ba
                                                  << "-._%7E*"_ba;
    QTest::newRow("blank") << u"cat s"_s << "cat%20s"_ba
                           << "cat+s"_ba;
    // The + has to become %2B in the form style, where a bare + stands for a blank.
    QTest::newRow("query syntax") << u"&=#+%?/:"_s << "%26%3D%23%2B%25%3F%2F%3A"_ba
                                  << "%26%3D%23%2B%25%3F%2F%3A"_ba;
    QTest::newRow("at sign") << u"ann@example.org"_s << "ann%40example.org"_ba
                             << "ann%40example.org"_ba;
    QTest::newRow("two-byte UTF-8") << u"é"_s << "%C3%A9"_ba
                                    << "%C3%A9"_ba;
    QTest::newRow("three-byte UTF-8") << u"語"_s << "%E8%AA%9E"_ba
                                      << "%E8%AA%9E"_ba;
    QTest::newRow("outside the BMP") << u"😀"_s << "%F0%9F%98%80"_ba
                                     << "%F0%9F%98%80"_ba;
    // The first and last code point of each UTF-8 length, and beyond the BMP the planes whose
    // bits fill the lead byte and its first continuation byte differently.
    const auto each = [](const char *tag, char32_t codePoint, const QByteArray &encoded) {
        // One expected value serves both columns, as neither style keeps any of these code points
        // unescaped.
        QTest::newRow(tag) << QString::fromUcs4(&codePoint, 1) << encoded << encoded;
    };
    each("U+007F, last of one byte", 0x7F, "%7F"_ba);
    each("U+0080, first of two bytes", 0x80, "%C2%80"_ba);
    each("U+07FF, last of two bytes", 0x7FF, "%DF%BF"_ba);
    each("U+0800, first of three bytes", 0x800, "%E0%A0%80"_ba);
    each("U+FFFF, last of three bytes", 0xFFFF, "%EF%BF%BF"_ba);
    each("U+10000, first of four bytes", 0x10000, "%F0%90%80%80"_ba);
    each("U+20BB7, plane 2", 0x20BB7, "%F0%A0%AE%B7"_ba);
    // 0xE0001 >> 18 is 3, so the lead byte is F3, while the next byte is A0 as for U+20BB7, whose
    // lead byte is F0.
    each("U+E0001, plane 14", 0xE0001, "%F3%A0%80%81"_ba);
    each("U+10FFFF, last of four bytes", 0x10FFFF, "%F4%8F%BF%BF"_ba);
    QTest::newRow("NUL and control") << QString(QChar(0)) + u"\t\n"_s << "%00%09%0A"_ba
                                     << "%00%09%0A"_ba;
    // A lone surrogate has no UTF-8 form, so U+FFFD (EF BF BD) takes its place; the x after it
    // must not be swallowed.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + u'x' << "%EF%BF%BDx"_ba
                                         << "%EF%BF%BDx"_ba;
    QTest::newRow("lone low surrogate") << u'x' + QString(QChar(0xDE00)) << "x%EF%BF%BD"_ba
                                        << "x%EF%BF%BD"_ba;
    QTest::newRow("swapped pair") << QString(QChar(0xDE00)) + QChar(0xD83D) << "%EF%BF%BD%EF%BF%BD"_ba
                                  << "%EF%BF%BD%EF%BF%BD"_ba;
    // A U+FEFF that leads the text is text, never a byte-order mark, lone surrogate or not.
    QTest::newRow("leading U+FEFF") << QString(QChar(0xFEFF)) + u'x' << "%EF%BB%BFx"_ba
                                    << "%EF%BB%BFx"_ba;
    QTest::newRow("leading U+FEFF, lone surrogate") << QString(QChar(0xFEFF)) + QChar(0xDE00) << "%EF%BB%BF%EF%BF%BD"_ba
                                                    << "%EF%BB%BF%EF%BF%BD"_ba;
}

void PercentEncodingTest::encodes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, uri);
    QFETCH(QByteArray, form);
    QCOMPARE(percentEncode(text), uri);
    QCOMPARE(URLEncode(text), form);
}

void PercentEncodingTest::decodesBackToTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");

    // The typed %41 must come back as three characters, not as A, so the encoders have to escape
    // the % itself.
    QTest::newRow("hostile ASCII") << u" a&b=c#d+e%f%41 "_s << u" a&b=c#d+e%f%41 "_s;
    QTest::newRow("mixed scripts") << u"Zoë Ωmega 東京 😀 \u200F"_s << u"Zoë Ωmega 東京 😀 \u200F"_s;
    QTest::newRow("lone surrogates") << u"a"_s + QChar(0xD800) + u"b" + QChar(0xDFFF) << u"a\uFFFDb\uFFFD"_s;
    QString everyOtherBmpUnit;
    QString everySurrogateAlone;
    QString surrogatesReplaced;
    // Stops short of 0xFFFF because a char16_t can't exceed it: with <= the loop would wrap to 0
    // and never end. NUL and U+FFFF have rows in encodes_data().
    for (char16_t unit = 1; unit < 0xFFFF; ++unit) {
        if (QChar::isSurrogate(unit)) {
            // The x keeps neighbours apart: without it U+DBFF and the U+DC00 after it would form a
            // valid pair.
            everySurrogateAlone += QChar(unit) + u'x';
            surrogatesReplaced += u"\uFFFDx"_s;
        } else {
            everyOtherBmpUnit += QChar(unit);
        }
    }
    QTest::newRow("every BMP unit but surrogates") << everyOtherBmpUnit << everyOtherBmpUnit;
    QString everyPlane;
    for (char32_t plane = 1; plane <= 16; ++plane) {
        // Four code points per plane, from its first to its last; in plane 16 the last is
        // U+10FFFF, the highest there is.
        for (char32_t low : {0x0000, 0x0F0F, 0xF0F0, 0xFFFF}) {
            const char32_t codePoint = (plane << 16) | low;
            everyPlane += QString::fromUcs4(&codePoint, 1);
        }
    }
    QTest::newRow("each plane beyond the BMP") << everyPlane << everyPlane;
    QTest::newRow("every surrogate alone") << everySurrogateAlone << surrogatesReplaced;
}

// Qt's own percent decoder and UTF-8 reader give back the text typed.
void PercentEncodingTest::decodesBackToTheText()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(percentEncode(text))), decoded);
    QByteArray form = URLEncode(text);
    // Must come before the percent decoding: at this point a + can only mean a blank, since a
    // typed one is still %2B. Afterwards the two would look alike.
    form.replace('+', ' ');
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(form)), decoded);
}

void PercentEncodingTest::countsCodePoints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("count");

    QTest::newRow("empty") << QString() << qsizetype(0);
    QTest::newRow("blanks count") << u"ca t"_s << qsizetype(4);
    // Four UTF-16 units but three code points, so the text's size() would be the wrong answer.
    QTest::newRow("pair counts once") << u"a😀b"_s << qsizetype(3);
    QTest::newRow("lone surrogate counts once") << QString(QChar(0xD800)) + u"ab" << qsizetype(3);
    // Shown as one character, yet counted as two: code points are counted, not what the reader
    // sees.
    QTest::newRow("combining mark counts") << u"e\u0301"_s << qsizetype(2);
}

void PercentEncodingTest::countsCodePoints()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, count);
    QCOMPARE(codePointCount(text), count);
}

QTEST_APPLESS_MAIN(PercentEncodingTest)
#include "percentencoding_test.moc"
