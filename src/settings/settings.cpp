// SPDX-License-Identifier: MIT
#include "settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString settingsKey(const QString &key)
{
    return u"Settings/" + key;
}

// QSettings guards every save with a QLockFile, which holds a flock() on the lock file while
// it lives. A process killed between creating the lock file and writing its owner into it
// leaves an empty file that QLockFile takes as stale only after 30 seconds, holding up the
// next save that long. A lock file nobody holds a flock on was left behind: remove it.
void removeAbandonedLock(const QString &storeFile)
{
#ifdef Q_OS_UNIX
    const QByteArray lockFile = QFile::encodeName(storeFile + u".lock");
    const int fd = ::open(lockFile.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened{};
    struct stat named{};
    // Only while it is still the file we opened: a live process may have replaced it since.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0
        && ::stat(lockFile.constData(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino)
        ::unlink(lockFile.constData());
    ::close(fd);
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
