// SPDX-License-Identifier: MIT
#include "storewriter.h"

#include <QSettings>

using namespace Qt::StringLiterals;

// Each value is written with RegSetValueExW, seen by every reader at once. RegFlushKey is left
// out: Windows writes registry changes to disk by itself within seconds, and the flush, which
// forces the whole hive out, is what made a keystroke wait for the disk. So there is no syncer.

StoreWriter::StoreWriter(std::function<void()>)
{
}

StoreWriter::~StoreWriter() = default;

bool StoreWriter::write(const QString &applicationName, const QString &key, const QString &text)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, u"Cluewick"_s, applicationName);
    store.setValue(key, text);
    return store.status() == QSettings::NoError;
}
