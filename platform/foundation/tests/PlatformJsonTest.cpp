/*
 * Holds the JSON reader and writer to exact results and to each other: a text is parsed, the
 * object is inspected or written out again, and the outcome is compared byte for byte. Reader and
 * writer report a refusal as an empty result plus an error set through an optional pointer, so the
 * tests look at both. Tests that expect writing to succeed mostly go through one helper, while
 * tests of refusals call the writer directly. The two validity checks, for text and for objects,
 * are held to the answers the reader and the writer give for the same input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DecimalNumber.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableString.h"
#include "platform/foundation/PlatformJson.h"

using namespace pf;

namespace {

// A refusal is recorded as a failure but does not end the calling test: the caller gets an empty
// string, and its own comparison then fails too. The error is tested before its description is
// read because it may still be null.
std::string write(const Id& object, unsigned options = 0) {
    std::shared_ptr<Error> error;
    auto text = PlatformJson::stringWithJSONObject(object, options, &error);
    EXPECT_TRUE(text.has_value()) << (error ? error->localizedDescription() : "");
    return text.value_or("");
}

TEST(PlatformJsonTest, RoundTrips) {
    struct Case {
        std::string input, output;
    } cases[] = {
        {R"({"a":1,"b":[true,false,null],"c":"x/y"})", R"({"a":1,"b":[true,false,null],"c":"x\/y"})"},
        {R"( [ 1 , -2.5 , 1e2 , 0.1 , -0 , 18446744073709551615 , -9223372036854775808 ] )",
         R"([1,-2.5,100,0.1,0,18446744073709551615,-9223372036854775808])"},
        {R"(["\u00e9\ud83d\ude00","tab\there","\u0001","q\"b\\"])",
         "[\"\xC3\xA9\xF0\x9F\x98\x80\",\"tab\\there\",\"\\u0001\",\"q\\\"b\\\\\"]"},
        {R"({"k":1,"k":2,"j":3})", R"({"k":2,"j":3})"},
        {R"({"z":{},"y":[]})", R"({"z":{},"y":[]})"},
        {R"(["nul\u0000byte"])", R"(["nul\u0000byte"])"},
    };
    for (const auto& c : cases) {
        std::shared_ptr<Error> error;
        Id object = PlatformJson::JSONObjectWithData(c.input, 0, &error);
        // Has to stop the test here, since the lines below write and compare the object.
        ASSERT_TRUE(object) << c.input << ": " << (error ? error->localizedDescription() : "");
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(write(object), c.output) << c.input;
        // What was written reads back as an equal object.
        EXPECT_TRUE(isEqual(PlatformJson::JSONObjectWithData(c.output), object)) << c.output;
    }
}

TEST(PlatformJsonTest, NumbersKeepIntegerOrDouble) {
    auto array = as<Array>(PlatformJson::JSONObjectWithData("[1, 1.0, -5, 18446744073709551615, 1e2, true]"));
    ASSERT_TRUE(array);
    // One type letter per element: q is a signed 64-bit integer, Q an unsigned one, d a double and
    // c the type booleans carry. A fraction or an exponent makes a double even when the value is
    // whole, as with 1.0 and 1e2, while 18446744073709551615 is past the signed range and becomes
    // Q.
    std::string codes;
    for (const Id& item : *array)
        codes += as<Number>(item)->objCType();
    EXPECT_EQ(codes, "qdqQdc");
    EXPECT_EQ(array->objectAtIndex(5), Number::trueValue());
    EXPECT_TRUE(is<String>(as<Dictionary>(PlatformJson::JSONObjectWithData(R"({"s":"1"})"))->objectForKey("s")));
}

TEST(PlatformJsonTest, LongMantissasAndExtremeExponentsConvertExactly) {
    // A long mantissa with a large negative exponent once read outside the reader's power table.
    std::string longFraction = "[3." + std::string(60, '3') + "e-330, 3." + std::string(400, '0') + "163996]";
    // Two numbers are read. The first lies far below the smallest double and just has to be
    // parsed; the second is 3 followed by 400 zeros before its next digits, far beyond a double's
    // precision, so the nearest double is exactly 3.
    auto array = as<Array>(PlatformJson::JSONObjectWithData(longFraction));
    ASSERT_TRUE(array);
    EXPECT_EQ(as<Number>(array->objectAtIndex(1))->doubleValue(), 3.0);
    // The rows sit at the edges of the double range: the smallest normal value, the largest finite
    // one, and 1e-400, which underflows to zero and is accepted. The 30-digit integer fits no
    // 64-bit type and is read as a double.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"[0.1]", 0.1},
        {"[2.2250738585072014e-308]", 2.2250738585072014e-308},
        {"[1.7976931348623157e308]", 1.7976931348623157e308},
        {"[-0.0]", -0.0},
        {"[1e-400]", 0.0},
        {"[123456789012345678901234567890]", 123456789012345678901234567890.0},
    };
    for (const auto& c : cases) {
        auto parsed = as<Array>(PlatformJson::JSONObjectWithData(c.text));
        ASSERT_TRUE(parsed) << c.text;
        // Compared with == and not within a tolerance, so a result one unit off in the last place
        // fails.
        EXPECT_EQ(as<Number>(parsed->objectAtIndex(0))->doubleValue(), c.value) << c.text;
    }
    std::shared_ptr<Error> error;
    // Overflow is treated differently from underflow: 1.5e309 is refused instead of becoming
    // infinity.
    EXPECT_EQ(PlatformJson::JSONObjectWithData("[1.5e309]", 0, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find("too big"), std::string::npos);
}

TEST(PlatformJsonTest, ReadingOptions) {
    // The two flags are independent bits joined with |: one concerns arrays and dictionaries, the
    // other strings. The nested array is checked too, so mutability has to reach below the top
    // level.
    auto mutableResult = as<MutableDictionary>(PlatformJson::JSONObjectWithData(
        R"({"a":[1],"s":"x"})", PlatformJson::kReadingMutableContainers | PlatformJson::kReadingMutableLeaves));
    ASSERT_TRUE(mutableResult);
    EXPECT_TRUE(is<MutableArray>(mutableResult->objectForKey("a")));
    EXPECT_TRUE(is<MutableString>(mutableResult->objectForKey("s")));
    EXPECT_FALSE(is<MutableDictionary>(PlatformJson::JSONObjectWithData("{}")));

    std::shared_ptr<Error> error;
    EXPECT_EQ(PlatformJson::JSONObjectWithData("\"abc\"", 0, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              "JSON text did not start with array or object and option to allow fragments not set.");
    Id fragment = PlatformJson::JSONObjectWithData("\"abc\"", PlatformJson::kReadingAllowFragments, &error);
    EXPECT_TRUE(isEqual(fragment, str("abc")));
    // The pointer still held the refusal from the first read, so this also shows that a successful
    // read clears it.
    EXPECT_EQ(error, nullptr);
    Data body(std::vector<std::uint8_t>{'[', '7', ']'});
    EXPECT_TRUE(isEqual(PlatformJson::JSONObjectWithData(body), arr({num(7)})));
}

// Asked to, the reader takes a \u escape of a surrogate without its pair as the three bytes that would encode it (a
// pair, an escaped backslash before a "u" and the bytes themselves as they were), and the writer asked to writes those
// bytes back as the escape: the text reads back the same.
TEST(PlatformJsonTest, LoneSurrogatesAreReadAsTheirBytesAndWrittenBackAsEscapesWhenAsked) {
    const unsigned reading = PlatformJson::kReadingLoneSurrogates;
    struct Case {
        const char* text;
        std::string read;
    };
    const Case cases[] = {
        {R"(["\ud800"])", "\xED\xA0\x80"},
        {R"(["a\uDBFFb"])", "a\xED\xAF\xBF"
                            "b"},
        {R"(["\udc00"])", "\xED\xB0\x80"},
        {R"(["\ud800\u0041"])", "\xED\xA0\x80"
                                "A"},
        {R"(["\ud800\ud83d\ude00"])", "\xED\xA0\x80\xF0\x9F\x98\x80"},
        {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},
        {R"(["\\ud800 \"\ud800"])", "\\ud800 \"\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        auto list = as<Array>(PlatformJson::JSONObjectWithData(c.text, reading));
        ASSERT_TRUE(list) << c.text;
        EXPECT_EQ(as<String>(list->objectAtIndex(0))->utf8(), c.read) << c.text;
        const std::string written = write(list, PlatformJson::kWritingLoneSurrogatesEscaped);
        // EF BF BD is U+FFFD, which the writer puts in place of bytes that are not UTF-8. Finding
        // it here would mean the surrogate was lost in writing.
        EXPECT_EQ(written.find("\xEF\xBF\xBD"), std::string::npos) << written;
        auto again = as<Array>(PlatformJson::JSONObjectWithData(written, reading));
        ASSERT_TRUE(again) << written;
        EXPECT_EQ(as<String>(again->objectAtIndex(0))->utf8(), c.read) << written;
    }
    // The bytes of a surrogate in the text itself are no UTF-8, whatever the options.
    EXPECT_EQ(PlatformJson::JSONObjectWithData("[\"\xED\xA0\x80\"]", reading), nullptr);
    // The option covers escapes and nothing else: a stray FF byte still refuses the text, even
    // next to an escape that is accepted.
    EXPECT_EQ(PlatformJson::JSONObjectWithData("[\"\\ud800\xFF\"]", reading), nullptr);
}

TEST(PlatformJsonTest, MalformedTextGivesAnError) {
    // The texts with a NUL inside are given their length, 7, because a string built from the bare
    // literal would end at the NUL and become a different case. C0 80 is an overlong form of NUL,
    // and EF BB BF is a byte order mark, which is refused as well.
    const std::string cases[] = {
        "",
        "   ",
        "[",
        "[1,]",
        "{\"a\"}",
        "{1:2}",
        "[1] x",
        "[1]]",
        "{\"a\":1,}",
        "[\"\\ud800\"]",
        "[\"\\x\"]",
        "[\"\xFF\"]",
        "[\"\xC0\x80\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"a\tb\"]",
        "[1e400]",
        "[NaN]",
        "[Infinity]",
        "[01]",
        "[.5]",
        "// c\n[]",
        "\xEF\xBB\xBF[]",
        std::string("[1]\0[2]", 7),
        std::string("[\"a\0b\"]", 7),
        "[tru]",
        "{\"a\":1 \"b\":2}",
    };
    for (const auto& text : cases) {
        std::shared_ptr<Error> error;
        // Fragments are allowed so that each refusal comes from the text itself and not from the
        // rule about the top-level type.
        EXPECT_EQ(PlatformJson::JSONObjectWithData(text, PlatformJson::kReadingAllowFragments, &error), nullptr)
            << text;
        ASSERT_TRUE(error) << text;
        EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(error->code(), 3840);
        EXPECT_FALSE(error->localizedDescription().empty());
        EXPECT_FALSE(PlatformJson::isValidJSONText(text, PlatformJson::kReadingAllowFragments)) << text;
    }
}

// The check without objects answers as the reader does, whatever the text: ASCII or not, fragments or not,
// numbers at the edge of the double range, nesting at the limit.
TEST(PlatformJsonTest, ValidityCheckAgreesWithTheReader) {
    // A depth of 3 gives "[[[]]]".
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The numbers test that the check weighs the value and not just the exponent: 0.0000001e310 is
    // 1e303 and fits, while 1.7976931348623159e308 is slightly above the largest double. The runs
    // of 400 nines overflow without having any exponent.
    const std::string cases[] = {
        "{}",
        "[]",
        " [1, 2.5, -3e2, true, null] ",
        "{\"a\":{\"b\":[\"\u00e9\"]}}",
        "\"abc\"",
        "12",
        "null",
        "[\"\xE4\xB8\xAD\"]",
        "[\"\xE4\xB8\"]",
        "[1.7976931348623157e308]",
        "[1.7976931348623159e308]",
        "[-1e309]",
        "[1e-400]",
        "[123456789012345678901234567890]",
        std::string(400, '9'),
        "[" + std::string(400, '9') + "]",
        "[" + std::string(400, '9') + "0000]",
        "[0.0000001e310]",
        nested(PlatformJson::kMaxDepth),
        nested(PlatformJson::kMaxDepth + 1),
        "[1] ",
        "[1] x",
        "",
    };
    // No answer is written down per text: the reader's result is the expected value, so a change
    // to what the reader accepts has to be made in the check as well.
    for (const auto& text : cases)
        for (unsigned options : {0u, static_cast<unsigned>(PlatformJson::kReadingAllowFragments)})
            EXPECT_EQ(PlatformJson::isValidJSONText(text, options),
                      PlatformJson::JSONObjectWithData(text, options) != nullptr)
                << text.substr(0, 40) << " options " << options;
}

TEST(PlatformJsonTest, DeepNestingIsLimitedNotACrash) {
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(PlatformJson::JSONObjectWithData(nested(PlatformJson::kMaxDepth)));
    std::shared_ptr<Error> error;
    // One level more than the limit is refused and the limit itself is accepted, so the limit is
    // inclusive. The message is matched with the number 512 in it and has to change together with
    // kMaxDepth.
    EXPECT_EQ(PlatformJson::JSONObjectWithData(nested(PlatformJson::kMaxDepth + 1), 0, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find("deeper than 512"), std::string::npos);
    EXPECT_EQ(PlatformJson::JSONObjectWithData(std::string(100000, '['), 0, &error), nullptr);

    // Writing: too deep, and an array that holds itself.
    Id deep = arr();
    // The innermost array is empty and counts as a level too, so the result is kMaxDepth + 2
    // arrays deep.
    for (std::size_t i = 0; i < PlatformJson::kMaxDepth + 1; ++i)
        deep = arr({deep});
    EXPECT_FALSE(PlatformJson::stringWithJSONObject(deep, 0, &error));
    EXPECT_TRUE(error);
    auto loop = mutableArr();
    // An array that contains itself has no end to reach, so the writer has to give up at some
    // depth instead of following it.
    loop->addObject(loop);
    EXPECT_FALSE(PlatformJson::stringWithJSONObject(loop, 0, &error));
    EXPECT_TRUE(error);
    loop->removeAllObjects(); // break the cycle so the array is freed
}

TEST(PlatformJsonTest, WritingRefusesWhatJsonCannotHold) {
    // Messages are compared whole, so their wording is part of what is tested. The last two rows
    // differ in options: a string at the top level is refused because fragments are not allowed,
    // but a null object is refused even when they are.
    struct Case {
        Id object;
        unsigned options;
        const char* message;
    } cases[] = {
        {dict({{"a", num(std::numeric_limits<double>::quiet_NaN())}}), 0, "Invalid number value (NaN) in JSON write"},
        {arr({num(std::numeric_limits<double>::infinity())}), 0, "Invalid number value (infinite) in JSON write"},
        {arr({Date::dateWithTimeIntervalSinceReferenceDate(0)}), 0, "Invalid type in JSON write (NSDate)"},
        {arr({DecimalNumber::notANumber()}), 0, "Invalid number value (NaN) in JSON write"},
        {Dictionary::create({{num(1), str("x")}}), 0, "Invalid (non-string) key in JSON dictionary"},
        {str("abc"), 0, "Invalid top-level type in JSON write"},
        {Id(), PlatformJson::kWritingFragmentsAllowed, "Invalid top-level type in JSON write (nil)"},
    };
    for (const auto& c : cases) {
        std::shared_ptr<Error> error;
        EXPECT_FALSE(PlatformJson::stringWithJSONObject(c.object, c.options, &error));
        ASSERT_TRUE(error) << c.message;
        EXPECT_EQ(error->localizedDescription(), c.message);
        // This check takes no options, so a bare string counts as invalid here whatever the writer
        // would allow.
        EXPECT_FALSE(PlatformJson::isValidJSONObject(c.object));
    }
    EXPECT_EQ(PlatformJson::dataWithJSONObject(arr({Data::create("x")})), nullptr);
}

TEST(PlatformJsonTest, WritingOptionsAndValues) {
    // The values cover number kinds that could go wrong in writing: 0.1f must come out as 0.1 and
    // not as the digits of the float widened to a double, 1.50 loses its trailing zero, and a char
    // of 1 is written as 1 and not as true.
    auto body = dict({{"b", num(1)},
                      {"a", str("http://x/y")},
                      {"\xF0\x9F\x98\x80", boolean(false)},
                      {"\xEF\xBD\x9E", null()},
                      {"d", DecimalNumber::decimalNumberWithString("1.50")},
                      {"f", num(0.1f)},
                      {"c", Number::numberWithChar(1)}});
    EXPECT_EQ(write(body), "{\"b\":1,\"a\":\"http:\\/\\/x\\/y\",\"\xF0\x9F\x98\x80\":false,\"\xEF\xBD\x9E\":null,"
                           "\"d\":1.5,\"f\":0.1,\"c\":1}");
    // The last two keys show the sort order. By UTF-8 bytes EF BD 9E would come before F0 9F 98
    // 80, but the expected order is the reverse, which is that of UTF-16 units: the emoji starts
    // with D83D, which is below FF5E.
    EXPECT_EQ(write(body, PlatformJson::kWritingSortedKeys | PlatformJson::kWritingWithoutEscapingSlashes),
              "{\"a\":\"http://x/y\",\"b\":1,\"c\":1,\"d\":1.5,\"f\":0.1,\"\xF0\x9F\x98\x80\":false,"
              "\"\xEF\xBD\x9E\":null}");
    // Pretty printing puts a space on both sides of the colon and indents by two, but an empty
    // array stays on one line as [].
    EXPECT_EQ(write(dict({{"k", arr({num(1)})}, {"e", arr()}}), PlatformJson::kWritingPrettyPrinted),
              "{\n  \"k\" : [\n    1\n  ],\n  \"e\" : []\n}");
    EXPECT_EQ(write(str("a\"b"), PlatformJson::kWritingFragmentsAllowed), "\"a\\\"b\"");
    // A bad byte in a string does not refuse the write; it is replaced by U+FFFD.
    EXPECT_EQ(write(arr({str("bad\xFF")})), "[\"bad\xEF\xBF\xBD\"]");
    auto data = PlatformJson::dataWithJSONObject(arr({num(1)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->toString(), "[1]");
}

} // namespace
