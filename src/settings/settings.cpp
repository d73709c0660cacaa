// SPDX-License-Identifier: MIT
#include "settings.h"
#include "storebackend.h"
#include "storesaver.h"
#include "storetext.h"

#include "common/buildconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <optional>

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

} // namespace

// The one QSettings of the window's thread: it syncs when made and destroyed, and a sync writes
// every change pending for the file in the whole process, so it is gone before the first change
// is handed over. A store that is no regular file (a link to /dev/null) is not read: the start is
// as with no store.
Settings::Settings(QObject *parent)
    : QObject(parent)
{
    std::optional<QSettings> store;
    if (StoreBackend::readable(applicationName()))
        store.emplace(QSettings::NativeFormat, QSettings::UserScope, u"Cluewick"_s, applicationName());
    const auto text = [&](const QString &key, QStringView fallback) {
        return store ? storedText(store->value(key, fallback.toString())) : fallback.toString();
    };
    for (const Persisted value : persistedLoadOrder)
        values.at(size_t(value)) = text(settingsKey(value), schema.at(size_t(value)).whenMissing);
    loaded = values;
    addresses_ = {
        text(u"Addresses/Anagram Service"_s, buildconfig::anagramService),
        text(u"Addresses/Entry Server"_s, buildconfig::entryServer),
        text(u"Addresses/Home Page"_s, buildconfig::homePage),
    };
    // A list shipped with the program is named relative to the program's folder.
    wordList_ = QDir(QCoreApplication::applicationDirPath())
                    .absoluteFilePath(text(u"Word Finder/Word List"_s, buildconfig::wordList));

    store.reset();
    saver = new StoreSaver(applicationName());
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
    // Until the value is changed, a write of the text read at start is the load's write-back.
    bool &changed = changedSinceStart.at(size_t(value));
    changed = changed || text != loaded.at(size_t(value));
    if (!saverThread) {
        saverThread = new QThread;
        saver->moveToThread(saverThread);
        // Every connection to the saver is made before its thread starts: Qt's connect puts a
        // connection in place with relaxed stores, which a signal emitted on that thread at the
        // same time may read half made.
        connect(saverThread, &QThread::finished, saver, &QObject::deleteLater);
        connect(saver, &StoreSaver::finished, this, [this](bool allSaved) {
            savingEnd = allSaved ? SavingEnd::Saved : SavingEnd::NotSaved;
            if (endWait)
                endWait->quit();
        });
        connect(saver, &StoreSaver::saveEnded, this, [this] {
            if (endWaitLimit)
                endWaitLimit->start();
        });
        saverThread->start();
    }
    saver->handOver(settingsKey(value), {text, !changed});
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
        // The time is up when one save has run that long: each save's end starts it afresh.
        QTimer stuck;
        stuck.setSingleShot(true);
        stuck.setTimerType(Qt::PreciseTimer); // a coarse one may end the wait 5 % early
        stuck.setInterval(limit);
        connect(&stuck, &QTimer::timeout, &loop, &QEventLoop::quit);
        endWait = &loop;
        endWaitLimit = &stuck;
        stuck.start();
        saver->finish();
        loop.exec();
        endWait = nullptr;
        endWaitLimit = nullptr;
    }
    // The saver has ended its thread's event loop: what is left of the thread is quick.
    if (savingEnd != SavingEnd::StillSaving)
        saverThread->wait();
    return savingEnd;
}
