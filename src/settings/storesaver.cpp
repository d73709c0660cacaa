// SPDX-License-Identifier: MIT
#include "storesaver.h"

#include <QThread>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// A failed save is tried again this long after, when no change comes first.
constexpr auto retryAfter = 3s;

} // namespace

StoreSaver::StoreSaver(const QString &applicationName)
    : backend(applicationName)
    , retry(new QTimer(this))
{
    retry->setSingleShot(true);
    retry->setInterval(retryAfter);
    connect(retry, &QTimer::timeout, this, &StoreSaver::saveHandedOver);
}

void StoreSaver::handOver(const QString &key, const StoreChange &change)
{
    const QMutexLocker lock(&mutex);
    handedOver.insert(key, change);
    wakeUp();
}

void StoreSaver::finish()
{
    const QMutexLocker lock(&mutex);
    finishing = true;
    wakeUp();
}

void StoreSaver::wakeUp()
{
    if (std::exchange(woken, true))
        return;
    QMetaObject::invokeMethod(this, &StoreSaver::saveHandedOver, Qt::QueuedConnection);
}

// The signals are emitted with the mutex free: a slot may hand a change over.
void StoreSaver::saveHandedOver()
{
    QMutexLocker lock(&mutex);
    woken = false;
    pending.insert(handedOver);
    handedOver.clear();
    if (pending.isEmpty()) {
        const bool ending = finishing;
        lock.unlock();
        if (ending)
            end(true);
        return;
    }
    lock.unlock();
    retry->stop();
    const std::optional<StoreFailure> failure = backend.save(pending);
    const bool saved = !failure;
    Q_EMIT saveEnded();
    if (saved)
        failureTold = false;
    lock.relock();
    if (saved)
        pending.clear();
    // Handed over during the save: after a failure they share it, else they are the next burst.
    pending.insert(handedOver);
    handedOver.clear();
    if (saved && !pending.isEmpty()) {
        wakeUp();
        return;
    }
    const bool ending = finishing;
    lock.unlock();
    if (ending) {
        end(saved);
        return;
    }
    if (saved)
        return;
    retry->start();
    if (!std::exchange(failureTold, true))
        Q_EMIT saveFailed(*failure);
}

void StoreSaver::end(bool allSaved)
{
    retry->stop();
    Q_EMIT finished(allSaved);
    thread()->quit();
}
