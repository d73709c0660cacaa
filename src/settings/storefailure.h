// SPDX-License-Identifier: MIT
#ifndef STOREFAILURE_H
#define STOREFAILURE_H

#include <QMetaType>
#include <QString>

// Why a save did not go in, and where: what the viewer may be told.
struct StoreFailure {
    enum class Cause {
        LockNotTaken,    // another holder kept the store's lock past the wait
        NotARegularFile, // the store, after its links, is a device, a FIFO, a socket or a folder
        NotReadable,     // the store or the way to it could not be read
        NoScratchSpace,  // no scratch place could be made or written
        NotWritten,      // the new store could not be written or put in place
    };
    Cause cause = Cause::NotWritten;
    QString file; // the store's file, after its links where they could be followed
};

Q_DECLARE_METATYPE(StoreFailure)

#endif // STOREFAILURE_H
