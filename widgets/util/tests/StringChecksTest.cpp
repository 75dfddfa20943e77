/*
 * Checks the text predicates, the prefix removal and the collection helpers of the widgets'
 * utilities by comparing their answers with fixed expectations. The larger tests run a table of
 * cases through one loop and put the case's text, prefix or key in the failure message, so that a
 * failing row can be found. The string checks take plain std::string values, while prefix removal
 * and the collection helpers work on pf objects, where identity, stored type and null handling are
 * tested too. The regex time limit is the one setting changed here that outlives a call, and the
 * test that changes it sets it to 0 again.
 */
#include "widgets/util/NSMutableArray+NMH.h"
#include "widgets/util/NSMutableDictionary+Extension.h"
#include "widgets/util/NSString+Match.h"

#include "platform/foundation/MutableArray.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/RegexTimeLimit.h"
#include "platform/foundation/String.h"

#include <gtest/gtest.h>

#include <string>

using namespace NSString_Match;

namespace {

// Each row names the check to run, so one table serves five functions; a new check needs an
// enumerator, rows and a case in the switch below.
TEST(StringChecks, Table) {
    enum Check { Email, Phone, UserName, Password, Account };
    struct Case {
        Check check;
        std::string text;
        bool expected;
    } cases[] = {
        // The empty string fails every check.
        {Email, "", false},
        {Phone, "", false},
        {UserName, "", false},
        {Password, "", false},
        {Account, "", false},
        {Email, "a.b+c@mail.example.com", true},
        {Email, "ab@example", false},
        {Email, "a@b.c", false},
        {Email, " a@b.com", false},
        {Email, "a@b.com ", false},
        // First-match rule: the first match at 0 is shorter than the text.
        {Phone, "1234567", true},
        {Phone, "123456789012", true},
        {Phone, "1234567890123", false},
        {Phone, "123456", false},
        {UserName, "a", false},
        {UserName, "ab", true},
        {UserName, std::string(20, 'x'), true},
        {UserName, std::string(21, 'x'), false},
        {UserName, "ab cd", false},
        {UserName, "\xE4\xB8\xAD\xE6\x96\x87", true},             // 中文: two ideographs, one each
        {UserName, "\xE4\xB8\x80" + std::string(19, 'a'), true},  // U+4E00 and 19 letters
        {UserName, "\xE9\xBE\xA5" + std::string(20, 'a'), false}, // U+9FA5 and 20 letters: 21
        {UserName, "\xE9\xBE\xA6z", false},                       // U+9FA6 lies outside
        {UserName, "a_1", true},
        {Password, "abc12", false},
        {Password, "abc123", true},
        {Password, std::string(21, '1'), false},
        {Password, "abc12!", false},
        {Account, "1" + std::string(10, '5'), true},  // 1 and ten digits
        {Account, "1" + std::string(9, '5'), false},  // ten digits beginning with 1
        {Account, "09" + std::string(8, '5'), true},  // 0 and 9 and eight digits
        {Account, "08" + std::string(8, '5'), false}, // 0 and 8 and eight digits
        {Account, "0" + std::string(10, '5'), true},
        {Account, "me@example.org", true},
        {Account, "12345678901x", false},
    };
    for (const auto& c : cases) {
        bool result = false;
        switch (c.check) {
        case Email:
            result = isEmailAddress(c.text);
            break;
        case Phone:
            result = isPhoneNumber(c.text);
            break;
        case UserName:
            result = isValidUserName(c.text);
            break;
        case Password:
            result = isPassword(c.text);
            break;
        case Account:
            result = isValidAccount(c.text);
            break;
        }
        // The check prints as its number in the enum, Email as 0 up to Account as 4.
        EXPECT_EQ(result, c.expected) << c.check << " " << c.text;
    }
}

// A text passes only if the first match found starts at 0 and covers all of it. Alternatives are
// tried from left to right, so "ab|abab" settles for two of the four characters of "abab" and the
// answer is no, although the second alternative would fit.
TEST(StringChecks, ShorterFirstMatchAtZeroAnswersNo) {
    EXPECT_FALSE(isMatchedByPattern("abab", "ab|abab")); // the first match is "ab"
    EXPECT_TRUE(isMatchedByPattern("abab", "abab|ab"));
    EXPECT_FALSE(isMatchedByPattern("xab", "ab")); // found, but not at 0
    EXPECT_FALSE(isMatchedByPattern("abc", "("));  // does not compile
}

TEST(StringChecks, RunawayBacktrackingAnswersNo) {
    // The limit stays in force for later matches, so it has to be set before the long text is
    // tried and put back at the end of the test.
    pf::setRegexTimeLimit(5);
    EXPECT_FALSE(isEmailAddress(std::string(4000, 'a')));
    // An ordinary address still passes under the same limit, so a search that was given up leaves
    // nothing behind that spoils the next one.
    EXPECT_TRUE(isEmailAddress("someone@example.com"));
    pf::setRegexTimeLimit(0);
}

// The prefix is taken off as often as it repeats: "abab-x" loses "ab" twice and leaves "-x". Only
// the exact prefix counts, so in the row with two spaces the newline ends the removal and the
// space after it stays.
TEST(StringChecks, RemovingARepeatedPrefix) {
    struct Case {
        const char* text;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"000123", "0", "123"}, {"0000", "0", ""},   {"  \n hi", " ", "\n hi"},
        {"abab-x", "ab", "-x"}, {"x00", "0", "x00"}, {"abc", "", "abc"},
        {"", "0", ""},
    };
    for (const auto& c : cases) {
        const auto text = pf::String::create(c.text);
        const auto result = stringByRemovingPrefix(text, c.prefix);
        EXPECT_EQ(result->utf8(), c.expected) << c.text;
        // With nothing to remove, the very object passed in must come back, not an equal copy. The
        // empty prefix has its own condition, so the check does not hang on what hasPrefix answers
        // for it.
        if (!pf::String::create(c.text)->hasPrefix(c.prefix) || !*c.prefix) {
            EXPECT_EQ(result, text) << c.text;
        }
    }
    EXPECT_EQ(stringByRemovingPrefix(nullptr, "0"), nullptr);
}

TEST(CollectionCategories, AddObjectOrNilKeepsEveryPositionFilled) {
    auto array = pf::MutableArray::create();
    NSMutableArray_NMH::addObjectOrNil(*array, pf::String::create("a"));
    NSMutableArray_NMH::addObjectOrNil(*array, nullptr);
    // This has to stop the test on failure, because the next line reads index 1.
    ASSERT_EQ(array->count(), 2u);
    EXPECT_EQ(array->objectAtIndex(1), pf::Id(pf::Null::null()));
}

TEST(CollectionCategories, DictionaryNumbersKeepTheirTypes) {
    using namespace NSMutableDictionary_Extension;
    auto d = pf::MutableDictionary::create();
    setInt(*d, -5, "int");
    // 4000000000 is above the largest 32-bit int, 2147483647, so this value shows that the number
    // is not squeezed through a signed type on its way in or out.
    setUnsignedInt(*d, 4000000000u, "uint");
    setFloat(*d, 1.5f, "float");
    setBool(*d, true, "bool");
    setInt(*d, 7, "replaced");
    setInt(*d, 8, "replaced");
    struct Case {
        const char* key;
        char type;
    } cases[] = {{"int", 'i'}, {"uint", 'I'}, {"float", 'f'}, {"bool", 'c'}};
    // The type codes tell the stored numbers apart: a bool is kept under the char code 'c', which
    // is why isBoolean is asked separately after the loop.
    for (const auto& c : cases) {
        const auto number = d->numberForKey(c.key);
        ASSERT_TRUE(number) << c.key;
        EXPECT_EQ(number->objCType(), c.type) << c.key;
    }
    EXPECT_TRUE(d->numberForKey("bool")->isBoolean());
    EXPECT_EQ(intForKey(*d, "int"), -5);
    EXPECT_EQ(unsignedIntForKey(*d, "uint"), 4000000000u);
    // 1.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(floatForKey(*d, "float"), 1.5f);
    EXPECT_TRUE(boolForKey(*d, "bool"));
    EXPECT_EQ(intForKey(*d, "replaced"), 8);
    // Six calls leave five entries, since the second value for "replaced" overwrote the first.
    EXPECT_EQ(d->count(), 5u);
    // Missing keys read as 0.
    EXPECT_EQ(intForKey(*d, "none"), 0);
    EXPECT_EQ(unsignedIntForKey(*d, "none"), 0u);
    EXPECT_EQ(floatForKey(*d, "none"), 0.0f);
    EXPECT_FALSE(boolForKey(*d, "none"));
}

} // namespace
