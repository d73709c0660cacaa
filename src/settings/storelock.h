// SPDX-License-Identifier: MIT
#ifndef STORELOCK_H
#define STORELOCK_H

#include <QString>

// Removes the lock file of the settings store at storeFile if a save that was killed left it
// behind, so that the next save is not held up. Never removes the lock of a save under way.
void removeAbandonedLock(const QString &storeFile);

#endif // STORELOCK_H
