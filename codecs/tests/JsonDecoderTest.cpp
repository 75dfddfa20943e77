/*
 * Checks the JSON decoder from text to objects: the error reported for malformed input, the values
 * built from valid input, and the effect of options, value cache and mutability. Failures sit in
 * one parameter table that a single test walks through; the successful parses have tests of their
 * own. Many comparisons are between pointers rather than values, because the decoder shares
 * objects for constants and, with its cache on, for equal tokens. Several tests reuse one decoder
 * on purpose to see what one parse leaves behind for the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "codecs/tests/JsonTestSupport.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Null.h"

using jsontest::parse;
using jsontest::raised;

namespace {

// Kept once because many rows of the table expect this same text, whatever the unreadable input
// was.
const char* const kUnexpectedToken =
    "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";

// One malformed input with the error it must give. The name labels the row in test listings and
// becomes part of the test's name, so it has to be unique and made of characters valid in an
// identifier.
struct FailureCase {
    const char* name;
    std::string input;
    JCParseOptionFlags options;
    std::string message;
    // A byte offset, not a character count. Errors about a well-formed token in the wrong place
    // give the offset just after it: in "[1,]" the bracket is at 3 and the value is 4. Text that
    // forms no token gives the offset where reading stopped, as 1 in "[nul]".
    unsigned long long atIndex;
    // Counted from 1.
    unsigned long long line;
};

// Test listings name a case by its name rather than by its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonDecoderFailure : public ::testing::TestWithParam<FailureCase> {};

// Domain and code are the same for all failures; message, offset and line tell them apart. The
// error is asserted before use because the checks after it read through the pointer.
TEST_P(JsonDecoderFailure, ReportsFirstErrorWithPosition) {
    const FailureCase& c = GetParam();
    auto parsed = parse(c.input, c.options);
    EXPECT_EQ(parsed.result, nullptr);
    ASSERT_NE(parsed.error, nullptr);
    EXPECT_EQ(parsed.error->domain(), "JCErrorDomain");
    EXPECT_EQ(parsed.error->code(), -1);
    EXPECT_EQ(parsed.message(), c.message);
    EXPECT_EQ(parsed.atIndex(), c.atIndex);
    EXPECT_EQ(parsed.line(), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonDecoderFailure,
    ::testing::Values(
        FailureCase{"Empty", "", 0, "Reached the end of the buffer.", 0, 1},
        FailureCase{"SpacesOnly", "   ", 0, kUnexpectedToken, 3, 1},
        FailureCase{"TopLevelString", "\"abc\" ", 0, "Expected either '[' or '{'.", 5, 1},
        FailureCase{"TopLevelNumberAndSpace", "12 ", 0, "Expected either '[' or '{'.", 2, 1},
        FailureCase{"TopLevelNumberAtEnd", "12", 0, "Invalid number.", 2, 1},
        FailureCase{"TopLevelLiteralAtEnd", "true", 0, kUnexpectedToken, 0, 1},
        FailureCase{"TrailingText", "[1] x", 0,
                    "A valid JSON object was parsed but there were additional non-white-space characters remaining.", 4,
                    1},
        FailureCase{"TrailingComma", "[1,]", 0, "Unexpected ']'.", 4, 1},
        FailureCase{"LeadingComma", "[,1]", 0, "Unexpected ','.", 2, 1},
        FailureCase{"TwoValues", "[1 2]", 0, "Unexpected value.", 4, 1},
        FailureCase{"LeadingZero", "[01]", 0, "Unexpected value.", 3, 1},
        FailureCase{"NumberKey", "{1:2}", 0, "Expected a \"STRING\" or a '}', not '1'", 2, 1},
        FailureCase{"NumberKeyAfterComma", "{\"a\":1, 2}", 0, "Expected a \"STRING\", not '2'", 9, 1},
        FailureCase{"CloseAfterComma", "{\"a\":1,}", 0, "Unexpected '}'.", 8, 1},
        FailureCase{"StringAfterValue", "{\"a\":1 \"b\":2}", 0, "Unexpected string.", 10, 1},
        FailureCase{"MissingColon", "{\"a\" 1}", 0, "Expected ':'.", 6, 1},
        FailureCase{"CloseAfterColon", "{\"a\":}", 0, "Expected a value or a '}', not '}'", 6, 1},
        FailureCase{"ColonInArray", "[:]", 0, "Expected a value or a ']', not ':'", 2, 1},
        FailureCase{"ColonAfterValue", "[1 :]", 0, "Expected a comma or a ']', not ':'", 4, 1},
        FailureCase{"ColonAfterComma", "[1,:]", 0, "Expected a value, not ':'", 4, 1},
        FailureCase{"NumberRunsToEnd", "[1", 0, "Invalid number.", 2, 1},
        FailureCase{"LiteralRunsToEnd", "[true", 0, kUnexpectedToken, 1, 1},
        FailureCase{"UnclosedArray", "[1,", 0, "Reached the end of the buffer.", 3, 1},
        FailureCase{"UnclosedArrayBeforeSpace", "[1,2 ", 0, kUnexpectedToken, 5, 1},
        FailureCase{"LineCommentWithoutOption", "// c\n[1]", 0, kUnexpectedToken, 0, 1},
        FailureCase{"UnclosedBlockComment", "/* x [1]", JCParseOptionAllowComments, kUnexpectedToken, 8, 1},
        FailureCase{"SlashWithoutComment", "/ [1]", JCParseOptionAllowComments, kUnexpectedToken, 0, 1},
        FailureCase{"LineBreaksCount", "[\n\n1,]", 0, "Unexpected ']'.", 6, 3},
        FailureCase{"CrLfCountsOnce", "[\r\n\r1,]", 0, "Unexpected ']'.", 7, 3},
        FailureCase{"UnicodeLineBreaks", "[\xE2\x80\xA8\xC2\x85 1,]", JCParseOptionUnicodeLineBreaks, "Unexpected ']'.",
                    10, 3},
        FailureCase{"UnicodeLineBreakWithoutOption", "[\xE2\x80\xA8 1]", 0, kUnexpectedToken, 1, 1},
        FailureCase{"CommentLinesCount", "/*\n*/ // x\n[1,]", JCParseOptionAllowComments, "Unexpected ']'.", 15, 3},
        FailureCase{"ByteOrderMark", "\xEF\xBB\xBF[1]", 0, kUnexpectedToken, 0, 1},
        FailureCase{"BadLiteral", "[nul]", 0, kUnexpectedToken, 1, 1},
        FailureCase{"LiteralFollowedByLetters", "[truex]", 0, kUnexpectedToken, 5, 1},
        FailureCase{"TooDeep", std::string(513, '[') + std::string(513, ']'), 0,
                    "Nesting depth exceeds the maximum of 512.", 513, 1}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// One object with ten members covers each kind of value, plus a nested array, a nested object and
// an empty string.
TEST(JsonDecoder, DecodesEveryKindOfValue) {
    auto parsed = parse("{\"s\":\"text\",\"i\":-12,\"u\":12,\"d\":1.5,\"t\":true,\"f\":false,\"n\":null,"
                        "\"a\":[1,[2]],\"o\":{\"k\":\"v\"},\"e\":\"\"}");
    ASSERT_EQ(parsed.error, nullptr) << parsed.message();
    auto object = pf::as<pf::Dictionary>(parsed.result);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->className(), "JCDictionary");
    EXPECT_EQ(object->count(), 10u);
    EXPECT_EQ(jsontest::text(object->objectForKey("s")), "text");
    auto i = pf::as<pf::Number>(object->objectForKey("i"));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->objCType(), 'q');
    EXPECT_EQ(i->longLongValue(), -12);
    // An unsigned-looking 12 gets the same signed 64-bit type as -12.
    EXPECT_EQ(pf::as<pf::Number>(object->objectForKey("u"))->objCType(), 'q');
    EXPECT_EQ(pf::as<pf::Number>(object->objectForKey("d"))->objCType(), 'd');
    // These compare pointers: true, false, null and the empty string must be the platform's shared
    // objects, not equal ones made for this parse.
    EXPECT_EQ(object->objectForKey("t"), pf::Number::trueValue());
    EXPECT_EQ(object->objectForKey("f"), pf::Number::falseValue());
    EXPECT_EQ(object->objectForKey("n"), pf::Null::null());
    EXPECT_EQ(object->objectForKey("e"), pf::String::empty());
    auto array = pf::as<pf::Array>(object->objectForKey("a"));
    ASSERT_NE(array, nullptr);
    EXPECT_STREQ(array->className(), "JCArray");
    EXPECT_EQ(pf::as<pf::Array>(array->objectAtIndex(1))->count(), 1u);
    EXPECT_EQ(jsontest::text(pf::as<pf::Dictionary>(object->objectForKey("o"))->objectForKey("k")), "v");
}

// Some of these inputs also stand in the failure table without their option. The last row needs no
// option, since white space after the value is not trailing text. In the third row the line
// comment is ended by a Unicode paragraph separator, which works only with the line break option
// added. A line comment may also end with the buffer, as in the second row.
TEST(JsonDecoder, OptionsAcceptWhatStrictParsingRefuses) {
    struct Case {
        const char* input;
        JCParseOptionFlags options;
        std::size_t count;
    };
    const Case cases[] = {
        {"// c\n[1]", JCParseOptionAllowComments, 1},
        {"[1, /* two\n */ 2] // end", JCParseOptionAllowComments, 2},
        {"// c\xE2\x80\xA9[1]", JCParseOptionAllowComments | JCParseOptionUnicodeLineBreaks, 1},
        {"[1] x", JCParseOptionAllowTrailingText, 1},
        {"[1]\n\n", 0, 1},
    };
    for (const Case& c : cases) {
        auto decoder = JSONDecoder::decoderWithParseOptions(c.options);
        std::shared_ptr<pf::Error> error;
        std::string text = c.input;
        auto array = pf::as<pf::Array>(decoder->objectWithUTF8String(text.data(), text.size(), &error));
        ASSERT_NE(array, nullptr) << c.input << ": " << (error ? error->localizedDescription() : "");
        EXPECT_EQ(array->count(), c.count) << c.input;
    }
}

// Goes down through array, object and array, since a mutable parse must reach the innermost
// container too. The last check is the counterpart: without the flag the result is immutable.
TEST(JsonDecoder, MutableParseGivesMutableContainersAtEveryLevel) {
    auto parsed = parse("[{\"a\":[1]}]", 0, true);
    auto outer = pf::as<JCArray>(parsed.result);
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->isMutable());
    auto inner = pf::as<JCDictionary>(outer->objectAtIndex(0));
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->isMutable());
    EXPECT_TRUE(pf::as<JCArray>(inner->objectForKey("a"))->isMutable());
    EXPECT_FALSE(pf::as<JCArray>(parse("[1]").result)->isMutable());
}

// The repeated key replaces the first value instead of adding an entry, so the count is 2 and "a"
// gives 3.
TEST(JsonDecoder, LaterDuplicateKeyWins) {
    auto object = pf::as<pf::Dictionary>(parse("{\"a\":1,\"b\":2,\"a\":3}").result);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->count(), 2u);
    EXPECT_EQ(pf::intValue(object->objectForKey("a")), 3);
}

// Both readers (the fast one and the token reader, which takes comments) tell whether a parse met a huge number.
TEST(JsonDecoder, TellsWhetherTheLastParseReadAHugeNumber) {
    struct Case {
        std::string text;
        bool huge;
    };
    // A 1 and 300 zeros make 301 digits, one more than the 300 nines of the row that is not huge.
    const std::string digits301 = "1" + std::string(300, '0');
    // The rows place the limit between 300 and 301, both for the exponent and for the digits
    // before the point. The value itself does not matter: 0E+999 is zero and still counts.
    // Negative exponents do not count, and leading zeros in an exponent are skipped, so the long
    // one reads as 400.
    const Case cases[] = {
        {"[1,2.5,-3e10,1e300,0e-999,-1e-300]", false},
        {"[1e301]", true},
        {"[0E+999]", true},
        {"[1,{\"a\":-0.0e00000000000000000000400}]", true},
        {"[" + digits301 + ".5]", true},
        {"[" + std::string(300, '9') + ".5]", false},
        {"[/* c */ 1e301]", true},
        {"[/* c */ 1e300]", false},
    };
    // One decoder serves all rows, so a false row after a true one shows that each parse starts
    // the flag anew.
    auto decoder = JSONDecoder::decoderWithParseOptions(JCParseOptionAllowComments);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A huge number is reported through the flag and is not a parse error.
        EXPECT_NE(decoder->objectWithUTF8String(c.text.data(), c.text.size()), nullptr);
        EXPECT_EQ(decoder->lastParseReadHugeNumber(), c.huge);
    }
}

TEST(JsonDecoder, CacheHandsBackTheSameObjectForEqualTokens) {
    auto decoder = JSONDecoder::decoder();
    const std::string text = "[\"abc\",\"a\\u0062c\",12,12,1.5,1.5,-3,\"x\"]";
    auto first = pf::as<pf::Array>(decoder->objectWithUTF8String(text.data(), text.size()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectAtIndex(0), first->objectAtIndex(1)); // escapes decode to the same bytes
    EXPECT_EQ(first->objectAtIndex(2), first->objectAtIndex(3));
    EXPECT_EQ(first->objectAtIndex(4), first->objectAtIndex(5));

    auto second = pf::as<pf::Array>(decoder->objectWithUTF8String(text.data(), text.size()));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->isEqual(*second));
    for (std::size_t i = 0; i < first->count(); i++)
        EXPECT_EQ(first->objectAtIndex(i), second->objectAtIndex(i));

    decoder->clearCache();
    auto third = pf::as<pf::Array>(decoder->objectWithUTF8String(text.data(), text.size()));
    EXPECT_TRUE(first->isEqual(*third));
    // The first result is still alive here, so its string's address cannot have been reused and a
    // differing pointer means a new object.
    EXPECT_NE(first->objectAtIndex(0), third->objectAtIndex(0));
}

// Without the cache every token becomes an object of its own, as a reader without a cache makes them; the cache
// keeps what it held and serves again once switched back on.
TEST(JsonDecoder, WithoutTheCacheEqualTokensGiveEqualObjectsOfTheirOwn) {
    auto decoder = JSONDecoder::decoder();
    ASSERT_TRUE(decoder->cachesValues());
    const std::string text = "[\"abc\",\"a\\u0062c\",12,12,1.5,-3,{\"k\":\"abc\",\"n\":12}]";
    // This parse runs with the cache on, as it is by default, and fills it with the objects that
    // the later parses are compared against.
    auto cached = pf::as<pf::Array>(decoder->objectWithUTF8String(text.data(), text.size()));
    ASSERT_NE(cached, nullptr);

    decoder->setCachesValues(false);
    EXPECT_FALSE(decoder->cachesValues());
    auto first = pf::as<pf::Array>(decoder->objectWithUTF8String(text.data(), text.size()));
    auto second = pf::as<pf::Array>(decoder->objectWithUTF8String(text.data(), text.size()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->isEqual(*cached));
    EXPECT_TRUE(second->isEqual(*cached));
    EXPECT_NE(first->objectAtIndex(0), first->objectAtIndex(1));
    EXPECT_NE(first->objectAtIndex(2), first->objectAtIndex(3));
    // One index for each distinct value: string, integer, double and negative integer. Indexes 1
    // and 3 only repeat their neighbours, and 6 is a container.
    for (std::size_t i : {0u, 2u, 4u, 5u}) {
        EXPECT_NE(first->objectAtIndex(i), second->objectAtIndex(i)) << i;
        EXPECT_NE(first->objectAtIndex(i), cached->objectAtIndex(i)) << i;
    }

    decoder->setCachesValues(true);
    auto again = pf::as<pf::Array>(decoder->objectWithUTF8String(text.data(), text.size()));
    ASSERT_NE(again, nullptr);
    // Stops before index 6, the nested object. The first six must be the very objects from before
    // the cache was switched off.
    for (std::size_t i = 0; i < 6; i++)
        EXPECT_EQ(again->objectAtIndex(i), cached->objectAtIndex(i)) << i;
}

// Checks that parsing still gives complete results once the decoder has to move from its initial
// buffers to larger ones.
TEST(JsonDecoder, ManyValuesOutgrowTheScratchStackAndTokenBuffer) {
    // More pending values than the on-stack object stack holds, nested, and a long escaped string.
    std::string text = "[[";
    for (int i = 0; i < 3000; i++)
        text += std::to_string(i) + ",";
    text += "\"";
    // Each escape takes six bytes of input and becomes three bytes of UTF-8, which gives the 15000
    // bytes expected below.
    for (int i = 0; i < 5000; i++)
        text += "\\u4e2d";
    text += "\"],{";
    for (int i = 0; i < 1500; i++)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"end\":true}]";
    auto parsed = parse(text);
    ASSERT_EQ(parsed.error, nullptr) << parsed.message();
    auto outer = pf::as<pf::Array>(parsed.result);
    auto numbers = pf::as<pf::Array>(outer->objectAtIndex(0));
    // 3000 numbers and the string after them.
    ASSERT_EQ(numbers->count(), 3001u);
    EXPECT_EQ(pf::intValue(numbers->objectAtIndex(2999)), 2999);
    EXPECT_EQ(jsontest::text(numbers->objectAtIndex(3000)).size(), 15000u);
    auto object = pf::as<pf::Dictionary>(outer->objectAtIndex(1));
    EXPECT_EQ(object->count(), 1501u);
    EXPECT_EQ(pf::intValue(object->objectForKey("k1499")), 1499);
}

// The accepting side of the depth limit; the TooDeep row shows that one level more, 513, fails.
TEST(JsonDecoder, DeepestAllowedNestingParses) {
    auto parsed = parse(std::string(512, '[') + std::string(512, ']'));
    EXPECT_NE(parsed.result, nullptr) << parsed.message();
}

TEST(JsonDecoder, ErrorOutIsUntouchedOnSuccessAndDecoderStaysUsable) {
    auto decoder = JSONDecoder::decoder();
    std::shared_ptr<pf::Error> error;
    EXPECT_EQ(decoder->objectWithUTF8String("[1,", 3, &error), nullptr);
    ASSERT_NE(error, nullptr);
    // Holding the old error lets the last check compare pointers: a successful parse must neither
    // clear nor replace what the caller passed in. Callers therefore judge success by the result,
    // not by the error.
    auto previous = error;
    EXPECT_NE(decoder->objectWithUTF8String("[1]", 3, &error), nullptr);
    EXPECT_EQ(error, previous);
}

TEST(JsonDecoder, DataFormsParseTheDataBytes) {
    auto decoder = JSONDecoder::decoder();
    auto data = pf::Data::create(std::string_view("{\"a\":[true]}"));
    auto object = pf::as<JCDictionary>(decoder->objectWithData(data.get()));
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->isMutable());
    EXPECT_TRUE(pf::as<JCDictionary>(decoder->mutableObjectWithData(data.get()))->isMutable());
    std::shared_ptr<pf::Error> error;
    // The temporary data object lives until the end of the full expression, so the raw pointer is
    // valid during the call. Empty data must fail like an empty string does.
    EXPECT_EQ(decoder->parseJSONData(pf::Data::create(std::string_view("")).get(), &error), nullptr);
    EXPECT_EQ(error->localizedDescription(), "Reached the end of the buffer.");
}

// Misuse by the caller raises an exception, unlike bad JSON, which gives null and an error object.
TEST(JsonDecoder, MisuseRaises) {
    auto decoder = JSONDecoder::decoder();
    EXPECT_EQ(raised([] { JSONDecoder::decoderWithParseOptions(16); }),
              "NSInvalidArgumentException: Invalid parse options.");
    EXPECT_EQ(raised([&] { decoder->objectWithUTF8String(nullptr, 3); }),
              "NSInvalidArgumentException: The string argument is NULL.");
    EXPECT_EQ(raised([&] { decoder->objectWithData(nullptr); }),
              "NSInvalidArgumentException: The jsonData argument is NULL.");
    // Comes last because the decoder cannot parse any more after it: the next call raises.
    decoder->releaseResources();
    EXPECT_EQ(raised([&] { decoder->objectWithUTF8String("[]", 2); }),
              "NSInternalInconsistencyException: parseState is NULL.");
}

} // namespace
