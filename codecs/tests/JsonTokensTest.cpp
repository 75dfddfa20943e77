/*
 * Checks how the JSON parser reads single string and number tokens, and how its UTF-8 decoder
 * sorts byte sequences. Most cases are table rows: the token is set between array brackets and
 * parsed, and the one element or the failure message is compared with the row. String rows are
 * parsed twice, first strictly and then with bad Unicode replaced. Two tests work below the parse
 * call: one runs the string scanner on a state prepared by hand to compare hashes, the other calls
 * the code point converter directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "codecs/json/JCParseState.h"
#include "codecs/json/JCUnicode.h"
#include "codecs/tests/JsonTestSupport.h"

using jsontest::only;
using jsontest::parse;

namespace {

// U+FFFD in UTF-8, the character expected in place of bad Unicode when the replace option is set.
const std::string kReplacement = "\xEF\xBF\xBD";

// A string token between the brackets of an array: strict result, and result with bad Unicode replaced.
struct StringCase {
    const char* name;
    std::string body;
    std::string strict; // decoded text, or the message of the failure
    bool strictFails;
    std::string replaced; // decoded text with option 4, or the message of the failure
    bool replacedFails;
};

class JsonStringToken : public ::testing::TestWithParam<StringCase> {};

// Puts the body between quotes as it stands, so it must already be escaped as JSON source. A null
// result alone decides that the parse failed; the message is then returned in place of the text,
// which lets one column of the table hold either.
std::string outcome(const std::string& body, JCParseOptionFlags options, bool& failed) {
    auto parsed = parse("[\"" + body + "\"]", options);
    failed = parsed.result == nullptr;
    return failed ? parsed.message() : jsontest::text(only(parsed));
}

TEST_P(JsonStringToken, DecodesOrFails) {
    const StringCase& c = GetParam();
    bool failed = false;
    EXPECT_EQ(outcome(c.body, 0, failed), c.strict);
    // The next call of outcome overwrites the flag, so it has to be checked before the second
    // parse.
    EXPECT_EQ(failed, c.strictFails);
    EXPECT_EQ(outcome(c.body, JCParseOptionReplaceBadUnicode, failed), c.replaced);
    EXPECT_EQ(failed, c.replacedFails);
}

const char* const kIllegalEscape = "Illegal \\u Unicode escape sequence.";
const char* const kSecondEscape =
    "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence.";
const char* const kIllegalUtf8 = "Illegal UTF8 sequence found in \"\" string.";
const char* const kUtf8AtEnd = "End of buffer reached while parsing UTF8 in \"\" string.";

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringToken,
    ::testing::Values(
        StringCase{"Plain", "abc", "abc", false, "abc", false},
        StringCase{"Escapes", "\\\"\\\\\\/\\b\\f\\n\\r\\t", "\"\\/\b\f\n\r\t", false, "\"\\/\b\f\n\r\t", false},
        StringCase{"RawUtf8", "\xE4\xB8\xAD\xC3\xA9\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xC3\xA9\xF0\x9F\x98\x80", false,
                   "\xE4\xB8\xAD\xC3\xA9\xF0\x9F\x98\x80", false},
        StringCase{"BmpEscape", "\\u4E2d\\u00e9", "\xE4\xB8\xAD\xC3\xA9", false, "\xE4\xB8\xAD\xC3\xA9", false},
        StringCase{"SurrogatePair", "\\ud83d\\ude00", "\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80", false},
        StringCase{"RawTab", "a\tb", "Invalid character < 0x20 found in string: 0x09.", true,
                   "Invalid character < 0x20 found in string: 0x09.", true},
        StringCase{"BadEscape", "\\x", "Invalid escape sequence found in \"\" string.", true,
                   "Invalid escape sequence found in \"\" string.", true},
        StringCase{"BadHexDigit", "\\u12G4",
                   "Unexpected character found in \\u Unicode escape sequence.  Found 'G', expected [0-9a-fA-F].", true,
                   "Unexpected character found in \\u Unicode escape sequence.  Found 'G', expected [0-9a-fA-F].",
                   true},
        StringCase{"EscapedZero", "\\u0000", kIllegalEscape, true, kReplacement, false},
        StringCase{"EscapedNoncharacter", "a\\uFFFEb", kIllegalEscape, true, "a" + kReplacement + "b", false},
        StringCase{"EscapedFdd0", "\\uFDD0", kIllegalEscape, true, kReplacement, false},
        StringCase{"PairToNoncharacter", "\\ud83f\\udffe", kIllegalEscape, true, kReplacement, false},
        StringCase{"HighSurrogateThenQuote", "\\ud83d", kSecondEscape, true, kReplacement, false},
        StringCase{"HighSurrogateThenLetter", "\\ud83dx", kSecondEscape, true, kReplacement + "x", false},
        StringCase{"HighSurrogateThenOtherEscape", "\\ud83d\\n", kSecondEscape, true, kReplacement + "\n", false},
        StringCase{"HighSurrogateThenNonLow", "\\ud83d\\u0041", kIllegalEscape, true, kReplacement, false},
        StringCase{"LoneLowSurrogate", "\\ude00z", kIllegalEscape, true, kReplacement + "z", false},
        StringCase{"OverlongNul", "a\xC0\x80z", kIllegalUtf8, true, "a" + kReplacement + "z", false},
        StringCase{"EncodedSurrogate", "\xED\xA0\x80", kIllegalUtf8, true, kReplacement, false},
        StringCase{"RawNoncharacter", "\xEF\xBF\xBE", kIllegalUtf8, true, kReplacement, false},
        StringCase{"LoneContinuation", "\x80\x80", kIllegalUtf8, true, kReplacement + kReplacement, false}),
    [](const ::testing::TestParamInfo<StringCase>& info) { return std::string(info.param.name); });

// E2 announces three bytes and only two are there, so the option has no complete sequence to
// replace and both modes fail alike. Complete characters without a closing quote get the general
// message instead.
TEST(JsonStringTokens, SequenceAtTheEndOfTheInputFailsInBothModes) {
    for (JCParseOptionFlags options : {0u, JCParseOptionReplaceBadUnicode}) {
        auto parsed = parse("[\"\xE2\x82", options);
        EXPECT_EQ(parsed.message(), kUtf8AtEnd);
        parsed = parse("[\"abc", options);
        EXPECT_EQ(parsed.message(), "Invalid string.");
    }
}

// The hash must follow the decoded bytes and not the source text, so a raw character and its
// escape agree. The second check shows that the order of the bytes counts.
TEST(JsonStringTokens, HashIsTheSameWithOrWithoutEscapes) {
    jc::JCParseState state;
    ASSERT_TRUE(jc::jk_parseState_init(state, 0, nullptr, nullptr, false));
    uint8_t buffer[64];
    jc::jk_managedBuffer_setToStackBuffer(state.token.tokenBuffer, buffer, sizeof buffer);
    // Points the same state at a new token and rewinds the index, so one state and one buffer
    // serve all four tokens. The state holds a bare pointer into the token, which lives only as
    // long as the caller's expression; the hash is therefore read before returning. Each token has
    // a space after its closing quote, so the input does not end right at the quote.
    auto hashOf = [&](const std::string& token) {
        state.inputPtr = reinterpret_cast<const uint8_t*>(token.data());
        state.inputLength = static_cast<uint32_t>(token.size());
        state.atIndex = 0;
        EXPECT_TRUE(jc::jk_parse_string(state)) << token;
        return state.token.value.hash;
    };
    EXPECT_EQ(hashOf("\"a\xC3\xA9z\" "), hashOf("\"a\\u00e9\\u007a\" "));
    EXPECT_NE(hashOf("\"ab\" "), hashOf("\"ba\" "));
    jc::jk_managedBuffer_release(state.token.tokenBuffer);
    jc::jk_parseState_release(state);
}

// The types are Objective-C encodings: 'q' is a signed 64-bit integer, 'Q' an unsigned one and 'd'
// a double.
struct NumberCase {
    const char* name;
    const char* token;
    char type;                  // objCType of the result, 0 for a failure
    std::string valueOrMessage; // description of the value, or the message
};

class JsonNumberToken : public ::testing::TestWithParam<NumberCase> {};

TEST_P(JsonNumberToken, ConvertsOrFails) {
    const NumberCase& c = GetParam();
    auto parsed = parse(std::string("[") + c.token + "]");
    // A failed row has no element to convert, so it ends after the message check.
    if (c.type == 0) {
        EXPECT_EQ(parsed.result, nullptr);
        EXPECT_EQ(parsed.message(), c.valueOrMessage);
        return;
    }
    auto number = pf::as<pf::Number>(only(parsed));
    ASSERT_NE(number, nullptr) << parsed.message();
    EXPECT_EQ(number->objCType(), c.type);
    EXPECT_EQ(number->description(), c.valueOrMessage);
}

// Integers take the signed type up to 2^63 - 1 and the unsigned one from 2^63 to 2^64 - 1; one
// more fails instead of turning into a double. Negative integers have only the signed range.
// 1e-310 lies below the smallest normal double but can still be held as a subnormal, whereas
// 1e-400 is too small even for that. 0e-500 is exactly zero, so its exponent must not count as
// underflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonNumberToken,
    ::testing::Values(
        NumberCase{"Zero", "0", 'q', "0"}, NumberCase{"Negative", "-12", 'q', "-12"},
        NumberCase{"LargestSigned", "9223372036854775807", 'q', "9223372036854775807"},
        NumberCase{"TwoToThe63", "9223372036854775808", 'Q', "9223372036854775808"},
        NumberCase{"LargestUnsigned", "18446744073709551615", 'Q', "18446744073709551615"},
        NumberCase{"SmallestSigned", "-9223372036854775808", 'q', "-9223372036854775808"},
        NumberCase{"TwoToThe64", "18446744073709551616", 0,
                   "The value '18446744073709551616' exceeded the maximum value that could be represented: "
                   "18446744073709551615."},
        NumberCase{"BelowSmallestSigned", "-9223372036854775809", 0,
                   "The value '-9223372036854775809' exceeded the minimum value that could be represented: "
                   "-9223372036854775808."},
        NumberCase{"Fraction", "0.1", 'd', "0.1"}, NumberCase{"Exponent", "1.5E+3", 'd', "1500"},
        NumberCase{"NegativeExponent", "25e-1", 'd', "2.5"},
        NumberCase{"Overflow", "1e400", 0, "The value '1e400' could not be represented as a 'double' due to overflow."},
        NumberCase{"Underflow", "1e-400", 0,
                   "The value '1e-400' could not be represented as a 'double' due to underflow."},
        NumberCase{"Subnormal", "1e-310", 'd', "1e-310"}, NumberCase{"ZeroExponentUnderflow", "0e-500", 'd', "0"},
        NumberCase{"FractionWithoutDigits", "1.", 0, "Invalid number."},
        NumberCase{"ExponentWithoutDigits", "1e", 0, "Invalid number."},
        NumberCase{"ExponentSignWithoutDigits", "1e+", 0, "Invalid number."},
        NumberCase{"LoneMinus", "-", 0, "Invalid number."}, NumberCase{"MinusLetter", "-a", 0, "Invalid number."}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// An integer cannot hold a negative zero, so -0 has to become a double to keep its sign. The test
// looks at the sign bit because -0.0 compares equal to 0.0.
TEST(JsonNumberTokens, MinusZeroIsANegativeZeroDouble) {
    auto number = pf::as<pf::Number>(only(parse("[-0]")));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->objCType(), 'd');
    EXPECT_TRUE(std::signbit(number->doubleValue()));
    auto positive = pf::as<pf::Number>(only(parse("[0]")));
    EXPECT_EQ(positive->objCType(), 'q');
}

TEST(JsonUtf8Check, ClassifiesSequences) {
    struct Case {
        std::string bytes;
        int result;
        uint32_t codePoint;
        std::size_t consumed;
    };
    // Whatever is not well formed yields 0xFFFD, and the consumed count tells where decoding may
    // go on. F4 90 80 80 would be 0x110000, above the last code point, and is consumed whole. In
    // E2 28 A1 the second byte is no continuation, so only E2 is consumed and 28 is read again as
    // a character. E2 82 lacks its third byte and runs past the end. FF 80 also counts as running
    // past the end, not as ill formed.
    const Case cases[] = {
        {"\xC3\xA9", jc::JCUTF8WellFormed, 0xE9, 2},
        {"\xF0\x9F\x98\x80", jc::JCUTF8WellFormed, 0x1F600, 4},
        {"\xF4\x8F\xBF\xBD", jc::JCUTF8WellFormed, 0x10FFFD, 4},
        {"\xF4\x90\x80\x80", jc::JCUTF8IllFormed, 0xFFFD, 4},
        {"\xC1\xBF", jc::JCUTF8IllFormed, 0xFFFD, 2},
        {"\xE0\x80\x80", jc::JCUTF8IllFormed, 0xFFFD, 3},
        {"\xED\xBF\xBF", jc::JCUTF8IllFormed, 0xFFFD, 3},
        {"\xEF\xB7\x90", jc::JCUTF8IllFormed, 0xFFFD, 3},     // U+FDD0
        {"\xF0\x9F\xBF\xBF", jc::JCUTF8IllFormed, 0xFFFD, 4}, // U+1FFFF
        {"\xE2\x28\xA1", jc::JCUTF8IllFormed, 0xFFFD, 1},
        {"\xE2\x82", jc::JCUTF8RunsPastEnd, 0xFFFD, 2},
        {"\xF8\x88\x80\x80\x80", jc::JCUTF8IllFormed, 0xFFFD, 5},
        {"\xFF\x80", jc::JCUTF8RunsPastEnd, 0xFFFD, 2},
    };
    for (const Case& c : cases) {
        const auto* start = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const uint8_t* next = nullptr;
        uint32_t codePoint = 0;
        EXPECT_EQ(jc::ConvertSingleCodePointInUTF8(start, start + c.bytes.size(), &next, &codePoint), c.result)
            << c.bytes.size();
        EXPECT_EQ(codePoint, c.codePoint);
        EXPECT_EQ(static_cast<std::size_t>(next - start), c.consumed);
    }
}

} // namespace
