// SPDX-License-Identifier: MIT
#include "about.h"

QString aboutTitle(int majorVersion, int minorVersion)
{
    return u'v' + QString::number(majorVersion) + u'.' + QString::number(minorVersion).rightJustified(2, u'0');
}

QString aboutPrompt(const QString &homePage)
{
    return u"       Coded by Halvorek\n" + homePage + u"\n\n            Go there now?";
}
