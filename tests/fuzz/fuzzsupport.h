// SPDX-License-Identifier: MIT
#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

// What the fuzz targets share: reading the input as texts, stopping on a broken property, and
// second readings written from the rules, independently of the code under test.

// The input as UTF-16 code units, two bytes each, low byte first (a last odd byte is
// dropped), so that every unit, lone surrogates too, reaches the code. Several texts are
// separated by the unit U+FFFF; a doubled U+FFFF stands for one U+FFFF within a text. Texts
// beyond the count are ignored, missing ones are empty.
QList<QString> fuzzTexts(const std::uint8_t *data, std::size_t size, qsizetype count);

// Reports the broken property with the texts concerned and aborts, which libFuzzer records
// as a crash with the input that caused it.
[[noreturn]] void propertyBroken(const char *property, const QList<QString> &texts);

#define FUZZ_REQUIRE(condition, texts)                                                                                 \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            propertyBroken(#condition, texts);                                                                         \
    } while (false)

// The number at the start of the text, read by a state machine that keeps the longest prefix
// of the text (with blanks, tabs and line feeds left out) that forms a sign, digits with at
// most one point and at least one digit, and an exponent with at least one digit; that prefix
// is converted by the C library in the "C" locale. No number reads as +0.
double referenceLeadingNumber(QStringView text);

// The code points a server should decode from the text: each lone surrogate as U+FFFD.
std::u32string expectedCodePoints(QStringView text);

// Whether every byte is an ASCII letter or digit, one of the marks kept, one of the extra
// bytes allowed, or '%' followed by two upper-case hex digits.
bool onlyKeptOrEscaped(QByteArrayView bytes, const char *kept, const char *extra = "");

// A query value decoded as a server does: '+' as a blank when plusIsBlank, %XX as the byte
// XX, then strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF). Nothing
// when the bytes are not valid UTF-8.
std::optional<std::u32string> decodeQueryValue(QByteArrayView value, bool plusIsBlank);

// The text's bytes when every unit is ASCII.
std::optional<QByteArray> asciiBytes(QStringView text);

struct QueryPair {
    QByteArray key;
    QByteArray value;
    bool hasValue; // whether the pair had its '='
};

// The address split at the first '?', then at each '&', each pair at its first '='.
QList<QueryPair> queryPairs(QByteArrayView address, QByteArray *beforeQuery);

// Whether the pairs have exactly these keys in this order, each with its '='.
bool hasKeysInOrder(const QList<QueryPair> &pairs, std::initializer_list<const char *> keys);

#endif // FUZZSUPPORT_H
