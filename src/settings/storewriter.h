// SPDX-License-Identifier: MIT
#ifndef STOREWRITER_H
#define STOREWRITER_H

#include <QString>

#include <functional>
#include <memory>

// Writes one value of the settings store, complete before write() returns: a reader right
// after sees it. What a write must wait for the disk for happens on a thread of the writer's
// own, never on the caller's.
//
// Linux: the store is an INI file, written whole under an exclusive lock on its folder and
// put in place by rename, so that a kill at any moment leaves the old or the new file. A
// thread syncs the file and its folder once a burst of writes has paused, at most 1 s after
// the first write not yet synced.
// Windows: the registry, written at once; Windows puts its changes on disk by itself.
class StoreWriter
{
public:
    // syncFailed is called on the writer's thread when a write already made could not be put
    // on disk; never after the writer is destroyed.
    explicit StoreWriter(std::function<void()> syncFailed);
    // Waits at most 0.5 s for a sync under way or due; writes nothing.
    ~StoreWriter();

    StoreWriter(const StoreWriter &) = delete;
    StoreWriter &operator=(const StoreWriter &) = delete;

    // Sets key (its section before the first '/') of the application's store to text, leaving
    // every other key as it was. False when the store could not be written.
    bool write(const QString &applicationName, const QString &key, const QString &text);

private:
    struct Syncer;
    std::shared_ptr<Syncer> syncer;
};

#endif // STOREWRITER_H
