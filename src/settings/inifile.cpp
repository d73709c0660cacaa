// SPDX-License-Identifier: MIT
#include "inifile.h"

#include <QStringDecoder>

#include <array>

// Every rule below is QSettings' own (Qt 6.4, qsettings.cpp), kept step for step, quirks
// included: a file must read here exactly as QSettings reads it.

namespace {

enum CharTrait : unsigned char { Space = 0x1, Special = 0x2 };

constexpr std::array<unsigned char, 256> charTraits = [] {
    std::array<unsigned char, 256> traits{};
    traits['\t'] = Space;
    traits['\n'] = Space | Special;
    traits['\r'] = Space | Special;
    traits[' '] = Space;
    traits['"'] = Special;
    traits[';'] = Special;
    traits['='] = Special;
    traits['\\'] = Special;
    return traits;
}();

unsigned char traitsOf(char ch)
{
    return charTraits[static_cast<unsigned char>(ch)];
}

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

char hexDigitUpper(unsigned value)
{
    return "0123456789ABCDEF"[value & 0xF];
}

// One logical line from dataPos: a comment line, a line continued by '\' or by a quote that
// runs on over line ends, a line ended by an unquoted ';'. False when none is left.
bool readLine(QByteArrayView data, qsizetype &dataPos, qsizetype &lineStart, qsizetype &lineLength,
              qsizetype &equalsPos)
{
    const qsizetype dataLength = data.size();
    bool inQuotes = false;
    equalsPos = -1;

    lineStart = dataPos;
    while (lineStart < dataLength && (traitsOf(data.at(lineStart)) & Space))
        ++lineStart;

    qsizetype i = lineStart;
    while (i < dataLength) {
        char ch = data.at(i);
        while (!(traitsOf(ch) & Special)) {
            if (++i == dataLength)
                goto lineEnded;
            ch = data.at(i);
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1)
                equalsPos = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                goto lineEnded;
            }
        } else if (ch == '\\') {
            if (i < dataLength) {
                const char escaped = data.at(i++);
                if (i < dataLength) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                while (i < dataLength && ((ch = data.at(i)) != '\n') && ch != '\r')
                    ++i;
                while (i < dataLength && (traitsOf(data.at(i)) & Space))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                --i;
                goto lineEnded;
            }
        }
    }
lineEnded:
    dataPos = i;
    lineLength = i - lineStart;
    return lineLength > 0;
}

void appendUnescapedKey(QByteArrayView key, QString &result)
{
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t ch = decoded.at(i).unicode();
        if (ch == '\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (ch != '%' || i == size - 1) {
            result += QChar(ch);
            ++i;
            continue;
        }
        int digits = 2;
        qsizetype firstDigit = i + 1;
        if (decoded.at(i + 1) == u'U') {
            ++firstDigit;
            digits = 4;
        }
        if (firstDigit + digits > size) {
            result += u'%';
            ++i;
            continue;
        }
        bool ok = false;
        const ushort code = QStringView(decoded).sliced(firstDigit, digits).toUShort(&ok, 16);
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = firstDigit + digits;
    }
}

void chopTrailingBlanks(QString &text, qsizetype limit)
{
    qsizetype n = text.size() - 1;
    while (n >= limit && (text.at(n) == u' ' || text.at(n) == u'\t'))
        text.truncate(n--);
}

IniFile::Value unescapedValue(QByteArrayView str)
{
    static constexpr char escapeCodes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                              {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                              {'?', '?'}, {'\'', '\''}, {'\\', '\\'}};
    IniFile::Value value;
    QString text;
    bool inQuotedString = false;
    bool currentValueIsQuoted = false;
    char16_t escapeValue = 0;
    qsizetype i = 0;
    char ch = 0;
    qsizetype chopLimit = 0;
    QStringDecoder fromUtf8(QStringDecoder::Utf8);

skipBlanks:
    while (i < str.size() && ((ch = str.at(i)) == ' ' || ch == '\t'))
        ++i;
normal:
    chopLimit = text.size();
    while (i < str.size()) {
        switch (str.at(i)) {
        case '\\':
            ++i;
            if (i >= str.size())
                goto end;
            ch = str.at(i++);
            for (const auto &code : escapeCodes) {
                if (ch == code[0]) {
                    text += QLatin1Char(code[1]);
                    goto normal;
                }
            }
            if (ch == 'x') {
                escapeValue = 0;
                if (i >= str.size())
                    goto end;
                if (hexValue(str.at(i)) >= 0)
                    goto hexEscape;
            } else if (ch >= '0' && ch <= '7') {
                escapeValue = char16_t(ch - '0');
                goto octalEscape;
            } else if (ch == '\n' || ch == '\r') {
                if (i < str.size()) {
                    const char next = str.at(i);
                    if ((next == '\n' || next == '\r') && next != ch)
                        ++i;
                }
            }
            chopLimit = text.size();
            break;
        case '"':
            ++i;
            currentValueIsQuoted = true;
            inQuotedString = !inQuotedString;
            if (!inQuotedString)
                goto skipBlanks;
            break;
        case ',':
            if (!inQuotedString) {
                if (!currentValueIsQuoted)
                    chopTrailingBlanks(text, chopLimit);
                value.isList = true;
                value.items.append(text);
                text.clear();
                currentValueIsQuoted = false;
                ++i;
                goto skipBlanks;
            }
            Q_FALLTHROUGH();
        default: {
            qsizetype j = i + 1;
            while (j < str.size()) {
                ch = str.at(j);
                if (ch == '\\' || ch == '"' || ch == ',')
                    break;
                ++j;
            }
            text += fromUtf8(str.first(j).sliced(i));
            i = j;
        }
        }
    }
    if (!currentValueIsQuoted)
        chopTrailingBlanks(text, chopLimit);
    goto end;

hexEscape:
    if (i >= str.size()) {
        text += QChar(escapeValue);
        goto end;
    }
    if (const int digit = hexValue(str.at(i)); digit >= 0) {
        escapeValue = char16_t((escapeValue << 4) + digit);
        ++i;
        goto hexEscape;
    }
    text += QChar(escapeValue);
    goto normal;

octalEscape:
    if (i >= str.size()) {
        text += QChar(escapeValue);
        goto end;
    }
    ch = str.at(i);
    if (ch >= '0' && ch <= '7') {
        escapeValue = char16_t((escapeValue << 3) + (ch - '0'));
        ++i;
        goto octalEscape;
    }
    text += QChar(escapeValue);
    goto normal;

end:
    value.items.append(text);
    return value;
}

void appendEscapedKey(const QString &key, QByteArray &result)
{
    for (qsizetype i = 0; i < key.size(); ++i) {
        const unsigned ch = key.at(i).unicode();
        // A '\\' at the end would escape the '=' after it (QSettings' own writer never meets
        // one: its keys never end in '/'); "%2F" reads as '/' too.
        if (ch == '/' && i == key.size() - 1) {
            result += "%2F";
        } else if (ch == '/') {
            result += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%';
            result += hexDigitUpper(ch / 16);
            result += hexDigitUpper(ch % 16);
        } else {
            result += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                result += hexDigitUpper(ch >> shift);
        }
    }
}

// decoding: whether a character of the value written so far reaches the reader's UTF-8 decoder,
// which drops a U+FEFF that comes to it first, taking it for a byte order mark.
void appendEscapedText(const QString &text, QByteArray &result, bool &decoding)
{
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const bool encodeUtf8 = !text.startsWith(u"@ByteArray(") && !text.startsWith(u"@Variant(")
                          && !text.startsWith(u"@DateTime(");
    const qsizetype start = result.size();

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        const unsigned ch = character.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && ch < 0x80 && hexValue(char(ch)) >= 0) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            result += "\\a";
            break;
        case '\b':
            result += "\\b";
            break;
        case '\f':
            result += "\\f";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\v':
            result += "\\v";
            break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            // QSettings encodes a lone surrogate only when the next character comes, so that one
            // at the end is lost and one before an escape moves behind it: here it is escaped,
            // and reads back as it was.
            // QSettings' own writer loses a U+FEFF at the start of a value the same way.
            const bool pair = character.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            if (ch <= 0x1F || (ch >= 0x7F && !encodeUtf8) || (character.isSurrogate() && !pair)
                || (ch == 0xFEFF && !decoding)) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else if (pair) {
                result += QStringView(text).sliced(i++, 2).toUtf8();
                decoding = true;
            } else if (encodeUtf8) {
                result += QStringView(&character, 1).toUtf8();
                decoding = true;
            } else {
                result += char(ch);
                decoding = true;
            }
        }
    }
    if (needsQuotes || (start < result.size() && (result.at(start) == ' ' || result.back() == ' '))) {
        result.insert(start, '"');
        result += '"';
    }
}

} // namespace

IniFile IniFile::parse(QByteArrayView data)
{
    // First the sections, as QSettings gathers them: a section that comes more than once is
    // one, its parts joined by a line end; the lines before the first header are [General].
    std::map<QString, QByteArray> sections;
    QString currentSection;
    qsizetype currentSectionStart = 0;
    qsizetype dataPos = 0;
    qsizetype lineStart = 0;
    qsizetype lineLength = 0;
    qsizetype equalsPos = 0;
    const auto flushSection = [&] {
        QByteArray &sectionData = sections[currentSection];
        if (!sectionData.isEmpty())
            sectionData.append('\n');
        sectionData += data.first(lineStart).sliced(currentSectionStart);
    };

    if (data.size() >= 3 && data.startsWith("\xef\xbb\xbf"))
        dataPos = 3;
    while (readLine(data, dataPos, lineStart, lineLength, equalsPos)) {
        const QByteArrayView line = data.sliced(lineStart, lineLength);
        if (!line.startsWith('['))
            continue;
        flushSection();
        qsizetype end = line.indexOf(']');
        if (end < 0)
            end = lineLength;
        const QByteArrayView name = line.first(end).sliced(1).trimmed();
        currentSection.clear();
        if (name.compare("general", Qt::CaseInsensitive) != 0) {
            if (name.compare("%general", Qt::CaseInsensitive) == 0)
                currentSection = QString::fromLatin1(name.sliced(1));
            else
                appendUnescapedKey(name, currentSection);
            currentSection += u'/';
        }
        currentSectionStart = dataPos;
    }
    flushSection();

    // Then each section's keys, the sections in order of their names: a key met again replaces
    // the value met before.
    IniFile file;
    for (const auto &[section, sectionData] : sections) {
        qsizetype position = 0;
        while (readLine(sectionData, position, lineStart, lineLength, equalsPos)) {
            if (equalsPos == -1)
                continue;
            const QByteArrayView line = QByteArrayView(sectionData).sliced(lineStart, lineLength);
            QString key = section;
            appendUnescapedKey(line.first(equalsPos - lineStart).trimmed(), key);
            file.values[key] = unescapedValue(line.sliced(equalsPos - lineStart + 1));
        }
    }
    return file;
}

void IniFile::setText(const QString &fullKey, const QString &typed)
{
    // A lone surrogate is no character: it is kept as U+FFFD.
    QString text = typed;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    // As QSettings writes a string: one holding a NUL in "@String(...)", one starting with '@'
    // with that '@' doubled, so that neither reads as another type.
    QString stored = text;
    if (text.contains(QChar::Null))
        stored = u"@String(" + text + u')';
    else if (text.startsWith(u'@'))
        stored.prepend(u'@');
    values[fullKey] = Value{{stored}, false};
}

QByteArray IniFile::toBytes() const
{
    // The sections in order of their names, each key under the section named before its first
    // '/', in order of the rest. A key that starts with '/' came from a section with an empty
    // name, "[]", which QSettings itself would write back as [General]: it goes back under "[]".
    using Section = std::pair<QString, bool>; // name, whether it is the one named ""
    std::map<Section, std::map<QString, const Value *>> sections;
    for (const auto &[fullKey, value] : values) {
        const qsizetype slash = fullKey.indexOf(u'/');
        const Section section{slash < 0 ? QString() : fullKey.first(slash), slash == 0};
        sections[section][slash < 0 ? fullKey : fullKey.sliced(slash + 1)] = &value;
    }

    QByteArray result;
    for (const auto &[section, keys] : sections) {
        QByteArray header;
        appendEscapedKey(section.first, header);
        if (section.second)
            header = "[]";
        else if (header.isEmpty())
            header = "[General]";
        // QSettings reads "[%general]" in any case as the section spelt after the '%'.
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header = "[%" + header + ']';
        else
            header = '[' + header + ']';
        if (!result.isEmpty())
            result += '\n';
        result += header + '\n';
        for (const auto &[key, value] : keys) {
            appendEscapedKey(key, result);
            result += '=';
            bool decoding = false;
            if (!value->isList) {
                appendEscapedText(value->items.constFirst(), result, decoding);
            } else if (value->items.isEmpty()) {
                result += "@Invalid()";
            } else {
                for (qsizetype i = 0; i < value->items.size(); ++i) {
                    if (i != 0)
                        result += ", ";
                    appendEscapedText(value->items.at(i), result, decoding);
                }
            }
            result += '\n';
        }
    }
    return result;
}
