// SPDX-License-Identifier: MIT
#ifndef ANAGRAMFINDER_H
#define ANAGRAMFINDER_H

#include "anagramindex.h"

#include <QFutureWatcher>
#include <QObject>

#include <functional>

// Answers anagram lookups from an index that is built once, on a worker thread, when first
// asked for: the keystroke that asks never waits for the word list.
class AnagramFinder : public QObject
{
    Q_OBJECT

public:
    // Builds the index; runs on the worker thread.
    using Builder = std::function<AnagramIndex()>;

    explicit AnagramFinder(Builder builder, QObject *parent = nullptr);
    // Finds in the word list at the path, read as AnagramIndex::fromFile reads it.
    explicit AnagramFinder(const QString &wordList, QObject *parent = nullptr);

    // Starts building the index; later calls do nothing.
    void prepare();

    // The words made of exactly the typed letters; none until the index is ready.
    QStringList lookup(QStringView letters) const { return index.lookup(letters); }

Q_SIGNALS:
    void ready();

private:
    Builder build;
    QFutureWatcher<AnagramIndex> building;
    AnagramIndex index;
    bool started = false;
};

#endif // ANAGRAMFINDER_H
