// The platform's regular-expression search of strings (rangeOfString with kRegularExpressionSearch), on ICU.
#include "platform/foundation/RegexTimeLimit.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"

#include <atomic>
#include <climits>
#include <memory>

#include <unicode/uregex.h>

namespace pf {

namespace {

// Atomic so that any thread may read or change it. Relaxed order is enough, as no other data
// depends on the value.
std::atomic<std::int32_t> gTimeLimit{kDefaultRegexTimeLimit};

// Lets a unique_ptr close the expression on every early return.
struct RegexCloser {
    void operator()(URegularExpression* regex) const { uregex_close(regex); }
};

} // namespace

std::int32_t regexTimeLimit() {
    return gTimeLimit.load(std::memory_order_relaxed);
}

void setRegexTimeLimit(std::int32_t steps) {
    gTimeLimit.store(steps > 0 ? steps : kDefaultRegexTimeLimit, std::memory_order_relaxed);
}

Range String::rangeOfString(std::string_view other, unsigned options) const {
    if (!(options & kRegularExpressionSearch)) return rangeOfString(other);
    const Range none{kNotFound, 0};
    if (mText.empty() || other.empty()) return none; // as every search of the platform
    const std::u16string pattern = utf8ToUtf16(other);
    const std::u16string text = utf16();
    // ICU takes lengths as int32_t, so longer texts are turned away before the casts.
    if (pattern.size() >= INT_MAX || text.size() >= INT_MAX) return none;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<URegularExpression, RegexCloser> regex(uregex_open(
        reinterpret_cast<const UChar*>(pattern.data()), static_cast<int32_t>(pattern.size()), 0, nullptr, &status));
    if (U_FAILURE(status)) return none;
    uregex_setTimeLimit(regex.get(), regexTimeLimit(), &status);
    // ICU keeps a pointer to the text rather than a copy. text is declared before regex and so
    // outlives it. A failed status makes the ICU calls after it do nothing, so one check after the
    // search covers these steps too.
    uregex_setText(regex.get(), reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                   &status);
    if (!uregex_find(regex.get(), 0, &status) || U_FAILURE(status)) return none;
    const int32_t start = uregex_start(regex.get(), 0, &status);
    const int32_t end = uregex_end(regex.get(), 0, &status);
    if (U_FAILURE(status)) return none;
    // ICU's offsets are UTF-16 units already: "b+" in "abbc" gives start 1, end 3 and {1, 2}.
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
}

} // namespace pf
