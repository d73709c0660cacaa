// SPDX-License-Identifier: MIT
#include "storetext.h"
#include "storebackend.h"

#include <QSettings>
#include <QStringList>

using namespace Qt::StringLiterals;

// Turns setting values into comparable text: storedText flattens what a read returns, and
// undoesNewerSave sets it against a write-back's text.
QString storedText(const QVariant &value)
{
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u", ") : value.toString();
}

QString heldText(const QString &text)
{
    QString held;
    held.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The pair is copied whole; ++i skips its low half, which the next turn would take for a
        // lone surrogate.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            held.append(c);
            held.append(text.at(++i));
        } else if (c.isSurrogate()) {
            held.append(QChar::ReplacementCharacter);
        } else {
            held.append(c);
        }
    }
    qsizetype marks = 0;
    // Two leading marks give marks = 2 and both go; one further in stays.
    while (marks < held.size() && held.at(marks) == QChar::ByteOrderMark)
        ++marks;
    held.remove(0, marks);
    return held;
}

bool undoesNewerSave(const QSettings &store, const QString &key, const StoreChange &change)
{
    // A key missing from the store has no newer text to lose.
    return change.writeBack && store.contains(key) && storedText(store.value(key)) != change.text;
}
