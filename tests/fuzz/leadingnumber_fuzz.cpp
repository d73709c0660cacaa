// SPDX-License-Identifier: MIT
// The leading-number reading against a second reading written straight from its rules.
#include "fuzzsupport.h"

#include "entry/leadingnumber.h"

#include <bit>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QString> texts = fuzzTexts(data, size, 1);
    const double read = readLeadingNumber(texts[0]);
    FUZZ_REQUIRE(!std::isnan(read), texts);
    // Bit for bit: the sign of a zero counts.
    FUZZ_REQUIRE(std::bit_cast<std::uint64_t>(read) == std::bit_cast<std::uint64_t>(referenceLeadingNumber(texts[0])),
                 texts);
    return 0;
}
