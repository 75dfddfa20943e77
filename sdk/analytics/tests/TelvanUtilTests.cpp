/*
 * Checks the Telvan SDK's helper functions and the exact bytes of a batch upload. The codec tests
 * call TVANUtil directly, while the upload test fills a TVANJob, renders it as JSON, escapes and
 * deflates the text, and then undoes those stages to get the input back. The descriptor tests run
 * on the TelvanTest fixture: they first change shared state such as the default time zone, the
 * interfaces, the clock or the log sink, then ask TVANUtil or TVStat for a result.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Literals.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/TimeZone.h"
#include "sdk/analytics/telvan/TVANJob.h"
#include "sdk/analytics/tests/TelvanTestSupport.h"

using namespace telvan_test;

TEST(TelvanUtil, Codecs) {
    EXPECT_EQ(TVANUtil::urlEncode("a b&c=d/\xC3\xA9"), "a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(TVANUtil::urlEncode("-._~!*'\"();:@&=+$,/?%#[]"),
              "-._~%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(TVANUtil::md5Value("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // Hashing stops at the first NUL, so these seven bytes give the same digest as "abc".
    EXPECT_EQ(TVANUtil::md5Value(std::string("abc\0def", 7)), "900150983CD24FB0D6963F7D28E17F72");
    // The limit counts bytes but the cut falls between characters: of three two-byte characters, a
    // limit of 5 keeps two, which is 4 bytes.
    EXPECT_EQ(TVANUtil::getString("\xC3\xA9\xC3\xA9\xC3\xA9", 5), "\xC3\xA9\xC3\xA9");
    // Bytes that are not valid UTF-8 come back uncut, even though they exceed the limit of 2.
    EXPECT_EQ(TVANUtil::getString("\xFF\xFE bad", 2), "\xFF\xFE bad");
    EXPECT_EQ(TVANUtil::tvStringDecode("bcd"), "abc");
    // Empty input still yields a real stream rather than a null result.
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
    // The prefix stays uncompressed, so the stream starts at offset 3.
    EXPECT_EQ(inflate(prefixed->substr(3)), "hello");
}

// The upload body of a batch, byte for byte: the JSON text (numbers in their shortest exact form, strings escaped),
// then the form escaping behind "content=", then deflate at zlib's default level.
TEST(TelvanUtil, UploadBodyBytes) {
    TVANJob job;
    job.events.push_back(pf::dict({{"date", pf::str("2014-01-01")},
                                   {"time", pf::str("01:02:03")},
                                   {"label", pf::str("say \"hi\"\\\t\x01 & 50% \xC3\xA9")},
                                   {"ts", pf::num(1388538123.25)},
                                   {"tag", pf::str("tap")},
                                   {"acc", pf::num(3)}}));
    job.events.push_back(pf::dict(
        {{"ts", pf::num(0.1 + 0.2)}, {"du", pf::num(1e-7)}, {"big", pf::num(1e21)}, {"on", pf::boolean(true)}}));
    job.terminates.push_back(
        pf::dict({{"duration", pf::num(120)}, {"activities", pf::arr({pf::arr({pf::str("Feed"), pf::num(2.5f)})})}}));
    auto json = job.toJsonWithHeader(pf::dict({{"appkey", pf::str("0123456789abcdef01234567")}}));
    ASSERT_TRUE(json);
    EXPECT_EQ(*json,
              R"({"body":{"terminate":[{"duration":120,"activities":[["Feed",2.5]]}],"event":[{"date":"2014-01-01",)"
              R"("time":"01:02:03","label":"say \"hi\"\\\t\u0001 & 50% )"
              "\xC3\xA9"
              R"(","ts":1388538123.25,"tag":"tap","acc":3},{"ts":0.30000000000000004,"du":1e-07,"big":1e+21,)"
              R"("on":true}]},"header":{"appkey":"0123456789abcdef01234567"}})");
    const std::string form = "content=" + TVANUtil::urlEncode(*json);
    EXPECT_EQ(form.substr(0, 60), "content=%7B%22body%22%3A%7B%22terminate%22%3A%5B%7B%22durati");
    // The search starts at 8, just past "content=", because that "=" is not in the permitted set.
    EXPECT_EQ(form.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%", 8),
              std::string::npos);
    EXPECT_EQ(pf::percentUnescape(form.substr(8)), *json);

    auto body = TVANUtil::deflatedData(form);
    ASSERT_TRUE(body);
    // compressBound gives the worst-case size, so compress2 cannot run out of room. It takes the
    // capacity in length and leaves the real size there, to which the buffer is then cut.
    std::string expected(compressBound(form.size()), '\0');
    uLongf length = expected.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &length, reinterpret_cast<const Bytef*>(form.data()),
                        form.size(), Z_DEFAULT_COMPRESSION),
              Z_OK);
    expected.resize(length);
    EXPECT_EQ(*body, expected);
    EXPECT_EQ(inflate(*body), form);
}

class TelvanDescriptors : public TelvanTest {};

TEST_F(TelvanDescriptors, TimeZoneHoursTruncateTowardZero) {
    // The second zone is 3.5 hours behind GMT and must give -3, where rounding down would give -4;
    // the third is 5.75 hours ahead and gives 5.
    const std::pair<int, const char*> cases[] = {{8 * 3600, "8"}, {-(3 * 3600 + 1800), "-3"}, {5 * 3600 + 2700, "5"}};
    for (auto [seconds, text] : cases) {
        pf::TimeZone::setDefault(pf::TimeZone::timeZoneForSecondsFromGMT(seconds));
        EXPECT_EQ(TVANUtil::timezoneString(), text);
    }
    // The default zone outlives the test, so it is put back for the ones that follow.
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
    // The last case left no interfaces, which alone would give an empty text, so the answer below
    // comes from the machine name.
    profile.machine = "x86_64";
    pf::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(TVANUtil::accessString(), "WiFi"); // a simulator
}

TEST_F(TelvanDescriptors, SessionIdsAndVersions) {
    start(0);
    const std::string first = TVANUtil::sessionId();
    EXPECT_EQ(first.size(), 32u);
    // The id holds while the clock stands still; one second later a new one is made.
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
    // Logging is not yet enabled here, so only the second, identical call may leave a line.
    TVStat::setLatitude(0, 1);
    TVStat::setLogEnabled(true);
    TVStat::setLatitude(0, 1);
    TVStat::setLogEnabled(false);
    // The sink refers to the local list and must be removed before that list goes away.
    pf::Logger::setSink(nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"Telvan: Latitude or longitude may be wrong."});
}
