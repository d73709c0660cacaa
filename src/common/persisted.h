// SPDX-License-Identifier: MIT
#ifndef PERSISTED_H
#define PERSISTED_H

#include <QStringView>

// The five boxes of the viewer's details and the run settings: the window's boxes, the fields
// the entry check names, and the values the settings store keeps, each under one name.
enum class Persisted { Name, Phone, EMail, TotalEntries, EntryDelay };

// The run settings' texts on a first start: the window's form starts with them, and the store
// gives them for a key it does not hold, so that a first start writes neither.
inline constexpr QStringView firstTotalEntries = u"15";
inline constexpr QStringView firstEntryDelay = u"5";

#endif // PERSISTED_H
