/*
 * Represents a point in time as one double, the seconds since the reference date, from which the
 * other forms are derived. The present is read from the shared clock, so dates follow whichever
 * clock is installed. Dates do not change: adding an interval makes a new one.
 */
#include "platform/foundation/Date.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

#include "platform/base/Clock.h"

namespace pf {

std::shared_ptr<Date> Date::date() {
    return std::make_shared<Date>(Clock::currentTime());
}

double Date::timeIntervalSinceNow() const {
    return mSeconds - Clock::currentTime();
}

std::shared_ptr<Date> Date::dateWithTimeIntervalSinceReferenceDate(double seconds) {
    return std::make_shared<Date>(seconds);
}

std::shared_ptr<Date> Date::dateWithTimeIntervalSince1970(double seconds) {
    // 978307200 seconds since 1970 become 0, the reference date.
    return std::make_shared<Date>(seconds - kTimeIntervalSince1970);
}

std::shared_ptr<Date> Date::distantPast() {
    return std::make_shared<Date>(-63114076800.0);
}

std::shared_ptr<Date> Date::distantFuture() {
    return std::make_shared<Date>(63113904000.0);
}

std::shared_ptr<Date> Date::dateByAddingTimeInterval(double seconds) const {
    return std::make_shared<Date>(mSeconds + seconds);
}

ComparisonResult Date::compare(const Date& other) const {
    if (mSeconds < other.mSeconds) return ComparisonResult::Ascending;
    if (mSeconds > other.mSeconds) return ComparisonResult::Descending;
    return ComparisonResult::Same;
}

const char* Date::className() const {
    return "NSDate";
}

bool Date::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* d = dynamic_cast<const Date*>(&other);
    // The comparison is exact, without tolerance, which keeps it in step with hash().
    return d && d->mSeconds == mSeconds;
}

std::size_t Date::hash() const {
    return std::hash<double>()(mSeconds);
}

std::string Date::description() const {
    // Rounding down keeps times before 1970 in the right second: -0.5 becomes -1 and prints as
    // 23:59:59 on 1969-12-31.
    double since1970 = std::floor(timeIntervalSince1970());
    // This must come before the cast, since converting NaN or infinity to an integer is undefined.
    if (!std::isfinite(since1970)) return "(invalid date)";
    std::time_t t = static_cast<std::time_t>(since1970);
    std::tm tm{};
    // gmtime_r fills the local struct instead of a buffer shared by threads, and returns null when
    // the year does not fit.
    if (!gmtime_r(&t, &tm)) return "(invalid date)";
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0, so 101 and 0 print as 2001-01.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d +0000", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

} // namespace pf
