// SPDX-License-Identifier: MIT
#include "storebackend.h"
#include "storetext.h"

#include <QSettings>

using namespace Qt::StringLiterals;

// Each value is written with RegSetValueExW, seen by every reader at once. sync() (RegFlushKey)
// is never called: Windows writes registry changes to disk by itself within seconds, and the
// flush forces the whole hive out.
struct StoreBackend::State {
    QString applicationName;
};

StoreBackend::StoreBackend(const QString &applicationName)
    : state(std::make_unique<State>(State{applicationName}))
{ }

StoreBackend::~StoreBackend() = default;

bool StoreBackend::readable(const QString &)
{
    return true;
}

std::optional<StoreFailure> StoreBackend::save(const QMap<QString, StoreChange> &changes)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, u"Cluewick"_s, state->applicationName);
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        if (undoesNewerSave(store, change.key(), *change))
            continue;
        store.setValue(change.key(), change->text);
    }
    // QSettings tells the registry's failures without their cause.
    if (store.status() != QSettings::NoError)
        return StoreFailure{StoreFailure::Cause::Other, store.fileName(), {}};
    return {};
}
