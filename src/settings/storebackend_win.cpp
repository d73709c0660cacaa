// SPDX-License-Identifier: MIT
#include "storebackend.h"

#include <QSettings>

using namespace Qt::StringLiterals;

// Each value is written with RegSetValueExW, seen by every reader at once. sync() (RegFlushKey)
// is never called: Windows writes registry changes to disk by itself within seconds, and the
// flush forces the whole hive out.
struct StoreBackend::State {
    QString applicationName;
    QString key; // the registry key, as QSettings names it
};

StoreBackend::StoreBackend(const QSettings &store)
    : state(std::make_unique<State>(State{store.applicationName(), store.fileName()}))
{
}

StoreBackend::~StoreBackend() = default;

bool StoreBackend::save(const QMap<QString, QString> &changes)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, u"Cluewick"_s, state->applicationName);
    for (auto change = changes.cbegin(); change != changes.cend(); ++change)
        store.setValue(change.key(), change.value());
    return store.status() == QSettings::NoError;
}

// QSettings tells the registry's failures without their cause.
StoreFailure StoreBackend::failure() const
{
    return {StoreFailure::Cause::Other, state->key, {}};
}
