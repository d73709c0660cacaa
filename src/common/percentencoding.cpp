// SPDX-License-Identifier: MIT
#include "percentencoding.h"

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Calls visit(codePoint) for each code point, lone surrogates read as U+FFFD.
template<typename Visit>
void forEachCodePoint(QStringView text, Visit visit)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            visit(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            visit(replacementCharacter);
        } else {
            visit(char32_t(unit));
        }
    }
}

bool isKeptAsIs(char32_t c, PercentStyle style)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (style) {
    case PercentStyle::Uri:
        return c == '-' || c == '.' || c == '_' || c == '~';
    case PercentStyle::Form:
        return c == '*' || c == '-' || c == '.' || c == '_';
    }
    return false;
}

void appendEscaped(QByteArray &out, unsigned char byte)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    out += '%';
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xF];
}

void appendEscapedUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        appendEscaped(out, c);
    } else if (c < 0x800) {
        appendEscaped(out, 0xC0 | (c >> 6));
        appendEscaped(out, 0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        appendEscaped(out, 0xE0 | (c >> 12));
        appendEscaped(out, 0x80 | ((c >> 6) & 0x3F));
        appendEscaped(out, 0x80 | (c & 0x3F));
    } else {
        appendEscaped(out, 0xF0 | (c >> 18));
        appendEscaped(out, 0x80 | ((c >> 12) & 0x3F));
        appendEscaped(out, 0x80 | ((c >> 6) & 0x3F));
        appendEscaped(out, 0x80 | (c & 0x3F));
    }
}

} // namespace

QByteArray percentEncode(QStringView text, PercentStyle style)
{
    QByteArray out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) {
        if (isKeptAsIs(c, style))
            out += char(c);
        else if (c == ' ' && style == PercentStyle::Form)
            out += '+';
        else
            appendEscapedUtf8(out, c);
    });
    return out;
}

qsizetype codePointCount(QStringView text)
{
    qsizetype count = 0;
    forEachCodePoint(text, [&](char32_t) { ++count; });
    return count;
}
