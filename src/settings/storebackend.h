// SPDX-License-Identifier: MIT
#ifndef STOREBACKEND_H
#define STOREBACKEND_H

#include "storefailure.h"

#include <QMap>
#include <QString>

#include <memory>

class QSettings;

// One save of changes into the store, each made whole or not at all. Used on the saver's
// thread only.
//
// Linux: under QSettings' own lock file (<name>.conf.lock, waited for 5 s at most), the store's
// bytes go through a QSettings on a scratch file of a memory file system, whose output is read
// back by a second QSettings before the bytes are put in place with QSaveFile. A link, or a
// chain of links, to the store is written through. Windows: the registry, through QSettings.
class StoreBackend
{
public:
    // The store as it was read at start.
    explicit StoreBackend(const QSettings &store);
    ~StoreBackend();

    StoreBackend(const StoreBackend &) = delete;
    StoreBackend &operator=(const StoreBackend &) = delete;

    // Sets each key ("Section/Key") to its text, every other key kept. False leaves the store
    // as it was, and failure() tells why.
    bool save(const QMap<QString, QString> &changes);
    // Why the last save that failed did.
    StoreFailure failure() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

#endif // STOREBACKEND_H
