// SPDX-License-Identifier: MIT
#include "storelock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <chrono>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// QSettings guards every save with a QLockFile, which creates the lock file, then takes a
// flock() on it and writes its owner (process id, name, host) into it. QLockFile removes a lock
// file whose recorded owner is gone at once, but an empty one, left by a process killed before
// it wrote its owner, only after 30 seconds, holding up the next save that long. So an empty
// lock file is removed here, but only when it is certainly abandoned: nobody holds a flock on
// it, and it has been empty for longer than a save takes from creating it to writing into it.
// A younger one may be another copy's save that is just starting: it is waited for.
constexpr std::chrono::milliseconds ownerWrittenWithin{2000};

// Looks at the lock file once and removes it if it is certainly abandoned. True when it is
// empty and unlocked but younger than that: look again shortly.
bool removeIfAbandoned(const QString &lockFile)
{
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly) || ::flock(file.handle(), LOCK_EX | LOCK_NB) != 0 || file.size() != 0)
        return false;
    const std::chrono::milliseconds age(
        file.fileTime(QFileDevice::FileModificationTime).msecsTo(QDateTime::currentDateTimeUtc()));
    if (age < ownerWrittenWithin)
        return true;
    // Only while it is still the file we opened: a live process may have replaced it since.
    const QByteArray path = QFile::encodeName(lockFile);
    struct stat opened{};
    struct stat named{};
    if (::fstat(file.handle(), &opened) == 0 && ::stat(path.constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        ::unlink(path.constData());
    return false;
}

} // namespace

void removeAbandonedLock(const QString &storeFile)
{
    // Bounded also when the file's time lies in the future.
    const QDeadlineTimer deadline(2 * ownerWrittenWithin);
    while (removeIfAbandoned(storeFile + u".lock") && !deadline.hasExpired())
        QThread::msleep(20);
}
