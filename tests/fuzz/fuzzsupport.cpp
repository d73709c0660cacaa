// SPDX-License-Identifier: MIT
#include "fuzzsupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdlib.h>

namespace {

// Cuts the fuzzer's bytes into texts and holds the independent readers that the fuzz targets
// compare results with. A target takes its texts from the bytes, has the address or verdict made
// from them, then splits and decodes the address or reads the numbers a second way. Both sides of
// a decoding check end as code points, which makes them directly comparable. A broken property
// prints the texts and aborts.
constexpr char16_t textSeparator = 0xFFFF;

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Stricter than hexValue, which takes small letters too: the decoder reads either case, while the
// check of written escapes wants capitals.
bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

QList<QString> fuzzTexts(const std::uint8_t *data, std::size_t size, qsizetype count)
{
    // All the texts exist from the start, so a caller can index each of them even when the input
    // is empty or has too few separators.
    QList<QString> texts(count);
    qsizetype current = 0;
    // An odd last byte is dropped.
    const std::size_t units = size / 2;
    for (std::size_t i = 0; i < units && current < count; ++i) {
        // The low byte comes first: 41 00 gives U+0041.
        const char16_t unit = char16_t(data[2 * i] | data[2 * i + 1] << 8);
        if (unit != textSeparator) {
            texts[current] += QChar(unit);
        } else if (i + 1 < units && data[2 * i + 2] == 0xFF && data[2 * i + 3] == 0xFF) {
            // A doubled separator stands for one 0xFFFF unit within the text, so that value can be
            // fuzzed too. Of three in a row, the first two make the unit and the third ends the
            // text.
            texts[current] += QChar(unit);
            ++i;
        } else {
            // Ending the last text ends the loop, and the input after it is ignored.
            ++current;
        }
    }
    return texts;
}

void propertyBroken(const char *property, const QList<QString> &texts)
{
    std::fprintf(stderr, "Property broken: %s\n", property);
    for (const QString &text : texts) {
        std::fprintf(stderr, "  text of %lld units:", static_cast<long long>(text.size()));
        // Written as hex units, because a text may hold controls or unpaired surrogates that would
        // not print faithfully.
        for (const QChar c : text)
            std::fprintf(stderr, " %04X", unsigned(c.unicode()));
        std::fprintf(stderr, "\n");
    }
    std::abort();
}

double referenceLeadingNumber(QStringView text)
{
    enum class State {
        Start,
        Signed,
        Whole,
        LonePoint,
        PointAfterWhole,
        Fraction,
        ExponentMark,
        ExponentSign,
        Exponent
    };
    State state = State::Start;
    std::string read;
    std::size_t accepted = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u' ' || unit == u'\t' || unit == u'\n')
            continue;
        const bool digit = unit >= u'0' && unit <= u'9';
        const bool sign = unit == u'+' || unit == u'-';
        const bool point = unit == u'.';
        const bool mark = unit == u'e' || unit == u'E';
        std::optional<State> next;
        switch (state) {
        case State::Start:
            next = sign ? State::Signed : digit ? State::Whole : point ? State::LonePoint : next;
            break;
        case State::Signed:
            next = digit ? State::Whole : point ? State::LonePoint : next;
            break;
        case State::Whole:
            next = digit ? State::Whole : point ? State::PointAfterWhole : mark ? State::ExponentMark : next;
            break;
        case State::LonePoint:
            next = digit ? State::Fraction : next;
            break;
        case State::PointAfterWhole:
        case State::Fraction:
            next = digit ? State::Fraction : mark ? State::ExponentMark : next;
            break;
        case State::ExponentMark:
            next = sign ? State::ExponentSign : digit ? State::Exponent : next;
            break;
        case State::ExponentSign:
        case State::Exponent:
            next = digit ? State::Exponent : next;
            break;
        }
        if (!next)
            break;
        state = *next;
        read += char(unit);
        if (state == State::Whole || state == State::PointAfterWhole || state == State::Fraction
            || state == State::Exponent)
            accepted = read.size();
    }
    if (accepted == 0)
        return 0.0;
    read.resize(accepted);
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(read.c_str(), nullptr, cLocale);
}

std::u32string expectedCodePoints(QStringView text)
{
    std::u32string codePoints;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // At the end of the text 0 stands in, which is no low surrogate, so a final high one
        // counts as unpaired.
        const char16_t following = i + 1 < text.size() ? text[i + 1].unicode() : 0;
        if (isHighSurrogate(unit) && isLowSurrogate(following)) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            codePoints += char32_t(0x10000 + ((unit - 0xD800) << 10) + (following - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            codePoints += char32_t(0xFFFD);
        } else {
            codePoints += char32_t(unit);
        }
    }
    return codePoints;
}

bool onlyKeptOrEscaped(QByteArrayView bytes, const char *kept, const char *extra)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            continue;
        // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
        // first.
        if (c != '\0' && (std::strchr(kept, c) || std::strchr(extra, c)))
            continue;
        if (c == '%' && i + 2 < bytes.size() && isUpperHex(bytes[i + 1]) && isUpperHex(bytes[i + 2])) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

std::optional<std::u32string> decodeQueryValue(QByteArrayView value, bool plusIsBlank)
{
    // Escapes are undone first and UTF-8 is read afterwards, since one character may spread over
    // several escapes: %C3%AB becomes C3 AB, then U+00EB.
    std::string bytes;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '+' && plusIsBlank) {
            bytes += ' ';
        } else if (c == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 && hexValue(value[i + 2]) >= 0) {
            bytes += char(hexValue(value[i + 1]) << 4 | hexValue(value[i + 2]));
            i += 2;
        } else {
            // A percent sign without two hex digits after it stays as it is.
            bytes += c;
        }
    }

    std::u32string codePoints;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = bytes[i];
        int length;
        char32_t codePoint;
        // The least code point that needs this length. It refuses overlong forms: C0 80 would
        // decode to 0, below 0x80.
        char32_t smallest;
        if (lead < 0x80) {
            length = 1, codePoint = lead, smallest = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, codePoint = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, codePoint = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, codePoint = lead & 0x07, smallest = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + length > bytes.size())
            return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const unsigned char continuation = bytes[i + k];
            if ((continuation & 0xC0) != 0x80)
                return std::nullopt;
            codePoint = codePoint << 6 | (continuation & 0x3F);
        }
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return std::nullopt;
        codePoints += codePoint;
        i += length;
    }
    return codePoints;
}

QList<QueryPair> queryPairs(QByteArrayView address, QByteArray *beforeQuery)
{
    const qsizetype question = address.indexOf('?');
    *beforeQuery = (question < 0 ? address : address.first(question)).toByteArray();
    QList<QueryPair> pairs;
    if (question < 0)
        return pairs;
    for (const QByteArray &pair : address.sliced(question + 1).toByteArray().split('&')) {
        const qsizetype equals = pair.indexOf('=');
        pairs.append(equals < 0 ? QueryPair{pair, {}, false}
                                : QueryPair{pair.first(equals), pair.sliced(equals + 1), true});
    }
    return pairs;
}

std::optional<QByteArray> asciiBytes(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
        bytes += char(c.unicode());
    }
    return bytes;
}

bool hasKeysInOrder(const QList<QueryPair> &pairs, std::initializer_list<const char *> keys)
{
    // Equal sizes also keep the iterator below within the list.
    if (pairs.size() != qsizetype(keys.size()))
        return false;
    auto pair = pairs.cbegin();
    for (const char *key : keys) {
        if (pair->key != key || !pair->hasValue)
            return false;
        ++pair;
    }
    return true;
}
