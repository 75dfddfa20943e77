#include <gtest/gtest.h>

#include "platform/foundation/Logger.h"
#include "platform/foundation/TimeZone.h"
#include "sdk/analytics/tests/TelvanTestSupport.h"

using namespace telvan_test;

TEST(TelvanUtil, Codecs) {
    EXPECT_EQ(TVANUtil::urlEncode("a b&c=d/\xC3\xA9"), "a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(TVANUtil::urlEncode("-._~!*'\"();:@&=+$,/?%#[]"),
              "-._~%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(TVANUtil::md5Value("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(TVANUtil::md5Value(std::string("abc\0def", 7)), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(TVANUtil::getString("\xC3\xA9\xC3\xA9\xC3\xA9", 5), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(TVANUtil::getString("\xFF\xFE bad", 2), "\xFF\xFE bad");
    EXPECT_EQ(TVANUtil::tvStringDecode("bcd"), "abc");
    auto empty = TVANUtil::deflatedData("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(inflate(*empty), "");
    std::string noise;
    for (int i = 0; i < 5000; i++)
        noise.push_back(static_cast<char>((i * 7919 + i / 3) ^ (i >> 2)));
    auto packed = TVANUtil::deflatedData(noise); // incompressible input still fits
    ASSERT_TRUE(packed);
    EXPECT_EQ(inflate(*packed), noise);
    auto prefixed = TVANUtil::deflatedDataPrefixedWith("PFX", 9, "hello");
    ASSERT_TRUE(prefixed);
    EXPECT_EQ(prefixed->substr(0, 3), "PFX");
    EXPECT_EQ(inflate(prefixed->substr(3)), "hello");
}

class TelvanDescriptors : public TelvanTest {};

TEST_F(TelvanDescriptors, TimeZoneHoursTruncateTowardZero) {
    const std::pair<int, const char*> cases[] = {{8 * 3600, "8"}, {-(3 * 3600 + 1800), "-3"}, {5 * 3600 + 2700, "5"}};
    for (auto [seconds, text] : cases) {
        pf::TimeZone::setDefault(pf::TimeZone::timeZoneForSecondsFromGMT(seconds));
        EXPECT_EQ(TVANUtil::timezoneString(), text);
    }
    pf::TimeZone::resetDefault();
}

TEST_F(TelvanDescriptors, NetworkAccessFromTheInterfaces) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"pdp_ip0"}, "CellNetwork"}, {{"en0", "pdp_ip0"}, "WiFi"}, {{}, ""}};
    for (const auto& [names, access] : cases) {
        setInterfaces(names);
        EXPECT_EQ(TVANUtil::accessString(), access);
    }
    pf::DeviceProfile profile = *pf::DeviceProfile::current();
    profile.machine = "x86_64";
    pf::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(TVANUtil::accessString(), "WiFi"); // a simulator
}

TEST_F(TelvanDescriptors, SessionIdsAndVersions) {
    start(0);
    const std::string first = TVANUtil::sessionId();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(TVANUtil::sessionId(), first);
    driver.clock().advance(1);
    EXPECT_NE(TVANUtil::sessionId(), first);
    EXPECT_EQ(TVANUtil::appVersionString(), "1.0");
    EXPECT_FALSE(TVANUtil::itemIdString()); // no metadata list beside this bundle
    EXPECT_EQ(TVANUtil::carrierString(), "");
}

TEST_F(TelvanDescriptors, LogLinesGoThroughTheTelvanSwitch) {
    std::vector<std::string> lines;
    pf::Logger::setSink([&](const std::string& name, const std::string& line) {
        if (name == "Telvan") lines.push_back(line);
    });
    TVStat::setLatitude(0, 1);
    TVStat::setLogEnabled(true);
    TVStat::setLatitude(0, 1);
    TVStat::setLogEnabled(false);
    pf::Logger::setSink(nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"Telvan: Latitude or longitude may be wrong."});
}
