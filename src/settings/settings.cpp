// SPDX-License-Identifier: MIT
#include "settings.h"
#include "storelock.h"

#include "common/buildconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString settingsKey(const QString &key)
{
    return u"Settings/" + key;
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
    const auto read = [&](const QString &key, QStringView builtIn) {
        return settings->value(key, builtIn.toString()).toString();
    };
    return {
        read(QStringLiteral("Anagram Service"), buildconfig::anagramService),
        read(QStringLiteral("Entry Server"), buildconfig::entryServer),
        read(QStringLiteral("Home Page"), buildconfig::homePage),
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
    const QString path =
        settings->value(QStringLiteral("Word Finder/Word List"), buildconfig::wordList.toString()).toString();
    // A list shipped with the program is named relative to the program's folder.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(path);
}
