// SPDX-License-Identifier: MIT
#include "storelock.h"

// The registry takes no lock files: there is never one to clean up.
void removeAbandonedLock(const QString &)
{
}
