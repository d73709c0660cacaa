// SPDX-License-Identifier: MIT
#include "settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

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

QString Settings::wordList() const
{
    const auto settings = store();
    return settings->value(QStringLiteral("Word Finder/Word List"), QStringLiteral(CLUEWICK_WORD_LIST)).toString();
}
