/*
 * Covers the conversion between time values, text and calendar fields, together with the zones and
 * locale identifiers it depends on. Times are seconds from 2001-01-01 00:00:00 GMT, and most tests
 * run tables of cases through a formatter, a zone or the calendar in both directions. Parsing and
 * calendar conversion are strict: bad input gives an empty result instead of a nearby date. The
 * default zone, the current locale and the shared clock are process-wide, so tests that change
 * them must put them back.
 */
#include "platform/foundation/DateFormatter.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <optional>

namespace pf {
namespace {

// 1994-11-06 08:49:37 GMT, the example date of HTTP.
constexpr double kHttpExample = 784111777.0 - 978307200.0;
// 2013-07-15 12:30:45 GMT.
constexpr double kSummer2013 = 1373891445.0 - 978307200.0;

class DateFormatterTest : public ::testing::Test {
protected:
    // Doing the reset here, not at the end of a test body, also covers a test that a failed ASSERT
    // leaves early.
    void TearDown() override { TimeZone::resetDefault(); }
};

TEST_F(DateFormatterTest, FormatsPatternsInZones) {
    struct Case {
        const char* pattern;
        const char* zone;
        double when;
        const char* expected;
    };
    // The same instant is shown in several zones: 12:30:45 GMT in July is 08:30:45 in New York,
    // four hours behind in daylight time, and 18:00:45 in Kolkata, five and a half hours ahead.
    // The -0.5 case shows that a time before the reference date is rounded down to 23:59:59 of the
    // previous day, not towards zero to midnight.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "GMT", 0, "2001-01-01 00:00:00"},
        {"yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", 0, "2001-01-01 08:00:00"},
        {"yyyy-MM-dd", "America/New_York", 0, "2000-12-31"},
        {"yyyy-MM-dd HH:mm:ss", "America/New_York", kSummer2013, "2013-07-15 08:30:45"}, // daylight time
        {"HH:mm:ss", "Asia/Kolkata", kSummer2013, "18:00:45"},
        {"yyyy-MM-dd hh:mm:ss a", "GMT", kSummer2013, "2013-07-15 12:30:45 PM"},
        {"EEE, dd MMM yyyy HH:mm:ss 'GMT'", "GMT", kHttpExample, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"EEE, dd MMM yyyy HH:mm:ss zzz", "GMT", kHttpExample, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"yyyy-MM-dd HH:mm:ss.SSS", "GMT", 0.25, "2001-01-01 00:00:00.250"},
        {"yyyy-MM-dd HH:mm:ss", "GMT", -0.5, "2000-12-31 23:59:59"},
    };
    for (const Case& c : cases) {
        // Zone names in the table must be known ones. An unknown name gives a null zone, and a
        // formatter made with null takes the default zone instead of failing.
        DateFormatter formatter(c.pattern, Locale::kPosixIdentifier, TimeZone::timeZoneWithName(c.zone));
        EXPECT_EQ(formatter.stringFromTimeInterval(c.when), c.expected) << c.pattern << " in " << c.zone;
    }
}

TEST_F(DateFormatterTest, ParsesStrictlyAndReportsFailures) {
    struct Case {
        const char* pattern;
        const char* zone;
        const char* text;
        std::optional<double> expected;
    };
    // Fields absent from the pattern count as zero: a date alone means midnight, so 2001-01-02 is
    // 86400, and the pattern without seconds lands 37 seconds before the HTTP example. A zone
    // written in the text wins over the formatter's own, which is why the Shanghai case still
    // gives the GMT instant. The whole text must match, so trailing words fail as well as missing
    // fields.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "GMT", "2013-07-15 12:30:45", kSummer2013},
        {"yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", "2001-01-01 08:00:00", 0.0},
        {"yyyy-MM-dd", "GMT", "2001-01-02", 86400.0},
        {"EEE, dd MMM yyyy HH:mm:ss z", "GMT", "Sun, 06 Nov 1994 08:49:37 GMT", kHttpExample},
        {"dd MMM yyyy HH:mm z", "GMT", "06 Nov 1994 08:49 GMT", kHttpExample - 37},
        {"EEE, dd MMM yyyy HH:mm:ss z", "Asia/Shanghai", "Sun, 06 Nov 1994 08:49:37 GMT", kHttpExample},
        {"yyyy-MM-dd HH:mm:ss", "GMT", "2013-02-30 10:00:00", std::nullopt}, // no such day
        {"yyyy-MM-dd HH:mm:ss", "GMT", "2013-07-15 25:00:00", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "GMT", "2013-07-15", std::nullopt}, // too short
        {"yyyy-MM-dd HH:mm:ss", "GMT", "2013-07-15 12:30:45 trailing", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "GMT", "", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "GMT", "not a date", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "GMT", "\xff\xfe\x80", std::nullopt},
        {"yyyy-MM-dd", "GMT", "2013/07/15", std::nullopt},
    };
    for (const Case& c : cases) {
        DateFormatter formatter(c.pattern, Locale::kPosixIdentifier, TimeZone::timeZoneWithName(c.zone));
        EXPECT_EQ(formatter.timeIntervalFromString(c.text), c.expected) << c.pattern << " <- " << c.text;
        auto date = formatter.dateFromString(c.text);
        // Both parsing calls must agree on failure: a null date exactly where the other gives no
        // value.
        EXPECT_EQ(date != nullptr, c.expected.has_value());
        if (date && c.expected) {
            EXPECT_EQ(date->timeIntervalSinceReferenceDate(), *c.expected);
        }
    }
}

TEST_F(DateFormatterTest, NewFormattersFollowTheInjectedDefaultZone) {
    ASSERT_TRUE(TimeZone::setDefault("Asia/Shanghai"));
    EXPECT_EQ(TimeZone::defaultTimeZone()->name(), "Asia/Shanghai");
    // A null zone means the default zone at the moment of construction.
    DateFormatter shanghai("yyyy-MM-dd HH:mm:ss", Locale::kPosixIdentifier, nullptr);
    EXPECT_EQ(shanghai.stringFromDate(Date::dateWithTimeIntervalSinceReferenceDate(0)), "2001-01-01 08:00:00");

    ASSERT_TRUE(TimeZone::setDefault("America/New_York"));
    // A formatter keeps the zone it was made with.
    EXPECT_EQ(shanghai.stringFromTimeInterval(0), "2001-01-01 08:00:00");
    DateFormatter newYork("yyyy-MM-dd HH:mm:ss", Locale::kPosixIdentifier, nullptr);
    EXPECT_EQ(newYork.stringFromTimeInterval(0), "2000-12-31 19:00:00");

    // A failed change leaves the previous default in force.
    EXPECT_FALSE(TimeZone::setDefault("Mars/Olympus_Mons"));
    EXPECT_EQ(TimeZone::defaultTimeZone()->name(), "America/New_York");
}

TEST_F(DateFormatterTest, InvalidPatternOrMissingDateGivesNothing) {
    // The T is not quoted, so it is read as a pattern letter, not as literal text, and the pattern
    // is invalid. Such a formatter can still be built; formatting then gives an empty string and
    // parsing gives no value.
    DateFormatter formatter("yyyy-MM-ddTHH:mm", Locale::kPosixIdentifier, TimeZone::gmt());
    EXPECT_EQ(formatter.stringFromTimeInterval(0), "");
    EXPECT_EQ(formatter.timeIntervalFromString("2001-01-01T00:00"), std::nullopt);
    DateFormatter plain("yyyy", Locale::kPosixIdentifier, TimeZone::gmt());
    EXPECT_EQ(plain.stringFromDate(std::shared_ptr<Date>()), "");
    // Changing the pattern rebuilds the formatter.
    plain.setDateFormat("MM/dd");
    EXPECT_EQ(plain.stringFromTimeInterval(0), "01/01");
}

TEST_F(DateFormatterTest, ZoneOffsetsFollowDaylightTime) {
    struct Case {
        const char* zone;
        double when;
        int offset;
    };
    // Offsets are seconds east of GMT, so zones to the west are negative. New York moves from
    // -18000 in January to -14400 in July, and St. John's and Kathmandu cover offsets that are not
    // whole hours.
    const Case cases[] = {
        {"GMT", 0, 0},
        {"Asia/Shanghai", kSummer2013, 8 * 3600},
        {"America/New_York", 0, -5 * 3600},
        {"America/New_York", kSummer2013, -4 * 3600},
        {"America/St_Johns", 0, -(3 * 3600 + 1800)},
        {"Asia/Kathmandu", kSummer2013, 5 * 3600 + 45 * 60},
    };
    for (const Case& c : cases) {
        auto zone = TimeZone::timeZoneWithName(c.zone);
        ASSERT_NE(zone, nullptr) << c.zone;
        EXPECT_EQ(zone->secondsFromGMT(c.when), c.offset) << c.zone;
    }
    EXPECT_EQ(TimeZone::timeZoneWithName("No/Such_Zone"), nullptr);
    EXPECT_EQ(TimeZone::timeZoneWithName(""), nullptr);

    // A fixed-offset zone is the same all year and takes its name from the offset: -12600 seconds
    // is three hours and thirty minutes west, hence GMT-0330.
    auto fixed = TimeZone::timeZoneForSecondsFromGMT(-(3 * 3600 + 1800));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->name(), "GMT-0330");
    EXPECT_EQ(fixed->secondsFromGMT(kSummer2013), -(3 * 3600 + 1800));
    // Nineteen hours is outside the range the function accepts, so it gives null instead of a
    // clamped zone.
    EXPECT_EQ(TimeZone::timeZoneForSecondsFromGMT(19 * 3600), nullptr);
}

TEST_F(DateFormatterTest, CurrentOffsetReadsThePlatformClock) {
    auto clock = FakeClock::install(kSummer2013);
    auto newYork = TimeZone::timeZoneWithName("America/New_York");
    // Without an argument the offset is taken for the shared clock's current time, so moving the
    // fake clock from July to January changes the result for the same zone object.
    EXPECT_EQ(newYork->secondsFromGMT(), -4 * 3600);
    clock->set(0);
    EXPECT_EQ(newYork->secondsFromGMT(), -5 * 3600);
    Clock::setShared(nullptr);
}

TEST_F(DateFormatterTest, CalendarComponentsRoundTrip) {
    auto shanghai = TimeZone::timeZoneWithName("Asia/Shanghai");
    // 12:30:45 GMT is 20:30:45 in Shanghai, eight hours ahead, still on the same day. The half
    // second goes into fraction, and converting back must restore it.
    DateComponents c = Calendar::components(kSummer2013 + 0.5, *shanghai);
    EXPECT_EQ(c.year, 2013);
    EXPECT_EQ(c.month, 7);
    EXPECT_EQ(c.day, 15);
    EXPECT_EQ(c.hour, 20);
    EXPECT_EQ(c.minute, 30);
    EXPECT_EQ(c.second, 45);
    // Weekdays count from Sunday as 1.
    EXPECT_EQ(c.weekday, 2); // Monday
    EXPECT_DOUBLE_EQ(c.fraction, 0.5);
    EXPECT_EQ(Calendar::dateFromComponents(c, *shanghai), kSummer2013 + 0.5);

    DateComponents leap{2012, 2, 29, 0, 0, 0};
    EXPECT_TRUE(Calendar::dateFromComponents(leap, *TimeZone::gmt()).has_value());
    // Each of these is just past a limit: 29 February in a common year, month 13, 31 April and
    // hour 24. They are refused, not carried over into the next month, year or day.
    for (DateComponents bad : {DateComponents{2013, 2, 29, 0, 0, 0}, DateComponents{2013, 13, 1, 0, 0, 0},
                               DateComponents{2013, 4, 31, 0, 0, 0}, DateComponents{2013, 1, 1, 24, 0, 0}}) {
        EXPECT_EQ(Calendar::dateFromComponents(bad, *TimeZone::gmt()), std::nullopt) << bad.month << "/" << bad.day;
    }
}

TEST_F(DateFormatterTest, LocaleIdentifierParts) {
    EXPECT_EQ(Locale::languageCode("zh_CN"), "zh");
    EXPECT_EQ(Locale::countryCode("zh_CN"), "CN");
    // The script part in the middle is not taken for the country.
    EXPECT_EQ(Locale::countryCode("zh_Hans_CN"), "CN");
    EXPECT_EQ(Locale::countryCode("en"), "");
    // This changes process-wide state that TearDown does not touch, so the test has to replace the
    // identifier itself before it ends.
    Locale::setCurrent("fr_FR");
    EXPECT_EQ(Locale::currentIdentifier(), "fr_FR");
    Locale::setCurrent("");
}

} // namespace
} // namespace pf
