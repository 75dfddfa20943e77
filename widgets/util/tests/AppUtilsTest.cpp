/*
 * Tests AppUtils: dates and relative times, text lengths and sizes, lookups of localized messages,
 * validation, device checks and files in the documents directory. Cases that depend on the time,
 * the zone or the device profile use a fixture with a fake clock in the Shanghai zone; the others
 * are plain tests. Many run over a table and print the failing input. Replaced globals, such as
 * the device profile and the text measurer, are put back afterwards so that one test does not
 * affect the next.
 */
#include "widgets/util/AppUtils.h"

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TimeZone.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/base/TextMeasurer.h"
#include "widgets/util/tests/FakeClockFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class AppUtilsTest : public FakeClockInShanghai {
protected:
    void TearDown() override {
        FakeClockInShanghai::TearDown();
        // The device profile is process-wide, so a machine name set by one test would otherwise
        // still be seen by later ones.
        pf::DeviceProfile::resetCurrent();
    }
    // Local time in Asia/Shanghai (UTC+8).
    static double since1970(const char* local) { return AppUtils::dateFromString(local)->timeIntervalSince1970(); }
};

TEST_F(AppUtilsTest, DatesInTheDeviceTimeZone) {
    auto date = AppUtils::dateFromString("2014-03-10 12:00:00");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->timeIntervalSince1970(), 1394424000.0); // 04:00 GMT
    EXPECT_EQ(AppUtils::stringFromDate(date), "2014-03-10");
    // One minute after midnight in Shanghai is still the day before in GMT.
    EXPECT_EQ(AppUtils::stringFromDate(pf::Date::dateWithTimeIntervalSince1970(1394467260.0)), "2014-03-11");
    // The zone changes in the middle of the test to show that it is looked up at each call. The
    // same text now means an instant 28800 seconds later, and the same instant, 16:01 GMT, falls
    // on the 10th again.
    pf::TimeZone::setDefault("GMT");
    EXPECT_EQ(AppUtils::dateFromString("2014-03-10 12:00:00")->timeIntervalSince1970(), 1394452800.0);
    EXPECT_EQ(AppUtils::stringFromDate(pf::Date::dateWithTimeIntervalSince1970(1394467260.0)), "2014-03-10");
    EXPECT_EQ(AppUtils::stringFromDate(nullptr), "");
}

TEST_F(AppUtilsTest, TextsThatDoNotParseGiveNoDate) {
    // The texts miss the form in different ways: no time, wrong separators, a day or an hour out
    // of range, a trailing blank. 30 February must be refused, not carried over into March.
    for (const char* t : {"", "2014-03-10", "2014-03-10T12:00:00", "2014/03/10 12:00:00", "2014-02-30 12:00:00",
                          "2014-03-10 25:00:00", "2014-03-10 12:00:00 ", "garbage"})
        EXPECT_FALSE(AppUtils::dateFromString(t)) << t;
}

TEST_F(AppUtilsTest, RelativeTimeOfADateText) {
    // The rule is relativeTimeStringFromTm's (its own tests hold the unit boundaries); here it runs on the date.
    const double base = since1970("2014-03-10 12:00:00") - pf::kTimeIntervalBetween1970AndReferenceDate;
    // The fake clock counts from the reference date, hence the subtraction in base. 3599 / 60
    // truncates to 59, one second short of an hour.
    clock->set(base + 3599);
    EXPECT_EQ(AppUtils::dateToString("2014-03-10 12:00:00"), "59" + localized("MINUTES_AGO"));
    // One second short of two days: 172799 / 86400 truncates to 1.
    clock->set(base + 2 * 86400 - 1);
    EXPECT_EQ(AppUtils::dateToString("2014-03-10 12:00:00"), "1" + localized("DAYSAGO"));
    // Texts that do not parse come back unchanged.
    EXPECT_EQ(AppUtils::dateToString("yesterday"), "yesterday");
    EXPECT_EQ(AppUtils::dateToString(""), "");
}

TEST_F(AppUtilsTest, CurrentDateTextIsWholeSecondsSince1970) {
    // The fraction is above one half, so rounding to nearest would give 1394424001 and fail; it
    // has to be dropped.
    clock->set(1394424000.75 - pf::kTimeIntervalBetween1970AndReferenceDate);
    EXPECT_EQ(AppUtils::curDateStr(), "1394424000");
}

TEST(AppUtilsPlain, WeightedLengths) {
    // The expected values fit a weight of 1 for an ASCII letter and 2 for other UTF-16 units,
    // halved and rounded up: "abc" is 3 / 2, so 2. The literal before "a" is split because a hex
    // escape would take that letter as another digit.
    struct Case {
        std::string text;
        unsigned length;
    } cases[] = {
        {"", 0},
        {"a", 1},
        {"ab", 1},
        {"abc", 2},
        {"\xE4\xB8\xAD", 1},
        {"\xE4\xB8\xAD"
         "a",
         2},
        {"\xF0\x9F\x98\x80", 2}, // a surrogate pair weighs two units of two
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUtils::unicodeLengthOfString(c.text), c.length) << c.text;
}

TEST_F(AppUtilsTest, ConstellationBoundaries) {
    // The dates sit on both sides of several changes of sign, some at midnight or in the last
    // second of a day. MOXIEZUO appears at both ends of the year, since it runs from 22 December
    // to 19 January.
    struct Case {
        const char* date;
        const char* key; // null: the empty text
    } cases[] = {
        {"2014-01-19 12:00:00", "MOXIEZUO"},    {"2014-01-20 00:00:00", "SHUIPINGZUO"},
        {"2014-02-18 23:59:59", "SHUIPINGZUO"}, {"2014-02-19 00:00:00", "SHUANGYUZUO"},
        {"2014-03-20 12:00:00", "SHUANGYUZUO"}, {"2014-03-21 12:00:00", "BAIYANGZUO"},
        {"2014-04-20 12:00:00", "JINNIUZUO"},   {"2014-05-21 12:00:00", "SHUANGZIZUO"},
        {"2014-06-21 12:00:00", "SHUANGZIZUO"}, {"2014-06-22 12:00:00", "JUXIEZUO"},
        {"2014-07-23 12:00:00", "SHIZIZUO"},    {"2014-08-23 12:00:00", "CHUNVZUO"},
        {"2014-09-23 12:00:00", "TIANPINGZUO"}, {"2014-10-22 12:00:00", "TIANPINGZUO"},
        {"2014-10-23 12:00:00", "TIANXIEZUO"},  {"2014-11-22 12:00:00", "RENMAZUO"},
        {"2014-12-21 12:00:00", "RENMAZUO"},    {"2014-12-22 12:00:00", "MOXIEZUO"},
        {"2014-12-31 23:59:59", "MOXIEZUO"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUtils::getConstellationByDate(AppUtils::dateFromString(c.date)), localized(c.key)) << c.date;
    EXPECT_EQ(AppUtils::getConstellationByDate(nullptr), "");
    // The loop compares against localized() itself, so it could not tell a real name from a bare
    // key.
    EXPECT_NE(localized("SHUIPINGZUO"), "SHUIPINGZUO"); // the string table has the names
}

TEST(AppUtilsPlain, StatusMessages) {
    // Statuses match as exact text: "022003" equals 22003 as a number but has no message. A
    // neighbouring code without an entry gives an absent result, not an empty text.
    struct Case {
        const char* status;
        std::optional<std::string> message;
    } cases[] = {
        {"22003", localized("ERROR_MSG_22003")},
        {"22006", localized("ERROR_MSG_22006")},
        {"22004", std::nullopt},
        {"", std::nullopt},
        {"022003", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUtils::messageWithStatus(c.status), c.message) << c.status;
    EXPECT_NE(localized("ERROR_MSG_22003"), "ERROR_MSG_22003");
}

TEST(AppUtilsPlain, WholeTextValidation) {
    EXPECT_TRUE(AppUtils::validateEmail("john.doe%x@mail-1.example.com"));
    EXPECT_FALSE(AppUtils::validateEmail("john@example.museum")); // five letters after the last dot
    // A trailing blank fails, so the pattern has to cover the whole text and not just find an
    // address within it.
    EXPECT_FALSE(AppUtils::validateEmail("john@example.com "));
    EXPECT_FALSE(AppUtils::validateEmail(""));
    EXPECT_TRUE(AppUtils::validatePassWd("a"));
    // Ten characters are the longest password accepted; the next line adds one more and is
    // refused. A blank inside and an empty text fail as well.
    EXPECT_TRUE(AppUtils::validatePassWd("abcde12345"));
    EXPECT_FALSE(AppUtils::validatePassWd("abcde123456"));
    EXPECT_FALSE(AppUtils::validatePassWd("abc 1"));
    EXPECT_FALSE(AppUtils::validatePassWd(""));
}

TEST_F(AppUtilsTest, Iphone5FromTheMachineName) {
    for (const auto& [machine, expected] :
         std::vector<std::pair<std::string, bool>>{{"iPhone5,2", true}, {"iPhone6,1", false}, {"x86_64", false}}) {
        pf::DeviceProfile profile;
        profile.machine = machine;
        // Replaces the profile for the whole process, which is why this test uses the fixture and
        // its TearDown. "x86_64" is what a simulator reports as its machine.
        pf::DeviceProfile::setCurrent(profile);
        EXPECT_EQ(AppUtils::isIphone5(), expected) << machine;
    }
}

TEST(AppUtilsPlain, DocumentsFiles) {
    // Has to exist before the first path is requested, because the expected paths lie in its
    // documents directory.
    pf::TempHome home;
    const auto path = AppUtils::FullPathDataFile("notes.txt");
    // Stops the test here if there is no path, as the lines below dereference it.
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, home.documents() + "/notes.txt");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(*path, "x"));
    EXPECT_TRUE(AppUtils::DelDataFile("notes.txt"));
    EXPECT_FALSE(pf::FileUtil::exists(*path));
    EXPECT_TRUE(AppUtils::DelDataFile("notes.txt")); // a missing file changes nothing
    // An empty name joined to the documents path would point at the directory, so the call must
    // report success and leave it in place, which the last line checks.
    EXPECT_TRUE(AppUtils::DelDataFile(""));          // never the directory itself
    EXPECT_TRUE(pf::FileUtil::isDirectory(home.documents()));
}

} // namespace

namespace {

// Lines of fixed heights: one 10-point line for a text on one line; wrapped, the text "2.3" takes lines of 10 and 13
// points (2.3 line heights) and "2.0" two of 10.
class StubMeasurer : public pf::TextMeasurer {
public:
    // Measures are in 1/1024 of a point, so 8 and 2 add up to the 10-point line that wrapped
    // heights are compared with.
    pf::FontMetrics metrics(const pf::UIFont&) override { return {8 * 1024, 2 * 1024, 10 * 1024}; }
    pf::TextBox layout(std::string_view utf8, const pf::UIFont&, int32_t, pf::UILineBreakMode, int maxLines) override {
        pf::TextBox box;
        std::vector<int> heights{10};
        // A limit of one line always gives the single 10-point line, whatever the text; only a
        // layout that may wrap returns the taller boxes.
        if (maxLines != 1 && utf8 == "2.3") heights = {10, 13};
        if (maxLines != 1 && utf8 == "2.0") heights = {10, 10};
        for (int h : heights) {
            box.lines.push_back({0, 0, 40 * 1024, h * 1024, 0});
            // The height is summed from the lines, so box and lines agree: 23 points for "2.3", 20
            // for "2.0".
            box.height += h * 1024;
        }
        box.width = 40 * 1024;
        return box;
    }
};

// Installs a measurer for the lifetime of the object. The destructor removes it on every way out
// of the test, so the stub cannot leak into later size tests.
struct MeasurerScope {
    explicit MeasurerScope(std::shared_ptr<pf::TextMeasurer> m) { pf::TextMeasurer::setShared(std::move(m)); }
    ~MeasurerScope() { pf::TextMeasurer::setShared(nullptr); }
};

TEST(AppUtilsPlain, TextSizesUnderTheFixedMeasurer) {
    // 13-point text: 6.5 points a character (13 for CJK), lines of 17 points.
    const auto font = pf::UIFont::systemFontOfSize(13);
    // Widths are rounded up and the widest line counts: 6.5 becomes 7, and eight letters make 52.
    // "abcd efgh" would need 58.5 points, more than the 30 allowed, so it breaks into two lines of
    // 26. Four lines would be 68 high and are cut to the maximum of 50. An absent text has no size
    // at all.
    struct Case {
        std::optional<std::string> text;
        pf::CGSize max;
        pf::CGSize expected;
    } cases[] = {
        {std::nullopt, {320, 1000}, {0, 0}},
        {"a", {320, 1000}, {7, 17}},
        {"a\n\nb", {320, 1000}, {7, 51}},    // the empty piece counts one line, each letter one
        {"abcd efgh", {30, 1000}, {26, 34}}, // wraps to two lines
        {"\xE4\xB8\xAD\xE6\x96\x87", {320, 1000}, {26, 17}},
        {"a\nb\nc\nd", {320, 50}, {7, 50}}, // never above the maximum height
        {"ab\nabcdefgh", {320, 1000}, {52, 34}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUtils::caculateStringSize(c.text, font, c.max), c.expected) << c.text.value_or("nil");
}

TEST(AppUtilsPlain, WrappedPiecesCountWholeLinesRoundedUp) {
    MeasurerScope scope(std::make_shared<StubMeasurer>());
    const auto font = pf::UIFont::systemFontOfSize(13);
    // 23 points over a 10-point line are 2.3 lines, which count as 3 and give a height of 30, not
    // 23.
    EXPECT_EQ(AppUtils::caculateStringSize("2.3", font, {320, 1000}), (pf::CGSize{40, 30})); // 3 lines
    EXPECT_EQ(AppUtils::caculateStringSize("2.0", font, {320, 1000}), (pf::CGSize{40, 20})); // 2 lines
    // Pieces between line breaks add their heights, 30 + 20, while the width stays that of the
    // widest piece.
    EXPECT_EQ(AppUtils::caculateStringSize("2.3\n2.0", font, {320, 1000}), (pf::CGSize{40, 50}));
}

TEST(AppUtilsPlain, NavigationBarColour) {
    // Components run from 0 to 1. The float divisor matters: 98 / 255 in integers would be 0.
    EXPECT_EQ(AppUtils::navationBarBackColor(), pf::UIColor::colorWithRed(1.0f, 98 / 255.0f, 154 / 255.0f, 1.0f));
}

} // namespace
