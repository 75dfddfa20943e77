#include "sdk/analytics/zta/ZTA4QCTime.h"

#include <cmath>

#include "platform/base/Clock.h"
#include "platform/foundation/TimeZone.h"

namespace zta {
namespace {

std::int64_t localSeconds(std::int64_t t) {
    const double reference = static_cast<double>(t) - pf::kTimeIntervalBetween1970AndReferenceDate;
    return t + pf::TimeZone::defaultTimeZone()->secondsFromGMT(reference);
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of January 1st of the civil year that holds the given day.
std::int64_t firstDayOfYear(std::int64_t days) {
    // Civil date from days (proleptic Gregorian), then the days of its January 1st.
    const std::int64_t z = days + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t year = yoe + era * 400 + (mp >= 10 ? 1 : 0);
    // Days from civil for (year, 1, 1).
    year -= 1;
    const std::int64_t era2 = floorDiv(year, 400);
    const std::int64_t yoe2 = year - era2 * 400;
    const std::int64_t doy2 = (153 * 10 + 2) / 5; // March-based day of January 1st
    const std::int64_t doe2 = yoe2 * 365 + yoe2 / 4 - yoe2 / 100 + doy2;
    return era2 * 146097 + doe2 - 719468;
}

} // namespace

std::int64_t nowSeconds() {
    return static_cast<std::int64_t>(
        std::floor(pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate));
}

std::int64_t nextLocalMidnight(std::int64_t t) {
    const std::int64_t local = localSeconds(t);
    return t + 86400 - (local - floorDiv(local, 86400) * 86400);
}

int localDayOfYear(std::int64_t t) {
    const std::int64_t days = floorDiv(localSeconds(t), 86400);
    return static_cast<int>(days - firstDayOfYear(days));
}

} // namespace zta
