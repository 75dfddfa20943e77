/*
 * Pins down the static helpers of ZcApiTool: the token cipher and its keys, hex parsing, the call
 * counter, device information, Info.plist lookups and query building. The random source, the
 * device profile and the main bundle are shared by the whole process, so a test that replaces one
 * puts it back before it ends. The Info.plist tests go through a fixture that writes a property
 * list into a temporary home and makes it the main bundle's.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/testing/TempHome.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"

namespace {

using pf::arr;
using pf::dict;
using pf::str;

TEST(ZcApiToolTest, CipherRoundTripsTwoDigitsPerCharacter) {
    // Thirteen characters, so 26 digits of cipher. Keys of 2 and 4 characters run out before the
    // text does, while the one of 16 is longer than it.
    std::string text = "A1b2-token_\x01~";
    for (std::string key : {"0f", "7a3c", "abcdef0123456789"}) {
        auto cipher = ZcApiTool::encryAccessToken(text, key);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(cipher->size(), text.size() * 2) << key;
        EXPECT_EQ(cipher->find_first_not_of("0123456789abcdef"), std::string::npos) << *cipher;
        EXPECT_EQ(ZcApiTool::decodeAccessToken(cipher, key), text) << key;
    }
    // The key counts by its character codes, not as hex: 'A' with 'A' leaves 00, and 'p' (0x70)
    // with '0' (0x30) gives 40.
    EXPECT_EQ(ZcApiTool::encryAccessToken("A", "A"), "00");
    EXPECT_EQ(ZcApiTool::encryAccessToken("p", "0"), "40");
}

TEST(ZcApiToolTest, CipherRefusals) {
    // An odd number of digits cannot be split into pairs.
    EXPECT_FALSE(ZcApiTool::decodeAccessToken("abc", "k"));
    EXPECT_FALSE(ZcApiTool::decodeAccessToken("ab", ""));
    EXPECT_FALSE(ZcApiTool::decodeAccessToken(std::nullopt, "k"));
    EXPECT_FALSE(ZcApiTool::encryAccessToken("ab", ""));
    EXPECT_FALSE(ZcApiTool::encryAccessToken(std::nullopt, "k"));
    // Empty cipher text is no refusal: it decodes to an empty string, not to nullopt.
    EXPECT_EQ(ZcApiTool::decodeAccessToken("", "k"), "");
}

TEST(ZcApiToolTest, HexPairs) {
    // Exactly two digits are read, in either case: "9a" is 9 * 16 + 10 = 154. Other lengths give
    // 0, the same answer as "00".
    const std::pair<const char*, unsigned> cases[] = {{"ff", 255}, {"FF", 255}, {"f", 0},    {"", 0},
                                                      {"fff", 0},  {"00", 0},   {"9a", 154}, {"A0", 160}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ZcApiTool::NSString16toNSNumber(text), value) << text;
}

TEST(ZcApiToolTest, OneTimeKeysAreEvenAndAtMostSixteen) {
    std::uint32_t draws[] = {0, 7, 8, 0xffffffffu, 0x80000000u, 3};
    for (std::uint32_t first : draws) {
        std::uint32_t calls = 0;
        // The first draw is the chosen value and later ones vary with the call count. The lambda
        // refers to locals of this loop pass, so it must not be called once the pass is over.
        ZcApiTool::setRandomSource([&] { return calls++ == 0 ? first : calls * 0x9e3779b9u; });
        std::string key = ZcApiTool::random16Str();
        EXPECT_EQ(key.size() % 2, 0u) << first;
        EXPECT_GE(key.size(), 2u);
        EXPECT_LE(key.size(), 16u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    }
    // Replaces the last lambda, whose captured locals are gone, before the next key is drawn.
    ZcApiTool::setRandomSource({});
    for (int i = 0; i < 64; ++i) {
        std::string key = ZcApiTool::random16Str();
        EXPECT_TRUE(key.size() % 2 == 0 && key.size() >= 2 && key.size() <= 16) << key;
    }
}

TEST(ZcApiToolTest, SequenceStartsAtOne) {
    // A fresh process (the test run again in a child of its own) counts "1", "2".
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The && runs the two calls from left to right, so "1" is asked for before "2"; the exit
    // status carries the result out of the child.
    EXPECT_EXIT(std::_Exit(ZcApiTool::seq() == "1" && ZcApiTool::seq() == "2" ? 0 : 1), testing::ExitedWithCode(0), "");
    // Here, wherever the process-wide count stands, each call raises it by one.
    int first = std::stoi(ZcApiTool::seq());
    EXPECT_GE(first, 1);
    EXPECT_EQ(ZcApiTool::seq(), std::to_string(first + 1));
    EXPECT_EQ(ZcApiTool::seq(), std::to_string(first + 2));
}

TEST(ZcApiToolTest, SDKInfoComesFromTheDeviceProfile) {
    pf::DeviceProfile profile;
    profile.systemVersion = "8.1.2";
    profile.machine = "iPhone7,2";
    pf::DeviceProfile::setCurrent(profile);
    auto info = ZcApiTool::SDKInfo();
    EXPECT_TRUE(info->isEqual(*dict({{"sdkv", str("2.2")},
                                     {"sdkp", str("i")},
                                     {"status_os", str("8.1.2")},
                                     {"status_machine", str("iPhone7,2")},
                                     {"status_version", str("8")}})))
        << info->description();
    // Parsing "8.1.2" as a number stops at the second dot.
    EXPECT_FLOAT_EQ(ZcApiTool::systemVersion(), 8.1f);
    profile.machine.clear();
    pf::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(ZcApiTool::SDKInfo()->textForKey("status_machine"), "i386");
    // Without this, later tests in the process would still see the made-up device.
    pf::DeviceProfile::resetCurrent();
}

class ZcApiToolInfoTest : public ::testing::Test {
protected:
    pf::TempHome home;
    // The file and the variable have to be in place before the bundle is reset. A failed write
    // leaves this method only, not the calling test.
    void install(const pf::Id& info) {
        ASSERT_TRUE(pf::PropertyList::writeToFile(info, home.file("Info.plist")));
        ::setenv("KM_RESOURCES_DIR", home.path().c_str(), 1);
        pf::Bundle::resetMain();
    }
    void TearDown() override {
        ::unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
    }
};

TEST_F(ZcApiToolInfoTest, SchemeTestIsExactAndSkipsMalformedEntries) {
    // The match sits behind a string entry, a dictionary whose schemes are no array, and a number
    // inside the right array; the search must pass over each.
    install(dict({{"CFBundleURLTypes", arr({str("not a dictionary"), dict({{"CFBundleURLSchemes", str("zozirov1")}}),
                                            dict({{"CFBundleURLSchemes", arr({pf::num(5), str("zozirov100")})}})})},
                  {"zozirovSDKResource", dict({{"k", str("v")}})}}));
    EXPECT_TRUE(ZcApiTool::isRegistSchemeInfoPlistFile("zozirov100"));
    EXPECT_FALSE(ZcApiTool::isRegistSchemeInfoPlistFile("Zozirov100"));
    EXPECT_FALSE(ZcApiTool::isRegistSchemeInfoPlistFile("zozirov1"));
    EXPECT_FALSE(ZcApiTool::isRegistSchemeInfoPlistFile(std::nullopt));
    EXPECT_EQ(ZcApiTool::jsIsRegistSchemeInfoPlistFile(dict({{"appSchema", str("zozirov100")}})), "YES");
    EXPECT_EQ(ZcApiTool::jsIsRegistSchemeInfoPlistFile(dict({{"appSchema", str("other")}})), "NO");
    // The misspelt parameter key gives nullopt, which is different from the "NO" for an
    // unregistered scheme.
    EXPECT_EQ(ZcApiTool::jsIsRegistSchemeInfoPlistFile(dict({{"appScheme", str("zozirov100")}})), std::nullopt);
    ASSERT_TRUE(ZcApiTool::getAppDefinePath());
    EXPECT_EQ(ZcApiTool::getAppDefinePath()->textForKey("k"), "v");
}

TEST_F(ZcApiToolInfoTest, MissingOrMalformedURLTypes) {
    install(dict({{"CFBundleURLTypes", str("zozirov100")}, {"zozirovSDKResource", str("x")}}));
    EXPECT_FALSE(ZcApiTool::isRegistSchemeInfoPlistFile("zozirov100"));
    EXPECT_FALSE(ZcApiTool::getAppDefinePath());
    // The first plist had both keys with values of the wrong type; this one lacks the keys
    // altogether.
    install(dict({}));
    EXPECT_FALSE(ZcApiTool::isRegistSchemeInfoPlistFile("zozirov100"));
}

TEST(URLToolsTest, QueryEscaping) {
    EXPECT_EQ(ZcApiTool::GetURLWithParam(std::nullopt, dict({})), std::nullopt);
    EXPECT_EQ(ZcApiTool::GetURLWithParam("http://h/p", dict({})), "http://h/p");
    // In values, space, &, /, ? and = are escaped while ' and @ stay; the Chinese character
    // becomes its three UTF-8 bytes. The expected text also fixes the order of the pairs.
    EXPECT_EQ(ZcApiTool::GetURLWithParam(
                  "http://h/p?x=1", dict({{"a b", str("it's me@home & you/?=")}, {"n", pf::num(5)}, {"c", str("中")}})),
              "http://h/p?x=1?a b=it's%20me@home%20%26%20you%2F%3F%3D&n=5&c=%E4%B8%AD");
}

} // namespace
