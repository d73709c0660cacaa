// SPDX-License-Identifier: MIT
#include "entryrun.h"

#include "entry/leadingnumber.h"
#include "entry/modmisc.h"

QString nextEntryCounter(QStringView counter)
{
    // Fixed notation with no decimals writes whole numbers of any size as plain digits.
    return QString::number(readLeadingNumber(counter) + 1, 'f', 0);
}

QString sendingEntryStatus(QStringView counter, QStringView totalEntries)
{
    return u"Sending entry " + counter + u" of " + totalEntries + u"..";
}

QString triedEntryStatus(QStringView counter, QStringView totalEntries, bool accepted)
{
    const QStringView outcome = accepted ? u"Sent entry " : u"Could not send entry ";
    return outcome + counter + u" of " + totalEntries + u"..";
}

bool isRunComplete(QStringView counter, QStringView totalEntries)
{
    const double total = readLeadingNumber(totalEntries);
    return total >= 1 && readLeadingNumber(counter) == total;
}

QString runCompleteStatus(qint64 entriesSent, QStringView totalEntries)
{
    return u"Complete. Sent " + QString::number(entriesSent) + u" of " + totalEntries + u" entries.";
}

QString entryAddress(QStringView entryServer, QStringView name, QStringView phone, QStringView eMail)
{
    return u"http://" + entryServer + u"/?quizno=&fullname=" + QLatin1StringView(URLEncode(name))
        + u"&daytel=" + QLatin1StringView(URLEncode(phone)) + u"&email=" + QLatin1StringView(URLEncode(eMail))
        + u"&optInC5=0&optIn3rdParty=0";
}
