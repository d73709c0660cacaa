// SPDX-License-Identifier: MIT
#include "leadingnumber.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace {

bool isSkipped(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Far beyond any exponent a double can reach, and far from overflowing when digit counts are
// added to it.
constexpr std::int64_t exponentCap = std::int64_t(1) << 40;

// The characters of a text with the skipped ones left out, read one at a time.
class Reader
{
public:
    explicit Reader(QStringView text)
        : text(text)
    { }

    char16_t peek()
    {
        while (position < text.size() && isSkipped(text[position].unicode()))
            ++position;
        return position < text.size() ? text[position].unicode() : u'\0';
    }
    void next() { ++position; }

    // Reads an optional sign; true for a minus.
    bool readNegativeSign()
    {
        const char16_t c = peek();
        if (c != u'+' && c != u'-')
            return false;
        next();
        return c == u'-';
    }

private:
    QStringView text;
    qsizetype position = 0;
};

} // namespace

double readLeadingNumber(QStringView text)
{
    Reader reader(text);

    const bool negative = reader.readNegativeSign();

    // The digits from the first non-zero one on, and the power of ten of the place just
    // before that first one, so that the value is 0.digits x 10^scale.
    std::string significant;
    std::int64_t scale = 0;
    bool anyDigit = false;
    bool afterPoint = false;
    for (char16_t c = reader.peek();; c = reader.peek()) {
        if (isDigit(c)) {
            anyDigit = true;
            if (!significant.empty() || c != u'0')
                significant += char(c);
            if (!afterPoint && !significant.empty())
                ++scale;
            else if (afterPoint && significant.empty())
                --scale;
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
        } else {
            break;
        }
        reader.next();
    }
    if (!anyDigit)
        return 0.0;
    const double zero = negative ? -0.0 : 0.0;
    if (significant.empty())
        return zero;

    // An exponent without digits ("1e", "1e+") is no part of the number and changes nothing.
    if (reader.peek() == u'E' || reader.peek() == u'e') {
        reader.next();
        const bool exponentNegative = reader.readNegativeSign();
        std::int64_t exponent = 0;
        for (char16_t c = reader.peek(); isDigit(c); c = reader.peek()) {
            exponent = std::min(exponent * 10 + (c - u'0'), exponentCap);
            reader.next();
        }
        scale += exponentNegative ? -exponent : exponent;
    }

    const double infinity = negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    // 0.d x 10^scale with d not 0 lies between 10^(scale-1) and 10^scale: a double holds
    // it only for scale from about -323 to 309.
    if (scale > 400)
        return infinity;
    if (scale < -400)
        return zero;

    const std::string normalised = "0." + significant + 'e' + std::to_string(scale);
    double magnitude = 0.0;
    const auto result = std::from_chars(normalised.data(), normalised.data() + normalised.size(), magnitude);
    // Out of range leaves the value unread; which end of the range it left by is told by
    // the scale.
    if (result.ec == std::errc::result_out_of_range)
        return scale > 0 ? infinity : zero;
    return negative ? -magnitude : magnitude;
}
