// SPDX-License-Identifier: MIT
#include "anagramfinder.h"

#include <QtConcurrentRun>

AnagramFinder::AnagramFinder(Builder builder, QObject *parent)
    : QObject(parent)
    , build(std::move(builder))
{
    connect(&building, &QFutureWatcherBase::finished, this, [this] {
        index = building.future().takeResult();
        Q_EMIT ready();
    });
}

AnagramFinder::AnagramFinder(const QString &wordList, QObject *parent)
    : AnagramFinder([wordList] { return AnagramIndex::fromFile(wordList); }, parent)
{ }

void AnagramFinder::prepare()
{
    if (started)
        return;
    started = true;
    // The task holds its own copy of the builder, so it may outlive the finder.
    building.setFuture(QtConcurrent::run(build));
}
