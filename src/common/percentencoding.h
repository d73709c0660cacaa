// SPDX-License-Identifier: MIT
#ifndef PERCENTENCODING_H
#define PERCENTENCODING_H

#include <QByteArray>
#include <QStringView>

// Percent-encoding of text as UTF-8. Text that is not valid UTF-16 (a lone surrogate) is
// encoded as U+FFFD, never as the '?' that QString::toUtf8() writes, so what a server
// decodes is always what the viewer typed, or visibly marked where it could not be.

// RFC 3986: its unreserved characters kept, a blank written %20.
QByteArray percentEncode(QStringView text);

// As a form sends a value (application/x-www-form-urlencoded): "*-._" kept, a blank written
// "+". The competition entry's values are sent so.
QByteArray URLEncode(QStringView value);

// Number of Unicode code points in the text; a lone surrogate counts as one.
qsizetype codePointCount(QStringView text);

#endif // PERCENTENCODING_H
