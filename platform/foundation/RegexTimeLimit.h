#pragma once

#include <cstdint>

namespace pf {

// Every ICU regular-expression match of the app runs under a time limit, so a pattern that backtracks without
// bound cannot hold the calling thread. The limit counts ICU's match steps (about 0.15 ms each on a current
// machine, so the default is some 0.75 s of matching for one search), far above what real patterns on real texts
// need. Past it the match fails with ICU's U_REGEX_TIME_OUT.
inline constexpr std::int32_t kDefaultRegexTimeLimit = 5000;

// The limit in force (safe from any thread).
std::int32_t regexTimeLimit();
// Tests lower it to reach the limit quickly; 0 or less restores the default.
void setRegexTimeLimit(std::int32_t steps);

} // namespace pf
