// SPDX-License-Identifier: MIT
#include "settings.h"
#include "storesaver.h"

#include "common/buildconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <QTimer>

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
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u", ") : value.toString();
}

} // namespace

// The one QSettings of the window's thread: it syncs when made and destroyed, and a sync writes
// every change pending for the file in the whole process, so it is gone before the first change
// is handed over.
Settings::Settings(QObject *parent)
    : QObject(parent)
{
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, u"Cluewick"_s, applicationName());
    for (const Persisted value : persistedLoadOrder)
        values.at(size_t(value)) = storedText(store.value(settingsKey(value), whenMissing(value)));
    const auto text = [&](const QString &key, QStringView builtIn) {
        return storedText(store.value(key, builtIn.toString()));
    };
    addresses_ = {
        text(u"Addresses/Anagram Service"_s, buildconfig::anagramService),
        text(u"Addresses/Entry Server"_s, buildconfig::entryServer),
        text(u"Addresses/Home Page"_s, buildconfig::homePage),
    };
    // A list shipped with the program is named relative to the program's folder.
    wordList_ = QDir(QCoreApplication::applicationDirPath())
                    .absoluteFilePath(text(u"Word Finder/Word List"_s, buildconfig::wordList));

    saver = new StoreSaver(store);
    // Told from the saver's thread: each reaches this one queued.
    connect(saver, &StoreSaver::saveFailed, this, [this](const StoreFailure &failure) {
        if (!finishing)
            Q_EMIT notSaved(failure);
    });
}

Settings::~Settings()
{
    if (!saverThread) {
        delete saver; // nothing was handed over
        return;
    }
    if (!finishing)
        saver->finish();
    // A thread that has not ended yet is left to end on its own, and then goes.
    if (saverThread->isFinished())
        delete saverThread;
    else
        connect(saverThread, &QThread::finished, saverThread, &QObject::deleteLater);
}

QString Settings::applicationName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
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
    return addresses_;
}

QString Settings::read(Persisted value) const
{
    return values.at(size_t(value));
}

void Settings::write(Persisted value, const QString &text)
{
    if (finishing)
        return;
    values.at(size_t(value)) = text;
    if (!saverThread) {
        saverThread = new QThread;
        saver->moveToThread(saverThread);
        connect(saverThread, &QThread::finished, saver, &QObject::deleteLater);
        connect(saver, &StoreSaver::finished, this, [this](bool allSaved) {
            savingEnd = allSaved ? SavingEnd::Saved : SavingEnd::NotSaved;
        });
        saverThread->start();
    }
    saver->handOver(settingsKey(value), text);
}

QString Settings::wordList() const
{
    return wordList_;
}

Settings::SavingEnd Settings::finishSaving(std::chrono::milliseconds limit)
{
    finishing = true;
    if (!saverThread)
        return SavingEnd::Saved;
    if (savingEnd == SavingEnd::StillSaving) {
        QEventLoop loop;
        connect(saver, &StoreSaver::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        saver->finish();
        loop.exec();
    }
    // The saver has ended its thread's event loop: what is left of the thread is quick.
    if (savingEnd != SavingEnd::StillSaving)
        saverThread->wait();
    return savingEnd;
}
