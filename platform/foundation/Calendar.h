#pragma once

#include <optional>

namespace pf {

class TimeZone;

// Broken-down Gregorian date and time.
struct DateComponents {
    int year = 1;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;       // 1 Sunday .. 7 Saturday; ignored when making a date
    double fraction = 0.0; // seconds below one second, 0 <= fraction < 1
};

// The Gregorian calendar in a time zone.
class Calendar {
public:
    static DateComponents components(double timeIntervalSinceReferenceDate, const TimeZone& zone);
    // nullopt for fields out of range (month 13, day 32, hour 24, minute or second 60).
    static std::optional<double> dateFromComponents(const DateComponents& components, const TimeZone& zone);
};

} // namespace pf
