#include "platform/foundation/RegexTimeLimit.h"
#include "platform/foundation/String.h"

#include <gtest/gtest.h>

namespace pf {
namespace {

TEST(StringRegexSearch, FirstMatchInUtf16Units) {
    struct Case {
        const char* text;
        const char* pattern;
        Range expected;
    } cases[] = {
        {"abc123", "[0-9]+", {3, 3}},
        {"中文ab", "[a-z]+", {2, 2}},   // CJK characters count one unit each
        {"😀x", "x", {2, 1}},            // a surrogate pair counts two
        {"ABC", "abc", {kNotFound, 0}}, // case-sensitive
        {"", "a*", {kNotFound, 0}},     // an empty text never matches
        {"bc", "a*", {0, 0}},           // an empty match at 0
        {"a\0b", "b", {kNotFound, 0}},  // (only "a" in the C string)
        {"xx", "(", {kNotFound, 0}},    // a pattern that does not compile finds nothing
        {"1234567890123", "[0-9]{7,12}", {0, 12}},
    };
    for (const auto& c : cases) {
        auto s = String::create(c.text);
        EXPECT_EQ(s->rangeOfString(c.pattern, kRegularExpressionSearch), c.expected) << c.text << " / " << c.pattern;
    }
    // Without the option the text is searched for literally.
    EXPECT_EQ(String::create("a+b")->rangeOfString("+", 0), (Range{1, 1}));
}

TEST(StringRegexSearch, NulInsideTheText) {
    auto s = String::create(std::string("a\0b", 3));
    EXPECT_EQ(s->rangeOfString("b", kRegularExpressionSearch), (Range{2, 1}));
}

TEST(StringRegexSearch, BacktrackingPastTheTimeLimitFindsNothing) {
    setRegexTimeLimit(5);
    const auto text = String::create(std::string(4000, 'a'));
    const char* email = "(([0-9a-zA-Z]+[-._+&])*[0-9a-zA-Z]+@([-0-9a-zA-Z]+[.])+[a-zA-Z]{2,6})";
    EXPECT_EQ(text->rangeOfString(email, kRegularExpressionSearch).location, kNotFound);
    EXPECT_EQ(String::create("me@example.com")->rangeOfString(email, kRegularExpressionSearch), (Range{0, 14}));
    setRegexTimeLimit(0);
    EXPECT_EQ(regexTimeLimit(), kDefaultRegexTimeLimit);
}

} // namespace
} // namespace pf
