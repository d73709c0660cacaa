// SPDX-License-Identifier: MIT
#include "anagramindex.h"

#include <QCollator>
#include <QFile>

#include <algorithm>
#include <string_view>

namespace {

QString nfc(QStringView text)
{
    return text.toString().normalized(QString::NormalizationForm_C);
}

// Code points (QString::toUcs4), not UTF-16 units: a letter beyond the BMP is one letter, and
// its two halves are neither letters nor sortable apart. A lone surrogate reads as U+FFFD, which
// is no letter.
QString sortedLetters(QList<uint> letters)
{
    letters.removeIf([](uint codePoint) { return !QChar::isLetter(char32_t(codePoint)); });
    std::sort(letters.begin(), letters.end());
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(letters.constData()), letters.size());
}

// The order of the index. Any order serves a binary search: this one, on UTF-16 units with
// lengths compared first, is inlined and settles most comparisons within a few units, which
// sorts the keys of a whole list several times faster than QString's operator<.
bool keyLess(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return std::u16string_view(a.utf16(), size_t(a.size())) < std::u16string_view(b.utf16(), size_t(b.size()));
}

bool lowerCaseLetters(const QList<uint> &word)
{
    return !word.isEmpty() && std::all_of(word.cbegin(), word.cend(), [](uint codePoint) {
        const auto c = char32_t(codePoint);
        return QChar::isLetter(c) && !QChar::isUpper(c) && !QChar::isTitleCase(c);
    });
}

} // namespace

QString anagramKey(QStringView text)
{
    return sortedLetters(nfc(text).toCaseFolded().toUcs4());
}

AnagramIndex AnagramIndex::fromEntries(const QList<QStringView> &entries)
{
    struct Filed {
        QString key;
        QString word;
    };
    std::vector<Filed> filed;
    filed.reserve(size_t(entries.size()));
    qsizetype length = 0;
    for (const QStringView entry : entries) {
        // Normalised once: the word as shown, and the source of its key.
        QString word = nfc(entry);
        if (!lowerCaseLetters(word.toUcs4()))
            continue;
        Filed item{sortedLetters(word.toCaseFolded().toUcs4()), std::move(word)};
        length += item.key.size() + item.word.size();
        filed.push_back(std::move(item));
    }
    std::sort(filed.begin(), filed.end(), [](const Filed &a, const Filed &b) {
        return keyLess(a.key, b.key) || (a.key == b.key && a.word < b.word);
    });
    // A word listed twice is offered once.
    filed.erase(
        std::unique(filed.begin(), filed.end(), [](const Filed &a, const Filed &b) { return a.word == b.word; }),
        filed.end());

    // Only the words filed under one key need the slower alphabetical comparison.
    const QCollator alphabetical;
    for (auto first = filed.begin(); first != filed.end();) {
        const auto last = std::find_if(first, filed.end(), [&](const Filed &item) { return item.key != first->key; });
        std::sort(first, last,
                  [&](const Filed &a, const Filed &b) { return alphabetical.compare(a.word, b.word) < 0; });
        first = last;
    }

    AnagramIndex index;
    index.buffer.reserve(length);
    index.entries.reserve(filed.size());
    for (const Filed &item : filed) {
        // Anagrams share their key's copy.
        qsizetype keyAt = index.entries.empty() ? -1 : index.entries.back().keyAt;
        if (keyAt < 0 || index.key(index.entries.back()) != item.key) {
            keyAt = index.buffer.size();
            index.buffer += item.key;
        }
        const qsizetype wordAt = index.buffer.size();
        index.buffer += item.word;
        index.entries.push_back({keyAt, item.key.size(), wordAt, item.word.size()});
    }
    return index;
}

AnagramIndex AnagramIndex::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Bytes that are not UTF-8 read as U+FFFD, which no listed word holds.
    const QString text = QString::fromUtf8(file.readAll());
    QList<QStringView> entries = QStringView(text).split(u'\n', Qt::SkipEmptyParts);
    for (QStringView &entry : entries)
        entry = entry.trimmed();
    return fromEntries(entries);
}

QStringList AnagramIndex::lookup(QStringView letters) const
{
    const QString wanted = anagramKey(letters);
    if (wanted.isEmpty())
        return {};
    const auto first =
        std::lower_bound(entries.cbegin(), entries.cend(), wanted,
                         [this](const Entry &entry, const QString &k) { return keyLess(key(entry), k); });
    const auto last = std::upper_bound(first, entries.cend(), wanted,
                                       [this](const QString &k, const Entry &entry) { return keyLess(k, key(entry)); });
    QStringList words;
    words.reserve(last - first);
    for (auto entry = first; entry != last; ++entry)
        words.append(buffer.mid(entry->wordAt, entry->wordLength));
    return words;
}
