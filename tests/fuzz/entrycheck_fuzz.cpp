// SPDX-License-Identifier: MIT
// The checks of the five details (name, phone, e-mail, total, delay: five texts). Exactly one
// verdict: a start exactly when every detail passes, read independently here, and then with
// the delay's interval, within the timer's range.
#include "fuzzsupport.h"

#include "entry/entrycheck.h"

#include <cmath>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QString> texts = fuzzTexts(data, size, 5);
    const EntryVerdict verdict = checkEntryDetails({texts[0], texts[1], texts[2], texts[3], texts[4]});
    FUZZ_REQUIRE(!verdict.valueless_by_exception(), texts);

    const double delay = referenceLeadingNumber(texts[4]);
    const double total = referenceLeadingNumber(texts[3]);
    const bool detailsPass = texts[0].contains(u' ') && texts[1].contains(u' ') && texts[2].contains(u'@') && delay >= 1
        && delay <= 2147483 && total >= 1 && total <= std::numeric_limits<int>::max();
    const auto *start = std::get_if<EntryStart>(&verdict);
    FUZZ_REQUIRE(bool(start) == detailsPass, texts);
    if (start) {
        FUZZ_REQUIRE(start->intervalMs >= 1000 && start->intervalMs <= 2147483000, texts);
        FUZZ_REQUIRE(start->intervalMs == std::nearbyint(delay * 1000), texts);
    } else {
        FUZZ_REQUIRE(!std::get<EntryProblem>(verdict).prompt.isEmpty(), texts);
    }
    return 0;
}
