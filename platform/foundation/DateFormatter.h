#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pf {

class Date;
class TimeZone;

// Formats dates as text and parses text back, after a pattern of the Unicode date field symbols
// ("yyyy-MM-dd HH:mm:ss", "EEE, dd MMM yyyy HH:mm:ss zzz"), in a locale and a time zone.
// Defaults: the current locale and the default time zone as they are when the formatter is made.
// Parsing is strict: the whole text must match the pattern and name a real date ("2013-02-30" does not).
// A formatter may be shared between threads.
class DateFormatter {
public:
    DateFormatter();
    explicit DateFormatter(std::string dateFormat);
    DateFormatter(std::string dateFormat, std::string localeIdentifier, std::shared_ptr<TimeZone> timeZone);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    const std::string& dateFormat() const { return mDateFormat; }
    void setDateFormat(std::string dateFormat);
    const std::string& localeIdentifier() const { return mLocaleIdentifier; }
    void setLocaleIdentifier(std::string localeIdentifier);
    const std::shared_ptr<TimeZone>& timeZone() const { return mTimeZone; }
    // nullptr selects the default time zone of this moment.
    void setTimeZone(std::shared_ptr<TimeZone> timeZone);

    // Empty text when the pattern is invalid.
    std::string stringFromTimeInterval(double timeIntervalSinceReferenceDate) const;
    std::string stringFromDate(const Date& date) const;
    // Empty text for a null date.
    std::string stringFromDate(const std::shared_ptr<Date>& date) const;

    // nullopt / nullptr when the text does not match the pattern.
    std::optional<double> timeIntervalFromString(std::string_view text) const;
    std::shared_ptr<Date> dateFromString(std::string_view text) const;

private:
    struct Impl;
    Impl& formatter() const; // under mMutex

    std::string mDateFormat;
    std::string mLocaleIdentifier;
    std::shared_ptr<TimeZone> mTimeZone;
    mutable std::mutex mMutex;
    mutable std::unique_ptr<Impl> mImpl;
};

} // namespace pf
