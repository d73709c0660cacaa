// SPDX-License-Identifier: MIT
#ifndef STOREFAILURE_H
#define STOREFAILURE_H

#include <QMetaType>
#include <QString>

#include <chrono>

// How long a save waits for another holder of the store's lock before it gives up.
inline constexpr std::chrono::milliseconds storeLockWait{5000};

// Why a save did not reach the store, and where the store is: what a viewer needs to mend it.
struct StoreFailure {
    enum class Cause {
        DiskFull,    // no space left, or the viewer's quota is used up
        NotWritable, // the store's folder or file cannot be written or made
        LockHeld,    // another copy held the store's lock for all of storeLockWait
        Other,       // see systemText
    };
    Cause cause = Cause::Other;
    QString store;      // the store's file (on Windows its registry key)
    QString systemText; // the system's own words for the error; empty when it gave none
};
Q_DECLARE_METATYPE(StoreFailure)

#endif // STOREFAILURE_H
