#include "widgets/util/UtilFunctions.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TimeZone.h"
#include "platform/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class UtilFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        previous = pf::Clock::shared();
        clock = std::make_shared<pf::FakeClock>();
        pf::Clock::setShared(clock);
        pf::TimeZone::setDefault("Asia/Shanghai");
    }
    void TearDown() override {
        pf::Clock::setShared(previous);
        pf::TimeZone::resetDefault();
        ::unsetenv("KM_INFO_ZRWiFiInterfaceName");
        pf::Bundle::resetMain();
    }
    // Sets the clock to the local time "2014-03-10 12:00:00" (Asia/Shanghai, UTC+8) plus `seconds`.
    void setNowAfterNoon(int seconds) {
        const double noonLocalSince1970 = 1394424000.0; // 2014-03-10 12:00:00 +08:00
        clock->set(noonLocalSince1970 - pf::kTimeIntervalBetween1970AndReferenceDate + seconds);
    }

    std::shared_ptr<pf::Clock> previous;
    std::shared_ptr<pf::FakeClock> clock;
};

std::string unit(const char* key) {
    return pf::Bundle::main()->localizedString(key);
}

} // namespace

TEST_F(UtilFunctions, RelativeTimeUnitsAndCounts) {
    struct Case {
        int elapsed;
        int count;
        const char* key;
    } cases[] = {
        {59, 0, "MINUTES_AGO"}, {3599, 59, "MINUTES_AGO"},     {3600, 1, "HOURS_AGO"},    {86399, 23, "HOURS_AGO"},
        {86400, 1, "DAYSAGO"},  {2 * 86400 - 1, 1, "DAYSAGO"}, {-120, -2, "MINUTES_AGO"}, // a time in the future
    };
    for (const auto& c : cases) {
        setNowAfterNoon(c.elapsed);
        EXPECT_EQ(relativeTimeStringFromDateText("2014-03-10 12:00:00"), std::to_string(c.count) + unit(c.key))
            << c.elapsed;
    }
}

TEST_F(UtilFunctions, DateTextsThatDoNotParseComeBackUnchanged) {
    setNowAfterNoon(0);
    for (const char* text : {"2014-03-10", "2014-03-10T12:00:00", "2014/03/10 12:00:00", "2014-03-10 12:00", ""})
        EXPECT_EQ(relativeTimeStringFromDateText(text), text);
}

TEST_F(UtilFunctions, MacAddressOfTheConfiguredInterface) {
    ::setenv("KM_INFO_ZRWiFiInterfaceName", "lo", 1);
    pf::Bundle::resetMain();
    EXPECT_EQ(macAddressOfEn0(), "00:00:00:00:00:00");
    ::setenv("KM_INFO_ZRWiFiInterfaceName", "no-such-if0", 1);
    pf::Bundle::resetMain();
    EXPECT_EQ(macAddressOfEn0(), std::nullopt);
}

TEST(UtilFunctionsPlain, UuidHexText) {
    const std::string a = newUUIDHexString();
    const std::string b = newUUIDHexString();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(UtilFunctionsPlain, DottedVersionsCompareAsNumbers) {
    struct Case {
        std::optional<std::string> a, b;
        int result;
    } cases[] = {
        {"10.0", "9.9", 1}, {"7.0.1", "7.0", 1}, {"7.0", "7.0.0", -1},      {"6.1.3", "7.0", -1},
        {"7.0", "7.0", 0},  {"1.2", "1.10", -1}, {std::nullopt, "7.0", -1}, {std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareDottedVersions(c.a, c.b), c.result) << c.a.value_or("nil") << " vs " << c.b.value_or("nil");
}
