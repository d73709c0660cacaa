// SPDX-License-Identifier: MIT
#include "percentencoding.h"

#include <QList>
#include <QString>

namespace {

// toUcs4() reads a lone surrogate as U+FFFD, which toUtf8() then writes as such.
QByteArray utf8(QStringView text)
{
    if (text.isValidUtf16())
        return text.toUtf8();
    const QList<uint> codePoints = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), codePoints.size()).toUtf8();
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
