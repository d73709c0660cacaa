// SPDX-License-Identifier: MIT
#include "entryaddress.h"

#include "common/percentencoding.h"

QString entryAddress(QStringView entryServer, QStringView name, QStringView phone, QStringView eMail)
{
    return u"http://" + entryServer + u"/?quizno=&fullname=" + QLatin1StringView(URLEncode(name)) + u"&daytel="
        + QLatin1StringView(URLEncode(phone)) + u"&email=" + QLatin1StringView(URLEncode(eMail))
        + u"&optInC5=0&optIn3rdParty=0";
}
