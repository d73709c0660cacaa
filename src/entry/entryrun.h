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

// The run is complete on the try whose counter equals the total's value, however the total is
// written (15, 015, 15.0 and " 15" alike). A total that reads below 1, or one the counter has
// passed (the texts an edit during the run passes through: "", letters, the "2" of 15 retyped
// as 25), never completes it: the run goes on until the total is reached or "Stop!" is pressed.
bool isRunComplete(QStringView counter, QStringView totalEntries);

// The final status; entriesSent counts the tries the desktop accepted.
QString runCompleteStatus(qint64 entriesSent, QStringView totalEntries);

// The competition entry address carrying the viewer's details, each form-encoded so that it
// reaches the server as typed.
QString entryAddress(QStringView entryServer, QStringView name, QStringView phone, QStringView eMail);

#endif // ENTRYRUN_H
