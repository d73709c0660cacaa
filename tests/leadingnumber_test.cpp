// SPDX-License-Identifier: MIT
#include "entry/leadingnumber.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

class LeadingNumberTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
};

void LeadingNumberTest::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    const double infinity = std::numeric_limits<double>::infinity();

    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("letters") << u"abc"_s << 0.0;
    QTest::newRow("unit after the number") << u"5 sec"_s << 5.0;
    // Blanks are left out before the number is formed, so the digits on both sides join to 15.
    QTest::newRow("blank between digits") << u"1 5"_s << 15.0;
    QTest::newRow("tabs and line feeds anywhere") << u" \t\n4\t2\n.\n5"_s << 42.5;
    QTest::newRow("carriage return is not skipped") << u"\r5"_s << 0.0;
    QTest::newRow("no-break space is not skipped") << u"1\u00A05"_s << 1.0;
    QTest::newRow("leading zeros") << u"007"_s << 7.0;
    QTest::newRow("plus") << u"+7"_s << 7.0;
    QTest::newRow("minus with a blank") << u"- 7"_s << -7.0;
    QTest::newRow("two signs") << u"--7"_s << 0.0;
    QTest::newRow("sign only") << u"-"_s << 0.0;
    QTest::newRow("point only") << u"."_s << 0.0;
    QTest::newRow("sign and point") << u"-."_s << 0.0;
    QTest::newRow("fraction") << u"2.5"_s << 2.5;
    QTest::newRow("no integer part") << u".5"_s << 0.5;
    QTest::newRow("trailing point") << u"5."_s << 5.0;
    QTest::newRow("second point ends it") << u"1.2.3"_s << 1.2;
    QTest::newRow("comma is no point") << u"1,5"_s << 1.0;
    QTest::newRow("exponent") << u"1e3"_s << 1000.0;
    QTest::newRow("capital exponent with sign") << u"2.5E+2"_s << 250.0;
    QTest::newRow("negative exponent") << u"-2.5e-3"_s << -0.0025;
    QTest::newRow("blanks in the exponent") << u"1 e - 3"_s << 0.001;
    // An e without a digit behind it is no exponent; the mantissa read so far stands.
    QTest::newRow("exponent without digits") << u"1e"_s << 1.0;
    QTest::newRow("exponent sign without digits") << u"1e+x"_s << 1.0;
    QTest::newRow("exponent without mantissa") << u"e5"_s << 0.0;
    QTest::newRow("point in the exponent ends it") << u"1e3.5"_s << 1000.0;
    QTest::newRow("D is no exponent") << u"1d3"_s << 1.0;
    // Reading ends at the x, leaving the 0 before it. C's strtod would take the whole text and
    // give 16.
    QTest::newRow("hexadecimal is not read") << u"0x10"_s << 0.0;
    QTest::newRow("inf is not read") << u"inf"_s << 0.0;
    QTest::newRow("nan is not read") << u"nan"_s << 0.0;
    QTest::newRow("full-width digits") << u"１２"_s << 0.0;
    QTest::newRow("Arabic-Indic digits") << u"٣"_s << 0.0;
    QTest::newRow("lone surrogate ends it") << u"4"_s + QChar(0xD800) + u"2" << 4.0;
    QTest::newRow("negative zero") << u"-0.000"_s << -0.0;
    // 2^53 + 1 lies midway between the doubles ending in 992 and 994; the tie goes to the even
    // mantissa, here the lower.
    QTest::newRow("rounds half to even") << u"9007199254740993"_s << 9007199254740992.0;
    QTest::newRow("many digits read exactly") << u"0.1000000000000000055511151231257827021181583404541015625"_s << 0.1;
    QTest::newRow("exponent with leading zeros") << u"1e00000000000000000000000003"_s << 1000.0;
    QTest::newRow("largest double") << u"1.7976931348623157e308"_s << std::numeric_limits<double>::max();
    QTest::newRow("just too large") << u"1.8e308"_s << infinity;
    QTest::newRow("overflow") << u"1e999"_s << infinity;
    QTest::newRow("negative overflow") << u"-1e999"_s << -infinity;
    QTest::newRow("400 digits") << QString(400, u'9') << infinity;
    // 2^32 + 1: an exponent cut to 32 bits would be 1 and give 10.
    QTest::newRow("exponent beyond 32 bits") << u"1e4294967297"_s << infinity;
    QTest::newRow("exponent of 30 digits") << u"1e999999999999999999999999999999"_s << infinity;
    QTest::newRow("smallest subnormal") << u"4.9406564584124654e-324"_s << std::numeric_limits<double>::denorm_min();
    QTest::newRow("subnormal") << u"1e-320"_s << 1e-320;
    QTest::newRow("underflow") << u"1e-999"_s << 0.0;
    QTest::newRow("negative underflow") << u"-1e-999"_s << -0.0;
    QTest::newRow("negative exponent beyond 32 bits") << u"1e-4294967296"_s << 0.0;
    // 10^400 alone is beyond double, but times 10^-400 it is 1, so overflow may be judged only
    // with the exponent applied.
    QTest::newRow("large mantissa, small exponent") << u"1"_s + QString(400, u'0') + u"e-400" << 1.0;
    // The mirror case: 10^-401 alone would underflow to 0, but times 10^400 it is 0.1.
    QTest::newRow("small mantissa, large exponent") << u"0."_s + QString(400, u'0') + u"1e400" << 0.1;
    QTest::newRow("zero with a huge exponent") << u"0e999999"_s << 0.0;
}

void LeadingNumberTest::reads()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // Compared as text below, because QCOMPARE on two doubles accepts a small relative difference.
    const double read = readLeadingNumber(text);
    // Seventeen digits tell any two doubles apart but for the sign of a zero.
    QCOMPARE(QString::number(read, 'g', 17), QString::number(value, 'g', 17));
    QCOMPARE(std::signbit(read), std::signbit(value));
}

QTEST_APPLESS_MAIN(LeadingNumberTest)
#include "leadingnumber_test.moc"
