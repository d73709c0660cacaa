// SPDX-License-Identifier: MIT
#include "settings.h"

#include "common/buildconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

// Each value's key in section "Settings" and its text when the key is missing, in the order of
// Persisted.
struct ValueSchema {
    QStringView key;
    QStringView whenMissing;
};
constexpr std::array<ValueSchema, 5> schema{{
    {u"Name", {}},
    {u"Phone", {}},
    {u"EMail", {}},
    {u"Total Entries", firstTotalEntries},
    {u"Entry Delay", firstEntryDelay},
}};

QString settingsKey(Persisted value)
{
    return u"Settings/" + Settings::key(value);
}

// Every value is read as text. A hand-edited value with unquoted commas reads as a list, whose
// text would be empty: its items joined instead. The blanks around each comma are gone by then
// (QSettings drops them), so a comma and a blank stand between the items, as in prose.
QString storedText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u", ");
    return value.toString();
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
                                       u"Cluewick"_s, applicationName());
}

QString Settings::key(Persisted value)
{
    return schema.at(size_t(value)).key.toString();
}

QString Settings::whenMissing(Persisted value)
{
    return schema.at(size_t(value)).whenMissing.toString();
}

Addresses Settings::addresses() const
{
    const auto settings = store();
    settings->beginGroup(u"Addresses"_s);
    const auto read = [&](const QString &key, QStringView builtIn) {
        return storedText(settings->value(key, builtIn.toString()));
    };
    return {
        read(u"Anagram Service"_s, buildconfig::anagramService),
        read(u"Entry Server"_s, buildconfig::entryServer),
        read(u"Home Page"_s, buildconfig::homePage),
    };
}

QString Settings::read(Persisted value) const
{
    return storedText(store()->value(settingsKey(value), whenMissing(value)));
}

bool Settings::write(Persisted value, const QString &text)
{
    return writer.write(applicationName(), settingsKey(value), text);
}

QString Settings::wordList() const
{
    const auto settings = store();
    const QString path =
        storedText(settings->value(u"Word Finder/Word List"_s, buildconfig::wordList.toString()));
    // A list shipped with the program is named relative to the program's folder.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(path);
}
