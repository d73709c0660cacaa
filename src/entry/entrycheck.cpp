// SPDX-License-Identifier: MIT
#include "entrycheck.h"

#include "entry/leadingnumber.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The longest entry delay in seconds whose interval in milliseconds still fits the timer's int.
constexpr int longestEntryDelay = 2147483;

EntryProblem emptyFieldProblem(const EntryDetails &details)
{
    // The last empty box tested wins, so the name's message comes first, the e-mail's last.
    EntryProblem problem{{}, u"Incomplete field(s).."_s, Persisted::EMail, true};
    if (details.eMail.isEmpty()) {
        problem.prompt = u"You need to enter your email address!"_s;
        problem.field = Persisted::EMail;
    }
    if (details.phone.isEmpty()) {
        problem.prompt = u"You need to enter your phone number!"_s;
        problem.field = Persisted::Phone;
    }
    if (details.name.isEmpty()) {
        problem.prompt = u"You need to enter your full name!"_s;
        problem.field = Persisted::Name;
    }
    return problem;
}

EntryProblem problemAfterBox(const char16_t *prompt, const char16_t *title, Persisted field)
{
    return {QString::fromUtf16(prompt), QString::fromUtf16(title), field, false};
}

// A run setting below 1 or above its bound; infinity is above it, and the reading never
// gives NaN.
std::optional<EntryProblem> outOfRange(double value, QStringView setting, int highest, Persisted field)
{
    if (value < 1)
        return EntryProblem{u"The " + setting + u" value cannot be lower than 1.", {}, field, false};
    if (value > highest || !std::isfinite(value))
        return EntryProblem{
            u"The " + setting + u" value cannot be higher than " + QString::number(highest) + u'.', {}, field, false};
    return std::nullopt;
}

} // namespace

EntryVerdict checkEntryDetails(const EntryDetails &details)
{
    if (EntryProblem problem = emptyFieldProblem(details); !problem.prompt.isEmpty())
        return problem;
    if (!details.name.contains(u' '))
        return problemAfterBox(u"You need to enter your FULL name!", u"Incomplete name..", Persisted::Name);
    if (!details.phone.contains(u' '))
        return problemAfterBox(u"You need to enter an area code with your phone number!", u"No phone area code..",
                               Persisted::Phone);
    if (!details.eMail.contains(u'@'))
        return problemAfterBox(u"You need to enter a VALID email address!", u"Invalid email address..",
                               Persisted::EMail);

    const double delay = readLeadingNumber(details.entryDelay);
    if (auto problem = outOfRange(delay, u"Entry Delay (in seconds)", longestEntryDelay, Persisted::EntryDelay))
        return *problem;
    const double total = readLeadingNumber(details.totalEntries);
    if (auto problem = outOfRange(total, u"Total Entries", std::numeric_limits<int>::max(), Persisted::TotalEntries))
        return *problem;

    // The default rounding mode takes a half to the even neighbour; the bound above keeps
    // the product within an int.
    return EntryStart{int(std::nearbyint(delay * 1000))};
}
