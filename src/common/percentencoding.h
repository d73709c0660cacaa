// SPDX-License-Identifier: MIT
#ifndef PERCENTENCODING_H
#define PERCENTENCODING_H

#include <QByteArray>
#include <QStringView>

// Percent-encoding of text as UTF-8. Text that is not valid UTF-16 (a lone surrogate) is
// encoded as U+FFFD, never as the '?' that QString::toUtf8() writes, so what a server
// decodes is always what the viewer typed, or visibly marked where it could not be.
enum class PercentStyle {
    // RFC 3986 unreserved characters kept; a blank becomes %20.
    Uri,
    // application/x-www-form-urlencoded: "*-._" kept; a blank becomes "+".
    Form,
};

QByteArray percentEncode(QStringView text, PercentStyle style);

// Number of Unicode code points in the text; a lone surrogate counts as one.
qsizetype codePointCount(QStringView text);

#endif // PERCENTENCODING_H
