// SPDX-License-Identifier: MIT
#include "percentencoding.h"

#include <QList>
#include <QString>

namespace {

// toUcs4() reads a lone surrogate as U+FFFD, which toUtf8() then writes as such. The code points
// are put back one by one: QString::fromUcs4() would drop a leading U+FEFF as a byte-order mark.
QByteArray utf8(QStringView text)
{
    if (text.isValidUtf16())
        return text.toUtf8();
    QString repaired;
    repaired.reserve(text.size());
    for (const uint codePoint : text.toUcs4())
        repaired += QChar::fromUcs4(char32_t(codePoint));
    return repaired.toUtf8();
}

} // namespace

QByteArray percentEncode(QStringView text)
{
    // Qt keeps the unreserved characters by default.
    return utf8(text).toPercentEncoding();
}

QByteArray URLEncode(QStringView value)
{
    // The blank is kept for now, to be written as '+'; '~' is escaped, as forms do.
    return utf8(value).toPercentEncoding(" *", "~").replace(' ', '+');
}

qsizetype codePointCount(QStringView text)
{
    return text.toUcs4().size();
}
