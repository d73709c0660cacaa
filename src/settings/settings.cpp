// SPDX-License-Identifier: MIT
#include "settings.h"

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

Settings::Settings(QObject *parent)
    : QObject(parent)
    // Told from the writer's thread: the signal reaches the window queued.
    , writer([this] { Q_EMIT syncFailed(); })
{
}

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
    return writer.write(applicationName(), settingsKey(key), text);
}

QString Settings::wordList() const
{
    const auto settings = store();
    const QString path =
        settings->value(QStringLiteral("Word Finder/Word List"), buildconfig::wordList.toString()).toString();
    // A list shipped with the program is named relative to the program's folder.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(path);
}
