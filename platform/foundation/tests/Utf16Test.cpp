/*
 * Pins down text handling in which lengths, indexes and ranges count UTF-16 units while the text
 * itself goes in and out as UTF-8. The free functions are tried on plain strings, and several
 * cases repeat the check through String so that both layers must agree. Two rules run through the
 * tests: a surrogate pair is not cut in half, and ill-formed bytes are replaced by U+FFFD rather
 * than rejected. The later tests build on this with searching, editing, trimming and reading
 * numbers from text.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/MutableString.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"

using namespace pf;

namespace {

const char* kGrin = "\xF0\x9F\x98\x80"; // U+1F600, a surrogate pair in UTF-16
const char* kTilde = "\xEF\xBD\x9E";    // U+FF5E, one unit above the surrogates

// Units are neither bytes nor characters: a three-byte CJK character is one unit, while "a", the
// pair and "b" make 1 + 2 + 1 = 4.
TEST(Utf16Test, LengthCountsUtf16Units) {
    struct Case {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0},
        {"a", 1},
        {"\xE4\xB8\xAD", 1},
        {kGrin, 2},
        {std::string("a") + kGrin + "b", 4},
        {"\xFF", 1},         // an ill-formed byte reads as one U+FFFD
        {"\xED\xA0\x80", 3}, // an encoded surrogate is ill-formed: three bytes, three units
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
        EXPECT_EQ(String::create(c.text)->length(), c.units) << c.text;
    }
}

TEST(Utf16Test, StringsKnowWhetherTheirTextIsWellFormed) {
    struct Case {
        std::string text;
        bool wellFormed;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xC3\xA9 \xE4\xB8\xAD", true},
        {kGrin, true},
        {"\xEF\xBF\xBE", true},  // a noncharacter is still well formed
        {"\xC0\x80", false},     // overlong
        {"\xED\xA0\x80", false}, // a surrogate
        {"\x80", false},
        {"\xE4\xB8", false}, // cut short
        {"\xF4\x90\x80\x80", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String::create(c.text)->isWellFormedUtf8(), c.wellFormed) << c.text;
        // Asked twice: the remembered answer is the same.
        auto string = String::create(c.text);
        string->isWellFormedUtf8();
        EXPECT_EQ(string->isWellFormedUtf8(), c.wellFormed) << c.text;
    }
    EXPECT_TRUE(String::createWellFormed("ok")->isWellFormedUtf8());

    // A mutable string asks again after every change.
    auto mutableString = MutableString::create("fine");
    // This first call matters: it gives the string an answer to remember, so the checks after
    // appendString() and setString() would catch one that had gone stale.
    EXPECT_TRUE(mutableString->isWellFormedUtf8());
    mutableString->appendString("\xFF");
    EXPECT_FALSE(mutableString->isWellFormedUtf8());
    mutableString->setString("fine again");
    EXPECT_TRUE(mutableString->isWellFormedUtf8());
}

// The text holds three units, the pair at 0 and 1 and "a" at 2. The range {1, 2} therefore starts
// inside the pair and grows back to {0, 3}, while an empty range at 0 stays empty. A range past
// the end is clipped, not refused.
TEST(Utf16Test, RangesNeverSplitSurrogatePairs) {
    std::string grinA = std::string(kGrin) + "a";
    struct Case {
        Range range;
        Range composed;
        std::string substring;
    } cases[] = {
        {{0, 1}, {0, 2}, kGrin}, // ends inside the pair: widened to the whole pair
        {{1, 1}, {0, 2}, kGrin}, // starts inside the pair
        {{1, 2}, {0, 3}, grinA}, {{2, 1}, {2, 1}, "a"},
        {{0, 0}, {0, 0}, ""},    {{3, 5}, {3, 0}, ""}, // clipped to the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16ComposedRange(grinA, c.range), c.composed) << c.range.location << "," << c.range.length;
        EXPECT_EQ(utf16Substring(grinA, c.range), c.substring);
    }
    // A prefix leaves out a pair that does not fit whole.
    EXPECT_EQ(utf16Prefix(grinA, 1), "");
    // The second unit would be the first half of the pair, so the prefix stops at one unit; a
    // limit of 3 has room for both halves.
    EXPECT_EQ(utf16Prefix("a" + std::string(kGrin), 2), "a");
    EXPECT_EQ(utf16Prefix("a" + std::string(kGrin), 3), "a" + std::string(kGrin));
}

TEST(Utf16Test, ConversionsReplaceBadInput) {
    std::string mixed = std::string("a\xE4\xB8\xAD") + kGrin;
    std::u16string units = utf8ToUtf16(mixed);
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D, and
    // its lower ten, 0x200, added to 0xDC00 give 0xDE00.
    EXPECT_EQ(units, (std::u16string{u'a', 0x4E2D, 0xD83D, 0xDE00}));
    EXPECT_EQ(utf16ToUtf8(units), mixed);
    // A high surrogate with no partner becomes U+FFFD alone; the "x" after it is kept. In the
    // other direction, the next line shows each byte of an overlong form replaced separately.
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
    EXPECT_EQ(utf8ToUtf16("\xC0\x80"), (std::u16string{0xFFFD, 0xFFFD}));
    EXPECT_TRUE(isValidUtf8(mixed));
    EXPECT_FALSE(isValidUtf8("\xC0\x80"));
    EXPECT_FALSE(isValidUtf8("\xE2\x82"));
}

TEST(Utf16Test, CompareUsesUtf16OrderNotByteOrder) {
    struct Case {
        std::string a, b;
        int expected;
    } cases[] = {
        {kTilde, kGrin, 1}, // bytes EF.. < F0.., but units FF5E > D83D
        {kGrin, kTilde, -1},
        {"a", "b", -1},
        {"ab", "a", 1},
        {"", "", 0},
        {std::string("x") + kGrin, std::string("x") + kGrin, 0},
        {"\xEE\x80\x80", kGrin, 1},  // U+E000 sorts after the surrogates
        {"\xED\x9F\xBF", kGrin, -1}, // U+D7FF before them
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareUtf16(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // The cast relies on ComparisonResult using the same -1, 0 and 1 as compareUtf16().
        EXPECT_EQ(String::create(c.a)->compare(*String::create(c.b)), static_cast<ComparisonResult>(c.expected));
    }
    // The sharp s folds to "ss", so texts of different lengths can be equal. The literal is split
    // because "e" is a hex digit and would otherwise be read as part of the \x9F escape.
    EXPECT_EQ(caseInsensitiveCompareUtf16("Stra\xC3\x9F"
                                          "e",
                                          "STRASSE"),
              0);
    // By unit value "a" (97) would follow "B" (66); folding case first puts it before.
    EXPECT_EQ(caseInsensitiveCompareUtf16("a", "B"), -1);
}

TEST(Utf16Test, StringIndexingAndSearch) {
    auto s = String::create(std::string(kGrin) + "ab");
    EXPECT_EQ(s->characterAtIndex(0), 0xD83D);
    EXPECT_EQ(s->characterAtIndex(1), 0xDE00);
    EXPECT_EQ(s->characterAtIndex(3), u'b');
    EXPECT_EQ(s->rangeOfString("b"), (Range{3, 1}));
    EXPECT_EQ(s->rangeOfString("zz").location, kNotFound);
    EXPECT_EQ(s->substringFromIndex(2)->utf8(), "ab");
    // Index 1 falls inside the pair and the substring widens to take it whole, unlike
    // utf16Prefix(), which drops a pair that does not fit.
    EXPECT_EQ(s->substringToIndex(1)->utf8(), kGrin);
    try {
        // The text has four units and this range ends at 7. The String method throws here, where
        // utf16Substring() clips.
        s->substringWithRange({2, 5});
        FAIL() << "expected a range exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSRangeException");
    }
    EXPECT_THROW(s->characterAtIndex(4), Exception);

    auto m = MutableString::create("a" + std::string(kGrin) + "b");
    m->deleteCharactersInRange({2, 1}); // inside the pair: the whole pair goes
    EXPECT_EQ(m->utf8(), "ab");
    EXPECT_EQ(m->length(), 2u);
    m->insertString(kGrin, 1);
    EXPECT_EQ(m->length(), 4u);
    // The return value is the number of replacements made.
    EXPECT_EQ(m->replaceOccurrencesOfString("a", "xy"), 1u);
    EXPECT_EQ(m->utf8(), "xy" + std::string(kGrin) + "b");
}

TEST(Utf16Test, TrimmingByCharacterSets) {
    auto padded = String::create("\xE3\x80\x80 \t hi there\n\r "); // U+3000 ideographic space first
    EXPECT_EQ(padded->stringByTrimmingCharactersInSet(CharacterSet::whitespaceAndNewlineCharacterSet())->utf8(),
              "hi there");
    // This set has no line breaks, so trimming at the end removes the last space and stops at
    // "\r". The space inside "hi there" survives in both calls because only the ends are trimmed.
    EXPECT_EQ(padded->stringByTrimmingCharactersInSet(CharacterSet::whitespaceCharacterSet())->utf8(), "hi there\n\r");
    EXPECT_EQ(String::create(" \n ")
                  ->stringByTrimmingCharactersInSet(CharacterSet::whitespaceAndNewlineCharacterSet())
                  ->utf8(),
              "");
    EXPECT_TRUE(CharacterSet::decimalDigitCharacterSet().characterIsMember(0x0661)); // ARABIC-INDIC ONE
    EXPECT_FALSE(CharacterSet::decimalDigitCharacterSet().characterIsMember('x'));
    EXPECT_TRUE(CharacterSet::newlineCharacterSet().characterIsMember(0x2028));
    EXPECT_FALSE(CharacterSet::newlineCharacterSet().characterIsMember(' '));
    // The emoji is a single member of the set although it takes two units, so trimming must
    // compare whole code points.
    auto set = CharacterSet::characterSetWithCharactersInString(std::string("-") + kGrin);
    EXPECT_EQ(String::create(std::string(kGrin) + "-x-")->stringByTrimmingCharactersInSet(set)->utf8(), "x");
}

// Reading stops at the first character that does not fit: "3.5e2x" gives 3 as an integer but 350
// as a double. Integers too large for their type are clamped to its limits. The boolean is not
// derived from the double, since ".5" is false, and it accepts words such as "YES" and "t" that
// have no numeric value.
TEST(Utf16Test, StringsReadLeadingNumbers) {
    struct Case {
        const char* text;
        int intValue;
        long long longLongValue;
        double doubleValue;
        bool boolValue;
    } cases[] = {
        {" 42abc", 42, 42, 42, true},
        {"-7", -7, -7, -7, true},
        {"abc", 0, 0, 0, false},
        {"3.5e2x", 3, 3, 350, true},
        {"+0012", 12, 12, 12, true},
        {"99999999999", INT_MAX, 99999999999LL, 99999999999.0, true},
        {"-99999999999999999999", INT_MIN, LLONG_MIN, -99999999999999999999.0, true},
        {"YES", 0, 0, 0, true},
        {"no", 0, 0, 0, false},
        {"t", 0, 0, 0, true},
        {"", 0, 0, 0, false},
        {".5", 0, 0, 0.5, false},
    };
    for (const auto& c : cases) {
        auto s = String::create(c.text);
        EXPECT_EQ(s->intValue(), c.intValue) << c.text;
        EXPECT_EQ(s->longLongValue(), c.longLongValue) << c.text;
        EXPECT_DOUBLE_EQ(s->doubleValue(), c.doubleValue) << c.text;
        EXPECT_EQ(s->boolValue(), c.boolValue) << c.text;
    }
}

} // namespace
