#include <gtest/gtest.h>

#include "platform/foundation/PercentEscaping.h"

using namespace pf;

namespace {

TEST(PercentEscapingTest, EscapesByThePlatformRuleWithTheCallersSets) {
    struct Case {
        std::string text;
        std::string alsoEscape;
        std::string leave;
        std::string escaped;
    } cases[] = {
        // The platform's own rule: reserved characters stay, the rest of what may not stand in a URL goes.
        {"a b&c=d/\xC3\xA9", "", "", "a%20b&c=d/%C3%A9"},
        {"\"<>{}|\\^`%\t\n\x7F", "", "", "%22%3C%3E%7B%7D%7C%5C%5E%60%25%09%0A%7F"},
        {"AZaz09-._~!*'();:@&=+$,/?#[]", "", "", "AZaz09-._~!*'();:@&=+$,/?#[]"},
        // Form values escape the reserved characters too: only letters, digits and "-._~" stay.
        {"a b&c=d/\xC3\xA9", kPercentEscapeReservedCharacters, "", "a%20b%26c%3Dd%2F%C3%A9"},
        {"~-._", std::string(kPercentEscapeReservedCharacters) + "\" ", "", "~-._"},
        {"!*'();:@&=+$,/?%#[]", kPercentEscapeReservedCharacters, "",
         "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        // The social kit's form value: the platform rule, then "&+,/:;=?@".
        {"a b&c", "&+,/:;=?@", "", "a%20b%26c"},
        // A pre-escaped token keeps its percent signs.
        {"ab%2Fc d", kPercentEscapeReservedCharacters, "%", "ab%2Fc%20d"},
        {"", "", "", ""},
        {std::string("a\0b", 3), "", "", "a%00b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentEscape(c.text, c.alsoEscape, c.leave), c.escaped) << c.text;
    }
}

TEST(PercentEscapingTest, UnescapesAndAnswersNothingOnABadEscape) {
    struct Case {
        std::string text;
        std::optional<std::string> text8;
        std::optional<std::string> bytes;
    } cases[] = {
        {"a%20b%26c%3Dd%2F%C3%A9", "a b&c=d/\xC3\xA9", "a b&c=d/\xC3\xA9"},
        {"a+b%2b%2B", "a+b++", "a+b++"},
        {"plain", "plain", "plain"},
        {"", "", ""},
        {"%", std::nullopt, std::nullopt},
        {"%2", std::nullopt, std::nullopt},
        {"%zz", std::nullopt, std::nullopt},
        {"ab%g0", std::nullopt, std::nullopt},
        {"%C3", std::nullopt, "\xC3"}, // a lone lead byte is no text
        {"%00", std::string("\0", 1), std::string("\0", 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentUnescape(c.text), c.text8) << c.text;
        EXPECT_EQ(percentUnescapeBytes(c.text), c.bytes) << c.text;
    }
    for (std::string text : {"a b&c=d/\xC3\xA9\xE4\xB8\xAD", "100% \"sure\"#[x]"}) {
        EXPECT_EQ(percentUnescape(percentEscape(text, kPercentEscapeReservedCharacters)), text);
    }
}

} // namespace
