// SPDX-License-Identifier: MIT
// The competition entry address for any name, phone and e-mail (three texts): its keys, its
// bytes, and the values a server decodes from it.
#include "fuzzsupport.h"

#include "common/buildconfig.h"
#include "entry/entryaddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QString> texts = fuzzTexts(data, size, 3);
    const QString server = buildconfig::entryServer.toString();
    const std::optional<QByteArray> address = asciiBytes(entryAddress(server, texts[0], texts[1], texts[2]));
    FUZZ_REQUIRE(address, texts);

    QByteArray beforeQuery;
    const QList<QueryPair> pairs = queryPairs(*address, &beforeQuery);
    FUZZ_REQUIRE(beforeQuery == "http://" + server.toLatin1() + '/', texts);
    FUZZ_REQUIRE(onlyKeptOrEscaped(QByteArrayView(*address).sliced(beforeQuery.size() + 1), "*-._", "+&="), texts);
    FUZZ_REQUIRE(hasKeysInOrder(pairs, {"quizno", "fullname", "daytel", "email", "optInC5", "optIn3rdParty"}), texts);
    FUZZ_REQUIRE(pairs[0].value.isEmpty() && pairs[4].value == "0" && pairs[5].value == "0", texts);
    for (qsizetype i = 0; i < 3; ++i)
        FUZZ_REQUIRE(decodeQueryValue(pairs[i + 1].value, true) == expectedCodePoints(texts[i]), texts);
    return 0;
}
