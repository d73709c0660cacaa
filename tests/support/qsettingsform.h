// SPDX-License-Identifier: MIT
#ifndef QSETTINGSFORM_H
#define QSETTINGSFORM_H

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <map>

// QSettings itself, as the judge of the store's file form: what it reads from bytes and what it
// writes for a value. Each call uses a file of its own, so that QSettings' per-process cache of
// files never answers for another call's bytes. The files go to /dev/shm where there is one:
// QSettings syncs every file it writes.

// Every key QSettings reads from the bytes, with its value.
std::map<QString, QVariant> readThroughQSettings(const QByteArray &bytes);

// The bytes QSettings writes for one key set to text in an empty store.
QByteArray writtenByQSettings(const QString &key, const QString &text);

#endif // QSETTINGSFORM_H
