// SPDX-License-Identifier: MIT
#ifndef ENTRYCHECK_H
#define ENTRYCHECK_H

#include "common/persisted.h"

#include <QString>

#include <variant>

// The five boxes' texts as the viewer left them: what the check reads when a run starts, and
// what each entry of the run is built from and counted against.
struct EntryDetails {
    QString name;
    QString phone;
    QString eMail;
    QString totalEntries;
    QString entryDelay;
};

// The first problem found in the details: shown in a warning box, with the focus moved to
// the box concerned either before the warning (for an empty box) or after it.
struct EntryProblem {
    QString prompt;
    QString title; // empty for none of its own
    Persisted field;
    bool focusBeforeBox;

    friend bool operator==(const EntryProblem &, const EntryProblem &) = default;
};

// All is well: the run starts with this interval between entries.
struct EntryStart {
    int intervalMs;

    friend bool operator==(const EntryStart &, const EntryStart &) = default;
};

using EntryVerdict = std::variant<EntryStart, EntryProblem>;

// Checks the details in a fixed order and reports only the first problem. The interval is
// the delay in seconds times 1000, rounded to the nearest millisecond, a half to the even one.
EntryVerdict checkEntryDetails(const EntryDetails &details);

#endif // ENTRYCHECK_H
