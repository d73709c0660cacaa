// SPDX-License-Identifier: MIT
#include "settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <chrono>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString settingsKey(const QString &key)
{
    return u"Settings/" + key;
}

#ifdef Q_OS_UNIX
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
#endif

void removeAbandonedLock(const QString &storeFile)
{
#ifdef Q_OS_UNIX
    // Bounded also when the file's time lies in the future.
    const QDeadlineTimer deadline(2 * ownerWrittenWithin);
    while (removeIfAbandoned(storeFile + u".lock") && !deadline.hasExpired())
        QThread::msleep(20);
#else
    Q_UNUSED(storeFile);
#endif
}

} // namespace

QString Settings::applicationName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

std::unique_ptr<QSettings> Settings::store()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Cluewick"), applicationName());
}

Addresses Settings::addresses() const
{
    const auto settings = store();
    settings->beginGroup(QStringLiteral("Addresses"));
    const auto read = [&](const QString &key, const char *builtIn) {
        return settings->value(key, QString::fromUtf8(builtIn)).toString();
    };
    return {
        read(QStringLiteral("Anagram Service"), CLUEWICK_ANAGRAM_SERVICE),
        read(QStringLiteral("Entry Server"), CLUEWICK_ENTRY_SERVER),
        read(QStringLiteral("Home Page"), CLUEWICK_HOME_PAGE),
    };
}

QString Settings::read(const QString &key, const QString &whenMissing) const
{
    const QVariant value = store()->value(settingsKey(key), whenMissing);
    // A hand-edited value with unquoted commas reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u", ");
    return value.toString();
}

bool Settings::write(const QString &key, const QString &text)
{
    // QSettings keeps only its first error, and reading a damaged store is one (FormatError).
    // So one object reads the whole store and another, sharing what the first read, writes
    // it: the writer's status tells of the write alone.
    const auto reader = store();
    reader->allKeys();
    const auto writer = store();
    removeAbandonedLock(writer->fileName());
    writer->setValue(settingsKey(key), text);
    writer->sync();
    return writer->status() == QSettings::NoError;
}

QString Settings::wordList() const
{
    const auto settings = store();
    return settings->value(QStringLiteral("Word Finder/Word List"), QStringLiteral(CLUEWICK_WORD_LIST)).toString();
}
