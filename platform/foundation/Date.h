#pragma once

#include <memory>

#include "platform/base/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Range.h"

namespace pf {

// Seconds between 1970-01-01 and 2001-01-01 00:00:00 GMT: the clock's own constant under the date's name.
inline constexpr double kTimeIntervalSince1970 = kTimeIntervalBetween1970AndReferenceDate;

// A point in time: seconds since the reference date 2001-01-01 00:00:00 GMT.
class Date : public Object {
public:
    // Now, as the shared clock tells it.
    static std::shared_ptr<Date> date();
    static std::shared_ptr<Date> dateWithTimeIntervalSinceReferenceDate(double seconds);
    static std::shared_ptr<Date> dateWithTimeIntervalSince1970(double seconds);
    static std::shared_ptr<Date> distantPast();
    static std::shared_ptr<Date> distantFuture();

    explicit Date(double secondsSinceReferenceDate) : mSeconds(secondsSinceReferenceDate) {}

    double timeIntervalSinceReferenceDate() const { return mSeconds; }
    double timeIntervalSince1970() const { return mSeconds + kTimeIntervalSince1970; }
    double timeIntervalSinceDate(const Date& other) const { return mSeconds - other.mSeconds; }
    // Seconds from now (by the shared clock) to this date; negative for a past date.
    double timeIntervalSinceNow() const;
    std::shared_ptr<Date> dateByAddingTimeInterval(double seconds) const;
    ComparisonResult compare(const Date& other) const;

    const char* className() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    // "2001-01-01 00:00:00 +0000" (GMT).
    std::string description() const override;
    double doubleValue() const override { return mSeconds; }

private:
    double mSeconds;
};

} // namespace pf
