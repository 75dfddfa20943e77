/*
 * Converts between seconds since the reference date and calendar fields by way of ICU's Gregorian
 * calendar. Each conversion builds its own calendar for the zone, so calls share no state. Both
 * directions number years without a gap, with 1 BC as year 0. Only whole seconds and fields go
 * through ICU; the fraction is split off before and added back after.
 */
#include "platform/foundation/Calendar.h"

#include "platform/foundation/TimeZone.h"
#include "platform/foundation/TimeZoneImpl.h"

#include <unicode/gregocal.h>

#include <cmath>

namespace pf {

namespace {

std::unique_ptr<icu::GregorianCalendar> makeCalendar(const TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(*zone.impl().zone, icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) return nullptr;
    // Proleptic Gregorian, as the platform's calendar for modern dates.
    calendar->setGregorianChange(-8.64e15, status);
    // Strict fields make getTime() fail on a day the month lacks, where a lenient calendar would
    // roll 31 April over to 1 May.
    calendar->setLenient(false);
    return calendar;
}

} // namespace

DateComponents Calendar::components(double timeIntervalSinceReferenceDate, const TimeZone& zone) {
    DateComponents out;
    auto calendar = makeCalendar(zone);
    // Without a calendar or a finite time the caller gets the default fields: 1 January of year 1,
    // with weekday 0.
    if (!calendar || !std::isfinite(timeIntervalSinceReferenceDate)) return out;
    // Rounding down rather than towards zero keeps the fraction in 0..1 before the reference date:
    // -0.25 gives whole -1 and fraction 0.75.
    double whole = std::floor(timeIntervalSinceReferenceDate);
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(TimeZone::Impl::toUDate(whole), status);
    if (U_FAILURE(status)) return out;
    int era = calendar->get(UCAL_ERA, status);
    int year = calendar->get(UCAL_YEAR, status);
    // ICU counts years upwards within each era, so 1 BC becomes 0 and 2 BC becomes -1;
    // dateFromComponents() undoes this.
    out.year = era == icu::GregorianCalendar::BC ? 1 - year : year;
    out.month = calendar->get(UCAL_MONTH, status) + 1;
    out.day = calendar->get(UCAL_DATE, status);
    out.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    out.minute = calendar->get(UCAL_MINUTE, status);
    out.second = calendar->get(UCAL_SECOND, status);
    out.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    out.fraction = timeIntervalSinceReferenceDate - whole;
    return out;
}

std::optional<double> Calendar::dateFromComponents(const DateComponents& c, const TimeZone& zone) {
    // The fraction test is negated as a whole so that NaN fails it too. Month lengths are left to
    // ICU below.
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.hour < 0 || c.hour > 23 || c.minute < 0 ||
        c.minute > 59 || c.second < 0 || c.second > 59 || !(c.fraction >= 0.0 && c.fraction < 1.0))
        return std::nullopt;
    auto calendar = makeCalendar(zone);
    if (!calendar) return std::nullopt;
    // A new calendar starts at the current time; clearing it keeps leftover fields such as
    // milliseconds out of the result.
    calendar->clear();
    if (c.year <= 0) {
        calendar->set(UCAL_ERA, icu::GregorianCalendar::BC);
        calendar->set(UCAL_YEAR, 1 - c.year);
    } else {
        calendar->set(UCAL_ERA, icu::GregorianCalendar::AD);
        calendar->set(UCAL_YEAR, c.year);
    }
    calendar->set(UCAL_MONTH, c.month - 1);
    calendar->set(UCAL_DATE, c.day);
    calendar->set(UCAL_HOUR_OF_DAY, c.hour);
    calendar->set(UCAL_MINUTE, c.minute);
    calendar->set(UCAL_SECOND, c.second);
    UErrorCode status = U_ZERO_ERROR;
    UDate date = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt; // day 31 of a 30-day month, ...
    return TimeZone::Impl::fromUDate(date) + c.fraction;
}

} // namespace pf
