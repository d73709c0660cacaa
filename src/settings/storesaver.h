// SPDX-License-Identifier: MIT
#ifndef STORESAVER_H
#define STORESAVER_H

#include "storebackend.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class QTimer;

// Saves the changes handed over to it, on the thread it lives on. Changes handed over while a
// save is under way make the next burst, saved at once after it; a newer text of a key replaces
// the older one. A save that fails leaves its changes pending, tried again with the next change
// or a few seconds later; a failure is told once, and again once a save has gone in since.
class StoreSaver : public QObject
{
    Q_OBJECT

public:
    explicit StoreSaver(const QString &applicationName);

    // Any thread; returns at once.
    void handOver(const QString &key, const StoreChange &change);
    // Any thread, after the last change: what was handed over is saved (or its save fails), then
    // finished() is told and the thread's event loop ends. A save under way joins the end:
    // changes handed over while it waited for the lock share its outcome.
    void finish();

Q_SIGNALS:
    // A failed save, the first since the saver began or since a save went in; never once
    // finishing.
    void saveFailed(const StoreFailure &failure);
    // Each save's end, gone in or not: the saver is making progress.
    void saveEnded();
    void finished(bool allSaved);

private:
    void wakeUp(); // with the mutex held
    void saveHandedOver();
    void end(bool allSaved);

    StoreBackend backend;
    QTimer *retry;

    QMutex mutex; // guards the three below, never held over a save
    QMap<QString, StoreChange> handedOver;
    bool woken = false;
    bool finishing = false;

    QMap<QString, StoreChange> pending; // the saver's thread only
    bool failureTold = false;
};

#endif // STORESAVER_H
