// SPDX-License-Identifier: MIT
#ifndef ANAGRAMINDEX_H
#define ANAGRAMINDEX_H

#include <QString>
#include <QStringList>

#include <vector>

// The letters of a text as the anagram index files them: normalised to NFC, case-folded, only
// letters kept (blanks, digits, punctuation and marks dropped), in code point order. Texts with
// the same key are anagrams of each other; an accented letter is a letter of its own.
QString anagramKey(QStringView text);

// Every word of a word list that is a word to offer (letters only, none of them upper or title
// case: proper nouns and entries like "claret's" are left out), filed under its key, for
// exact-anagram lookups. Keys and words share one buffer: the British English list fits in a
// few megabytes.
class AnagramIndex
{
public:
    AnagramIndex() = default;

    // The index of a UTF-8 word list, one entry a line. A list that cannot be read gives an
    // empty index: no candidates, and nothing to report.
    static AnagramIndex fromFile(const QString &path);

    // The words made of exactly the letters of the text, each as often as it occurs there,
    // sorted alphabetically.
    QStringList lookup(QStringView letters) const;

    qsizetype size() const { return qsizetype(entries.size()); }

private:
    struct Entry {
        qsizetype keyAt;
        qsizetype keyLength;
        qsizetype wordAt;
        qsizetype wordLength;
    };

    static AnagramIndex fromEntries(const QList<QStringView> &entries);
    QStringView key(const Entry &entry) const { return QStringView(buffer).mid(entry.keyAt, entry.keyLength); }

    QString buffer;
    std::vector<Entry> entries; // by key (shortest first), then alphabetically
};

#endif // ANAGRAMINDEX_H
