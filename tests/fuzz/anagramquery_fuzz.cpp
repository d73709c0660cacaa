// SPDX-License-Identifier: MIT
// The anagram solver's address for any letters and home page (two texts): its keys, the bytes
// of the letters, the counts, and the values a server decodes from it.
#include "fuzzsupport.h"

#include "common/buildconfig.h"
#include "wordfinder/anagramquery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QString> texts = fuzzTexts(data, size, 2);
    const QString service = buildconfig::anagramService.toString();
    const std::optional<QByteArray> address = asciiBytes(anagramQueryAddress(texts[0], service, texts[1]));
    FUZZ_REQUIRE(address, texts);

    QByteArray beforeQuery;
    const QList<QueryPair> pairs = queryPairs(*address, &beforeQuery);
    FUZZ_REQUIRE(beforeQuery == "http://" + service.toLatin1() + "/anagram/anagram.cgi", texts);
    FUZZ_REQUIRE(hasKeysInOrder(
                     pairs, {"anagram", "include", "exclude", "d", "n", "m", "source", "a", "l", "language", "where"}),
                 texts);
    FUZZ_REQUIRE(onlyKeptOrEscaped(pairs[0].value, "-._~") && onlyKeptOrEscaped(pairs[10].value, "-._~"), texts);

    const std::u32string letters = expectedCodePoints(texts[0]);
    const QByteArray count = QByteArray::number(qsizetype(letters.size()));
    FUZZ_REQUIRE(pairs[4].value == count && pairs[5].value == count, texts);
    FUZZ_REQUIRE(decodeQueryValue(pairs[0].value, false) == letters, texts);
    FUZZ_REQUIRE(decodeQueryValue(pairs[10].value, false) == expectedCodePoints(texts[1]), texts);
    FUZZ_REQUIRE(pairs[1].value.isEmpty() && pairs[2].value.isEmpty() && pairs[3].value == "1"
                     && pairs[6].value == "adv" && pairs[7].value == "n" && pairs[8].value == "n"
                     && pairs[9].value == "english",
                 texts);
    return 0;
}
