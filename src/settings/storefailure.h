// SPDX-License-Identifier: MIT
#ifndef STOREFAILURE_H
#define STOREFAILURE_H

#include <QMetaType>
#include <QString>

#include <chrono>

// How long a save waits for another holder of the store's lock before it gives up.
inline constexpr std::chrono::milliseconds storeLockWait{5000};

// Why a save did not go in, and where: what the viewer needs to mend it.
struct StoreFailure {
    enum class Cause {
        LockNotTaken, // another holder kept the store's lock for all of storeLockWait
        DiskFull,     // no space left, or the viewer's quota is used up
        NotWritable,  // the store's folder or file cannot be written or made, or the store is no
                      // regular file (a device, a FIFO, a socket or a folder), which is never replaced
        Other,        // see systemText
    };
    Cause cause = Cause::Other;
    QString file;       // the store's file, after its links where they could be followed
    QString systemText; // the system's own words for the error; empty when it gave none
};

Q_DECLARE_METATYPE(StoreFailure)

#endif // STOREFAILURE_H
