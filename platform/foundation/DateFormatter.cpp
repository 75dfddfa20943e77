/*
 * Formats and parses dates with an ICU formatter made from a pattern, a locale and a time zone.
 * The formatter is built on first use and kept; each setter discards it, so the next call builds
 * one from the new settings. One mutex covers the settings and the formatter, and is held through
 * the ICU call as well, because parsing changes the formatter's internal state. Failures come back
 * as an empty string, nullopt or null rather than as exceptions.
 */
#include "platform/foundation/DateFormatter.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/TimeZoneImpl.h"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <cmath>

namespace pf {

struct DateFormatter::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format; // null when the pattern is invalid
};

DateFormatter::DateFormatter() : DateFormatter(std::string()) {}

DateFormatter::DateFormatter(std::string dateFormat)
    : DateFormatter(std::move(dateFormat), Locale::currentIdentifier(), nullptr) {}

// A null zone means the default zone, looked up here and not at each use; setTimeZone() follows
// the same rule.
DateFormatter::DateFormatter(std::string dateFormat, std::string localeIdentifier, std::shared_ptr<TimeZone> timeZone)
    : mDateFormat(std::move(dateFormat)), mLocaleIdentifier(std::move(localeIdentifier)),
      mTimeZone(timeZone ? std::move(timeZone) : TimeZone::defaultTimeZone()) {}

DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(std::string dateFormat) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDateFormat = std::move(dateFormat);
    mImpl.reset();
}

void DateFormatter::setLocaleIdentifier(std::string localeIdentifier) {
    std::lock_guard<std::mutex> lock(mMutex);
    mLocaleIdentifier = std::move(localeIdentifier);
    mImpl.reset();
}

void DateFormatter::setTimeZone(std::shared_ptr<TimeZone> timeZone) {
    std::lock_guard<std::mutex> lock(mMutex);
    mTimeZone = timeZone ? std::move(timeZone) : TimeZone::defaultTimeZone();
    mImpl.reset();
}

// The caller must hold mMutex, as this may replace mImpl. The reference is good only until the
// lock is released, since a setter may then destroy the object.
DateFormatter::Impl& DateFormatter::formatter() const {
    if (mImpl) return *mImpl;
    // Storing the Impl before ICU reads the pattern makes a failure stick: format stays null, and
    // later calls return at once until a setter resets mImpl.
    mImpl = std::make_unique<Impl>();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::createCanonical(mLocaleIdentifier.c_str());
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(mDateFormat), locale, status);
    if (U_FAILURE(status)) return *mImpl;
    // Strict parsing refuses values out of range, such as month 13, instead of carrying them into
    // the next year.
    format->setLenient(false);
    // ICU copies the zone, so the formatter does not depend on mTimeZone staying alive.
    format->setTimeZone(*mTimeZone->impl().zone);
    mImpl->format = std::move(format);
    return *mImpl;
}

std::string DateFormatter::stringFromTimeInterval(double timeIntervalSinceReferenceDate) const {
    // NaN and infinity have no calendar date, so they are turned away before taking the lock.
    if (!std::isfinite(timeIntervalSinceReferenceDate)) return {};
    std::lock_guard<std::mutex> lock(mMutex);
    Impl& impl = formatter();
    if (!impl.format) return {};
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    impl.format->format(TimeZone::Impl::toUDate(timeIntervalSinceReferenceDate), text, nullptr, status);
    if (U_FAILURE(status)) return {}; // a letter that is no field in the pattern
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string DateFormatter::stringFromDate(const Date& date) const {
    return stringFromTimeInterval(date.timeIntervalSinceReferenceDate());
}

// A null date gives an empty string, the same result as a failed format.
std::string DateFormatter::stringFromDate(const std::shared_ptr<Date>& date) const {
    return date ? stringFromDate(*date) : std::string();
}

std::optional<double> DateFormatter::timeIntervalFromString(std::string_view text) const {
    if (text.empty()) return std::nullopt;
    icu::UnicodeString utext = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    std::lock_guard<std::mutex> lock(mMutex);
    Impl& impl = formatter();
    if (!impl.format) return std::nullopt;
    icu::ParsePosition position(0);
    UDate date = impl.format->parse(utext, position);
    // The whole text must be used up. With the pattern "yyyy-MM-dd", "2001-01-01x" stops at index
    // 10 of 11 and is refused. The error index is -1 unless parsing failed; both index and length
    // count UTF-16 units.
    if (position.getErrorIndex() >= 0 || position.getIndex() != utext.length()) return std::nullopt;
    return TimeZone::Impl::fromUDate(date);
}

std::shared_ptr<Date> DateFormatter::dateFromString(std::string_view text) const {
    // No lock is taken here: timeIntervalFromString() takes it, and std::mutex must not be locked
    // twice by one thread.
    auto interval = timeIntervalFromString(text);
    if (!interval) return nullptr;
    return Date::dateWithTimeIntervalSinceReferenceDate(*interval);
}

} // namespace pf
