/*
 * Table-driven checks that fix the observable behaviour of the social kit's string, URL, date,
 * device, signature, encoding and error helpers. Most tests list inputs beside expected results
 * and loop over them, streaming the input into the failure message so the failing row can be told
 * apart. The helpers are called statically and need no set-up, apart from the date test, which
 * needs a run loop driver for its clock, and the alert test, which swaps the shared presenter and
 * has to put it back.
 */
#include "platform/foundation/Date.h"
#include "platform/foundation/Literals.h"
#include "platform/testing/RunLoopDriver.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Escaping works on UTF-8 bytes with upper-case hex digits, so one Chinese character becomes three
// escapes. A space turns into %20 and not a plus sign, which is why a literal plus has to become
// %2B. Marks such as $ and the square brackets pass through unchanged.
TEST(SocialUtilityTest, EncodeStringEscapesFormValues) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a b&c", "a%20b%26c"},
        {"&+,/:;=?@", "%26%2B%2C%2F%3A%3B%3D%3F%40"},
        {"\t#<>\"\n", "%09%23%3C%3E%22%0A"},
        {"100%", "100%25"},
        {"AZaz09-._~!*'()$[]", "AZaz09-._~!*'()$[]"},
        {"中", "%E4%B8%AD"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(VDSocialUtility::encodeString(text), expected) << text;
    }
}

// A piece counts only if splitting it at "=" gives exactly two parts. In "a=1=2&b&c=" the first
// piece has three parts and the second has one, so both are dropped, while "c=" keeps an empty
// value. A malformed escape such as %zz stays as written.
TEST(SocialUtilityTest, ParseURLParamsKeepsPairsOfTwoParts) {
    struct Case {
        std::string query;
        std::map<std::string, std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"access_token=x%2By&expires_in=90", {{"access_token", "x+y"}, {"expires_in", "90"}}},
        {"a=1=2&b&c=", {{"c", ""}}},
        {"name=%E4%B8%AD", {{"name", "中"}}},
        {"bad=%zz&ok=1", {{"bad", "%zz"}, {"ok", "1"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VDSocialUtility::parseURLParams(c.query), c.expected) << c.query;
    }
}

// Parameters are found after "#" as well as after "?". A missing name gives nullopt, while a name
// with nothing after "=" gives an empty string, and callers can tell the two apart.
TEST(SocialUtilityTest, ValueFromUrlTakesTheFirstOccurrence) {
    struct Case {
        std::string url, name;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"http://h/p?code=12&x=1", "code", "12"},  {"http://h/p?x=1&code=a%20b", "code", "a b"},
        {"http://h/p#code=1&code=2", "code", "1"}, {"http://h/p?x=1", "code", std::nullopt},
        {"http://h/p?code=", "code", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VDSocialUtility::getValueStringFromUrl(c.url, c.name), c.expected) << c.url;
    }
}

TEST(SocialUtilityTest, DateFromStringTable) {
    pf::RunLoopDriver driver;
    // Expected dates are worked out from this one reading, so they match only while the clock the
    // utility reads stands still between here and the calls.
    double now = driver.now();
    struct Case {
        std::optional<std::string> text;
        std::optional<double> expected; // seconds since the reference date; nothing for no date
    };
    // The text is a number of seconds from now, read from its leading digits: "12abc" counts as
    // 12. Zero and text without a number both mean a date that never comes, and only absent text
    // gives no date.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt}, {"90", now + 90},    {"-5", now - 5}, {"0", pf::kDistantFuture},
        {"abc", pf::kDistantFuture},  {"12abc", now + 12},
    };
    for (const auto& c : cases) {
        auto date = VDSocialUtility::getDateFromString(c.text);
        // Stops the test on a mismatch, so that the dereferences of expected and text below are
        // reached only when both hold a value.
        ASSERT_EQ(date != nullptr, c.expected.has_value()) << c.text.value_or("(nil)");
        if (date) {
            EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), *c.expected) << *c.text;
        }
    }
}

TEST(SocialUtilityTest, ModelAndDensityTable) {
    struct Case {
        std::string machine, name;
        int ppi;
    };
    // The rows sit on the edges of the model ranges: iPad2,4 is still an iPad2 but iPad2,5 is an
    // iPadmini, and iPad4,3 falls between two known groups. Simulators and unknown machines have a
    // density of 0.
    const std::vector<Case> cases = {
        {"i386", "Simulator", 0},
        {"x86_64", "Simulator", 0},
        {"iPhone2,1", "iPhone3GS", 163},
        {"iPhone3,3", "iPhone4", 326},
        {"iPhone4,1", "iPhone4s", 326},
        {"iPhone5,2", "iPhone5", 326},
        {"iPhone6,1", "iPhone5s", 326},
        {"iPod4,1", "iPodTouch4", 326},
        {"iPod5,1", "iPodTouch5", 326},
        {"iPad2,1", "iPad2", 132},
        {"iPad2,4", "iPad2", 132},
        {"iPad2,5", "iPadmini", 163},
        {"iPad2,7", "iPadmini", 163},
        {"iPad3,1", "iPad3", 264},
        {"iPad3,3", "iPad3", 264},
        {"iPad3,4", "iPad4", 264},
        {"iPad3,6", "iPad4", 264},
        {"iPad4,1", "iPad5", 264},
        {"iPad4,2", "iPad5", 264},
        {"iPad4,4", "iPadmini2", 326},
        {"iPad4,5", "iPadmini2", 326},
        {"iPad4,3", "other", 0},
        {"iPad2,8", "other", 0},
        {"iPhone7,2", "other", 0},
        {"", "other", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VDSocialUtility::machineName(c.machine), c.name) << c.machine;
        EXPECT_EQ(VDSocialUtility::devicePpi(c.machine), c.ppi) << c.machine;
    }
}

TEST(SocialUtilityTest, SignatureSortsNamesWithoutRegardToCaseAndSkipsFiles) {
    // A byte-wise sort would put "Title" first, as "T" precedes "a" in ASCII; ignoring case puts
    // it last. The Data value is left out, pairs are joined without a separator or escaping, and
    // the secret is appended at the end.
    auto params = pf::dict({{"b", pf::str("2")},
                            {"Title", pf::str("T")},
                            {"a", pf::str("1")},
                            {"pic", pf::Data::create(std::string("bytes"))},
                            {"c", pf::str("&=")}});
    EXPECT_EQ(VDSocialUtility::generateSig(*params, "secret"), pf::md5Hex("a=1b=2c=&=Title=Tsecret"));
    EXPECT_EQ(VDSocialUtility::md5HexDigest("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(SocialUtilityTest, Base64UnderTheKitsNames) {
    EXPECT_EQ(VDSocialUtility::stringByEncodingData("hello"), "aGVsbG8=");
    // Sixty bytes encode to 80 characters, beyond the 76 at which MIME encoders break lines, so a
    // wrapping encoder would fail here.
    EXPECT_EQ(VDSocialUtility::stringByEncodingData(std::string(60, 'x')).value().find('\n'), std::string::npos);
    // Empty input gives no value, not an empty string.
    EXPECT_EQ(VDSocialUtility::stringByEncodingData(""), std::nullopt);
    EXPECT_EQ(VDSocialUtility::baseEncode("hello", 5, ZRBase64::webSafeCharset(), false), "aGVsbG8");
    EXPECT_TRUE(VDSocialUtility::isGifImage("GIF89a..."));
    EXPECT_FALSE(VDSocialUtility::isGifImage("GIF"));
}

TEST(SocialUtilityTest, ErrorAlertCarriesCodeAndMessage) {
    auto alerts = std::make_shared<socialtest::AlertRecorder>();
    VDSocialUtility::setAlertPresenter(alerts);
    VDSocialUtility::showErrorAlertWithError(VDSocialError::errorWithErrorCode(1001, "目前网络不可用"));
    // The presenter is shared by the whole process. It is cleared before the assertions because a
    // failing ASSERT returns at once and would leave the recorder installed for later tests.
    VDSocialUtility::setAlertPresenter(nullptr);
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].title, "发生错误");
    EXPECT_EQ(alerts->alerts[0].message, "错误ID:1001\n错误信息:目前网络不可用");
    EXPECT_EQ(alerts->alerts[0].button, "确定");
}

TEST(SocialUtilityTest, ErrorFromAReplyTakesCodeAndMessage) {
    // The code is accepted as text or as a number. Without a message the developer description is
    // empty, and the localized description falls back to one that contains the domain.
    auto error = VDSocialError::errorWithResponseInfo(
        *pf::dict({{"error_code", pf::str("21")}, {"error_msg", pf::str("expired")}}));
    EXPECT_EQ(error->domain(), "Dadid Ovariv UVU");
    EXPECT_EQ(error->code(), 21);
    EXPECT_EQ(error->localizedDescription(), "expired");
    auto bare = VDSocialError::errorWithResponseInfo(*pf::dict({{"error_code", pf::num(3)}}));
    EXPECT_FALSE(bare->devErrorDescription());
    EXPECT_NE(bare->localizedDescription().find("Dadid Ovariv UVU"), std::string::npos);
}

} // namespace
