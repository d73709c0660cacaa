// SPDX-License-Identifier: MIT
#ifndef ENTRYRUN_H
#define ENTRYRUN_H

#include <QString>
#include <QStringView>

// The counting of an entry run. The entry counter is the number of tries in the run so far,
// as plain decimal digits; it is "0" between runs. The Total Entries text is used as typed in
// the status texts and read as a number to tell when the run is complete.

// The counter after one more try.
QString nextEntryCounter(QStringView counter);

QString sendingEntryStatus(QStringView counter, QStringView totalEntries);

// After the try: whether the desktop took the entry address or refused it.
QString triedEntryStatus(QStringView counter, QStringView totalEntries, bool accepted);

// The run is complete once the tries reach the total, however the total is written and even
// if it was lowered below the counter during the run.
bool isRunComplete(QStringView counter, QStringView totalEntries);

// The final status; entriesSent counts the tries the desktop accepted.
QString runCompleteStatus(qint64 entriesSent, QStringView totalEntries);

// The competition entry address carrying the viewer's details, each form-encoded so that it
// reaches the server as typed.
QString entryAddress(QStringView entryServer, QStringView name, QStringView phone, QStringView eMail);

#endif // ENTRYRUN_H
