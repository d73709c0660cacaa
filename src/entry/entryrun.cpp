// SPDX-License-Identifier: MIT
#include "entryrun.h"

#include "entry/entryaddress.h"
#include "entry/leadingnumber.h"

#include <QScopedValueRollback>

using namespace Qt::StringLiterals;

QString sendingEntryStatus(qint64 counter, QStringView totalEntries)
{
    return u"Sending entry " + QString::number(counter) + u" of " + totalEntries + u"..";
}

QString triedEntryStatus(qint64 counter, QStringView totalEntries, bool accepted)
{
    const QStringView outcome = accepted ? u"Sent entry " : u"Could not send entry ";
    return outcome + QString::number(counter) + u" of " + totalEntries + u"..";
}

bool isRunComplete(qint64 counter, QStringView totalEntries)
{
    const double total = readLeadingNumber(totalEntries);
    return total >= 1 && double(counter) == total;
}

QString runCompleteStatus(qint64 entriesSent, QStringView totalEntries)
{
    return u"Complete. Sent " + QString::number(entriesSent) + u" of " + totalEntries + u" entries.";
}

EntryRun::EntryRun(QString entryServer, Details details, Launch launch, QObject *parent)
    : QObject(parent)
    , entryServer(std::move(entryServer))
    , details(std::move(details))
    , launch(std::move(launch))
{
    timer.setObjectName(u"tmrSendDelay"_s);
    timer.setInterval(5000);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &EntryRun::ticked);
}

// Each run counts from the start, however the last one ended.
void EntryRun::start(int intervalMs)
{
    counter = 0;
    entriesSent = 0;
    timer.setInterval(intervalMs);
    timer.start();
    Q_EMIT started();
    Q_EMIT statusChanged(u"Preparing to send..."_s);
}

void EntryRun::stop()
{
    end(End::Stopped);
    Q_EMIT statusChanged(u"Operation aborted. Waiting..."_s);
}

void EntryRun::end(End how)
{
    timer.stop();
    Q_EMIT ended(how);
}

// Ticks that fall due while an entry waits on the launcher's failure box are not run inside
// it: they make one tick that runs when the box is closed, and the schedule starts afresh
// from that one.
void EntryRun::ticked()
{
    if (sendingEntry) {
        tickFellDue = true;
        return;
    }
    const QScopedValueRollback sending(sendingEntry, true);
    sendNextEntry();
    while (tickFellDue && timer.isActive()) {
        tickFellDue = false;
        timer.start();
        sendNextEntry();
    }
    tickFellDue = false;
}

void EntryRun::sendNextEntry()
{
    ++counter;
    // As the boxes stand at this tick: the failure box, the one wait inside it, is modal.
    const EntryDetails now = details();
    const QString &total = now.totalEntries;
    Q_EMIT statusChanged(sendingEntryStatus(counter, total));
    // Entries open minimised, with no owner.
    const bool accepted = launch(entryAddress(entryServer, now.name, now.phone, now.eMail), 0, ShowState::Minimised);
    if (accepted)
        ++entriesSent;
    Q_EMIT statusChanged(triedEntryStatus(counter, total, accepted));
    if (isRunComplete(counter, total)) {
        end(End::Completed);
        Q_EMIT statusChanged(runCompleteStatus(entriesSent, total));
    }
}
