// SPDX-License-Identifier: MIT
#ifndef ENTRYRUN_H
#define ENTRYRUN_H

#include "entry/entrycheck.h"
#include "launch/launchbackend.h"
#include "launch/showstate.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>

#include <functional>

// The texts and rules of an entry run. The entry counter is the number of tries in the run so
// far, written as plain digits; the Total Entries text is used as typed in the status texts and
// read as a number to tell when the run is complete.

QString sendingEntryStatus(qint64 counter, QStringView totalEntries);

// After the try: whether the desktop took the entry address or refused it.
QString triedEntryStatus(qint64 counter, QStringView totalEntries, bool accepted);

// The run is complete on the try whose counter equals the total's value, however the total is
// written (15, 015, 15.0 and " 15" alike). A total that reads below 1, or one the counter has
// passed (the texts an edit during the run passes through: "", letters, the "2" of 15 retyped
// as 25), never completes it: the run goes on until the total is reached or it is stopped.
bool isRunComplete(qint64 counter, QStringView totalEntries);

// The final status; entriesSent counts the tries the desktop accepted.
QString runCompleteStatus(qint64 entriesSent, QStringView totalEntries);

// One run of entries: an entry on each tick of its timer, tmrSendDelay, until the tries reach
// the total or the run is stopped. Each run counts from 1.
class EntryRun : public QObject
{
    Q_OBJECT

public:
    // The details as they stand: an edit during the run counts from the next tick.
    using Details = std::function<EntryDetails()>;
    // Opens an address with the desktop's default handler (the program's is ShellExe); true if
    // the desktop accepted it.
    using Launch = std::function<bool(const QString &target, launch::NativeWindow ownerWindow, ShowState showState)>;

    enum class End { Completed, Stopped };
    Q_ENUM(End)

    EntryRun(QString entryServer, Details details, Launch launch, QObject *parent = nullptr);

    bool isRunning() const { return timer.isActive(); }
    // Of the run started last, ended or not.
    int intervalMs() const { return timer.interval(); }

    // The first entry goes one interval from now.
    void start(int intervalMs);
    void stop();

Q_SIGNALS:
    void started();
    void ended(EntryRun::End end);
    void statusChanged(const QString &text);

private:
    void ticked();
    void sendNextEntry();
    void end(End how);

    QString entryServer;
    Details details;
    Launch launch;
    QTimer timer{this};
    qint64 counter = 0;
    // Tries of the current run that the desktop accepted.
    qint64 entriesSent = 0;
    // An entry is being sent; it may wait on the launcher's failure box, in which further
    // ticks fall due.
    bool sendingEntry = false;
    bool tickFellDue = false;
};

#endif // ENTRYRUN_H
