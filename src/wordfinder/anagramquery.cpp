// SPDX-License-Identifier: MIT
#include "anagramquery.h"

#include "common/percentencoding.h"

// Joins the percent-encoded letters and home page into a fixed query string, so neither can end
// its own parameter early.
QString anagramQueryAddress(QStringView letters, QStringView anagramService, QStringView homePage)
{
    // Counted before encoding, which makes three characters of one blank.
    const QString count = QString::number(codePointCount(letters));
    return u"http://" + anagramService + u"/anagram/anagram.cgi?anagram=" + QLatin1StringView(percentEncode(letters))
        + u"&include=&exclude=&d=1&n=" + count + u"&m=" + count + u"&source=adv&a=n&l=n&language=english&where="
        + QLatin1StringView(percentEncode(homePage));
}
