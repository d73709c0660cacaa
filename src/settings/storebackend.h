// SPDX-License-Identifier: MIT
#ifndef STOREBACKEND_H
#define STOREBACKEND_H

#include "storefailure.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

// One key's change in a save.
struct StoreChange {
    QString text;
    // The load's write-back of the text read at start: set only where the store, read under the
    // lock at this save, does not hold the key or still holds this text, so that it never undoes
    // a newer save of another copy.
    bool writeBack = false;
};

// One save of changes into the store, each made whole or not at all. Used on the saver's
// thread only, apart from readable().
//
// Linux: under QSettings' own lock file (<name>.conf.lock, waited for 5 s at most), the store's
// bytes go through a QSettings on a scratch file, whose output is read back by a second
// QSettings before the bytes are put in place with QSaveFile. Links to the store are followed as
// the system follows them, and only a regular file (or none) is replaced. Windows: the registry,
// through QSettings.
class StoreBackend
{
public:
    // The store of the program under that application name.
    explicit StoreBackend(const QString &applicationName);
    ~StoreBackend();

    StoreBackend(const StoreBackend &) = delete;
    StoreBackend &operator=(const StoreBackend &) = delete;

    // Whether QSettings may read the store: false where it is there but, after its links, is no
    // regular file (a FIFO would hold the read up for ever, a device is no store).
    static bool readable(const QString &applicationName);

    // Sets each key ("Section/Key") to its text, every other key kept as QSettings keeps it.
    // A failure leaves the store as it was.
    std::optional<StoreFailure> save(const QMap<QString, StoreChange> &changes);

private:
    struct State;
    std::unique_ptr<State> state;
};

#endif // STOREBACKEND_H
