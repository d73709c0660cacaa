// SPDX-License-Identifier: MIT
#ifndef STORETEXT_H
#define STORETEXT_H

#include <QString>
#include <QVariant>

class QSettings;
struct StoreChange;

// Every value is read as text. A hand-edited value with unquoted commas reads as a list, whose
// text would be empty: its items joined instead. The blanks around each comma are gone by then
// (QSettings drops them), so a comma and a blank stand between the items, as in prose.
QString storedText(const QVariant &value);

// The text as QSettings' form can hold it, which is what a later read gives: a lone surrogate
// (which it would write as nothing or U+FFFD) as U+FFFD, and without the U+FEFF it begins with
// (QSettings writes it, and reads it back as a byte-order mark, one at a time). Every other text
// is held as it is.
QString heldText(const QString &text);

// Whether the change is the load's write-back of a key that the store, as read now, holds with
// another text: a newer save of another copy, which the write-back must not undo.
bool undoesNewerSave(const QSettings &store, const QString &key, const StoreChange &change);

#endif // STORETEXT_H
