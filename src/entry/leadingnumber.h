// SPDX-License-Identifier: MIT
#ifndef LEADINGNUMBER_H
#define LEADINGNUMBER_H

#include <QStringView>

// Reads the number at the start of a text, whatever the locale. Blanks, tabs and line feeds
// are skipped wherever they stand ("1 5" reads as 15). Then the longest leading number is
// read: an optional sign, digits with at most one ".", and an optional exponent introduced
// by E or e with its own optional sign. A text without a leading number reads as 0 ("",
// "abc", "-", "."). A value too large for a double reads as plus or minus infinity, one too
// small as plus or minus 0; the result is never NaN.
double readLeadingNumber(QStringView text);

#endif // LEADINGNUMBER_H
