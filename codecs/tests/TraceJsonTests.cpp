/*
 * Tests a JSON parser and writer that exist in two copies, and a facade that joins one pair of
 * them. Failures are checked through the error trace, flattened into pairs of code and message
 * that run from the innermost cause outwards. The parser clears its trace when a call begins, so a
 * trace belongs to the latest call; the facade instead keeps the old trace when a call succeeds.
 * Parsed values are compared by content, written ones by their exact text. Nesting limits are
 * tried at the boundary, without a limit, and with an array that contains itself.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "codecs/trace/TVStatSRJson.h"
#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DecimalNumber.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableString.h"

namespace {

using Trace = std::vector<std::pair<long, std::string>>;

// Turns the errors into plain pairs that can be compared with a literal. No trace at all and an
// empty trace both give an empty result, so tests that care about the difference ask errorTrace
// directly.
Trace traceOf(const SRJsonBase& codec) {
    Trace trace;
    if (auto errors = codec.errorTrace()) {
        for (const pf::Id& entry : *errors) {
            auto error = pf::as<pf::Error>(entry);
            trace.emplace_back(error->code(), error->localizedDescription());
        }
    }
    return trace;
}

std::shared_ptr<pf::String> text(const std::string& s) {
    return pf::String::create(s);
}

// Gives arrays nested to the stated depth: 3 becomes [[[]]].
std::string nested(int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// Both copies parse and write alike.
template <class Parser> pf::Id parseWith(Parser& parser, const std::shared_ptr<pf::String>& input, bool fragment) {
    // The fragment call accepts any JSON value at the top, the object call only an array or an
    // object; 123 passes the first and fails the second with code 4.
    return fragment ? parser.fragmentWithString(input) : parser.objectWithString(input);
}

struct ParseFailure {
    const char* input;
    bool fragment;
    Trace trace;
};

// Test names show the input's bytes in hexadecimal.
void PrintTo(const ParseFailure& c, std::ostream* os) {
    static const char digits[] = "0123456789abcdef";
    *os << (c.fragment ? "fragment_" : "object_");
    // Each byte gives two digits, so '[' becomes 5b. The masks are needed where char is signed:
    // the byte c3 is negative there, and the shift alone would yield a negative index.
    for (const char* p = c.input; *p != '\0'; ++p) {
        *os << digits[(*p >> 4) & 0xf] << digits[*p & 0xf];
    }
}

class TraceJsonParseFailure : public ::testing::TestWithParam<ParseFailure> {};

TEST_P(TraceJsonParseFailure, LeavesTheTraceFromInnermostCauseOutwards) {
    const ParseFailure& c = GetParam();
    auto tvstat = TVStatSRJsonParser::create();
    auto zcosdk = ZCOSDKSRJSONParser::create();
    EXPECT_EQ(parseWith(*tvstat, text(c.input), c.fragment), nullptr);
    EXPECT_EQ(traceOf(*tvstat), c.trace);
    EXPECT_EQ(parseWith(*zcosdk, text(c.input), c.fragment), nullptr);
    EXPECT_EQ(traceOf(*zcosdk), c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceJsonParseFailure,
    ::testing::Values(
        ParseFailure{"", false, {{11, "Unexpected end of string"}}},
        ParseFailure{"  ", true, {{11, "Unexpected end of string"}}},
        ParseFailure{"[1,]", false, {{9, "Trailing comma disallowed in array"}}},
        ParseFailure{"{\"a\":1 , }", false, {{9, "Trailing comma disallowed in object"}}},
        ParseFailure{"123", false, {{4, "Valid fragment, but not JSON"}}},
        ParseFailure{"-", true, {{2, "No digits after initial minus"}}},
        ParseFailure{"01", true, {{2, "Leading 0 disallowed in number"}}},
        ParseFailure{"-01", true, {{2, "Leading 0 disallowed in number"}}},
        ParseFailure{"1.", true, {{2, "No digits after decimal point"}}},
        ParseFailure{"1e", true, {{2, "No digits after exponent"}}},
        ParseFailure{"1e+", true, {{2, "No digits after exponent"}}},
        ParseFailure{"+1", true, {{2, "Leading + disallowed in number"}}},
        ParseFailure{"1e999", true, {{2, "Failed creating decimal instance"}}},
        ParseFailure{"\"abc", true, {{5, "Unescaped control character '0x0'"}}},
        ParseFailure{"\"abc\\n", true, {{11, "Unexpected EOF while parsing string"}}},
        ParseFailure{"\"a\tb\"", true, {{5, "Unescaped control character '0x9'"}}},
        ParseFailure{"\"\\q\"", true, {{8, "Illegal escape sequence '0x71'"}}},
        ParseFailure{"\"\\", true, {{8, "Illegal escape sequence '0x0'"}}},
        ParseFailure{"[1] x", false, {{10, "Garbage after JSON"}}},
        ParseFailure{"truex", true, {{10, "Garbage after JSON"}}}, ParseFailure{"tru", true, {{3, "Expected 'true'"}}},
        ParseFailure{"fals", true, {{3, "Expected 'false'"}}}, ParseFailure{"nul", true, {{3, "Expected 'null'"}}},
        ParseFailure{"x", true, {{3, "Unrecognised leading character"}}},
        ParseFailure{"\xc3\xa9", true, {{3, "Unrecognised leading character"}}},
        ParseFailure{"[1", false, {{11, "End of input while parsing array"}}},
        ParseFailure{"[ ", false, {{11, "Unexpected end of string"}, {3, "Expected value while parsing array"}}},
        ParseFailure{"{\"a\":1", false, {{11, "End of input while parsing object"}}},
        ParseFailure{"{1:2}", false, {{3, "Object key string expected"}}},
        ParseFailure{"{\"a\\q\":2}", false, {{8, "Illegal escape sequence '0x71'"}, {3, "Object key string expected"}}},
        ParseFailure{"{\"a\" 1}", false, {{3, "Expected ':' separating key and value"}}},
        ParseFailure{
            "{\"a\":}", false, {{3, "Unrecognised leading character"}, {3, "Object value expected for key: a"}}},
        ParseFailure{"[\"\\u12x4\"]",
                     false,
                     {{6, "Missing hex digit in quad"},
                      {6, "Missing hex quad"},
                      {6, "Broken unicode character"},
                      {3, "Expected value while parsing array"}}},
        ParseFailure{
            "\"\\udc00\"", true, {{6, "Invalid high character in surrogate pair"}, {6, "Broken unicode character"}}},
        ParseFailure{
            "\"\\ud800x\"", true, {{6, "Missing low character in surrogate pair"}, {6, "Broken unicode character"}}},
        ParseFailure{"\"\\ud800\\u12x4\"",
                     true,
                     {{6, "Missing hex digit in quad"},
                      {6, "Missing low character in surrogate pair"},
                      {6, "Broken unicode character"}}},
        ParseFailure{"\"\\ud800\\u0041\"", true, {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"}}},
        ParseFailure{"\"\\u",
                     true,
                     {{6, "Missing hex digit in quad"}, {6, "Missing hex quad"}, {6, "Broken unicode character"}}}));

struct ParseSuccess {
    const char* input;
    bool fragment;
    pf::Id expected;
};

TEST(TraceJsonParser, ParsesValuesIntoThePlatformsObjects) {
    // Commas between elements may be left out, although a trailing comma is refused in the failure
    // table. Of two equal keys the later value stays. The pair d800 dfff gives 0x10000 + 0x3FF =
    // 0x103FF, the four bytes F0 90 8F BF.
    const std::vector<ParseSuccess> cases = {
        {" [1, 2 ] ", false, pf::arr({pf::num(1), pf::num(2)})},
        {"[1 2]", false, pf::arr({pf::num(1), pf::num(2)})},
        {"[]", false, pf::arr()},
        {"{}", false, pf::dict()},
        {"[1]  \n\t", false, pf::arr({pf::num(1)})},
        {"123", true, pf::num(123)},
        {"-0", true, pf::num(0)},
        {"[true,false,null]", false, pf::arr({pf::boolean(true), pf::boolean(false), pf::null()})},
        {"{\"a\":1,\"a\":2}", false, pf::dict({{"a", pf::num(2)}})},
        {"{\"a\":1 \"b\":[]}", false, pf::dict({{"a", pf::num(1)}, {"b", pf::arr()}})},
        {"\"\\ud83d\\ude00\"", true, pf::str("\xf0\x9f\x98\x80")},
        {"\"\\ud800\\udfff\"", true, pf::str("\xf0\x90\x8f\xbf")},
        {"\"caf\xc3\xa9 \\u00e9\\/\\\"\\\\\\b\\f\\n\\r\\t\"", true, pf::str("caf\xc3\xa9 \xc3\xa9/\"\\\b\f\n\r\t")},
        {"\"\\u0041\\u20AC\"", true, pf::str("A\xe2\x82\xac")},
    };
    for (const auto& c : cases) {
        auto parser = TVStatSRJsonParser::create();
        pf::Id value = parseWith(*parser, text(c.input), c.fragment);
        ASSERT_NE(value, nullptr) << c.input;
        EXPECT_TRUE(pf::isEqual(value, c.expected)) << c.input << " gave " << pf::description(value);
        // After a success the trace is null, not merely empty.
        EXPECT_EQ(parser->errorTrace(), nullptr) << c.input;
    }
}

TEST(TraceJsonParser, KeepsExactDecimalsAndMutableContainers) {
    auto parser = TVStatSRJsonParser::create();
    // 12345678901234567890.5 has 21 significant digits, more than a double can keep, so its exact
    // description shows that the number did not pass through one. 1.50 is compared by value, since
    // the trailing zero carries none.
    auto value = pf::as<pf::MutableArray>(parser->objectWithString(text("[1.50, 12345678901234567890.5, -2E-3]")));
    ASSERT_NE(value, nullptr);
    auto first = pf::as<pf::DecimalNumber>(value->objectAtIndex(0));
    auto second = pf::as<pf::DecimalNumber>(value->objectAtIndex(1));
    auto third = pf::as<pf::DecimalNumber>(value->objectAtIndex(2));
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(first->isEqual(*pf::DecimalNumber::decimalNumberWithString("1.5")));
    EXPECT_EQ(second->description(), "12345678901234567890.5");
    EXPECT_EQ(third->description(), "-0.002");
    auto object = parser->objectWithString(text("{\"k\":\"v\"}"));
    // Objects and the strings inside them come back in mutable form too, as the array above does.
    EXPECT_TRUE(pf::is<pf::MutableDictionary>(object));
    EXPECT_TRUE(pf::is<pf::MutableString>(pf::as<pf::Dictionary>(object)->objectForKey("k")));
}

TEST(TraceJsonParser, NilInputAndTraceChain) {
    auto parser = ZCOSDKSRJSONParser::create();
    // A null input is reported as an error of its own and is not treated as empty text, which
    // gives code 11.
    EXPECT_EQ(parser->objectWithString(nullptr), nullptr);
    EXPECT_EQ(traceOf(*parser), (Trace{{12, "Input was 'nil'"}}));

    ASSERT_EQ(parser->objectWithString(text("[\"\\u12x4\"]")), nullptr);
    auto trace = parser->errorTrace();
    ASSERT_EQ(trace->count(), 4u);
    // Each error holds the one before it; the first holds none.
    for (std::size_t i = 0; i < trace->count(); ++i) {
        auto error = pf::as<pf::Error>(trace->objectAtIndex(i));
        EXPECT_EQ(error->domain(), kSRJsonErrorDomain);
        auto underlying = error->underlyingError();
        if (i == 0) {
            EXPECT_EQ(underlying, nullptr);
        } else {
            // Compares pointers: the underlying error is the same object as the entry before it,
            // not a copy.
            EXPECT_EQ(underlying, trace->objectAtIndex(i - 1));
        }
    }
    // A later success clears the trace.
    EXPECT_NE(parser->objectWithString(text("[]")), nullptr);
    EXPECT_EQ(parser->errorTrace(), nullptr);
}

TEST(TraceJsonParser, NestingLimit) {
    auto parser = TVStatSRJsonParser::create();
    EXPECT_EQ(parser->maxDepth(), 512u);
    EXPECT_NE(parser->objectWithString(text(nested(512))), nullptr);
    EXPECT_EQ(parser->objectWithString(text(nested(513))), nullptr);
    Trace trace = traceOf(*parser);
    // The 513th bracket fails, and each of the 512 arrays around it adds an entry: 1 + 512 = 513.
    ASSERT_EQ(trace.size(), 513u);
    EXPECT_EQ(trace.front(), (Trace::value_type{7, "Nested too deep"}));
    EXPECT_EQ(trace.back(), (Trace::value_type{3, "Expected value while parsing array"}));
    // The limit counts the nesting of one call only.
    EXPECT_NE(parser->objectWithString(text("[" + nested(511) + "," + nested(511) + "]")), nullptr);

    // With a limit of 2, an array inside an object just fits; the object inside that array would
    // be the third level.
    parser->setMaxDepth(2);
    EXPECT_NE(parser->objectWithString(text("{\"a\":[]}")), nullptr);
    EXPECT_EQ(parser->objectWithString(text("{\"a\":[{}]}")), nullptr);
    // No limit still stops short of exhausting the stack.
    parser->setMaxDepth(0);
    // 0 lifts the set limit, so 1000 levels pass where 512 was the bound before. The 200000 open
    // brackets still meet a fixed bound and report code 7.
    EXPECT_NE(parser->objectWithString(text(nested(1000))), nullptr);
    EXPECT_EQ(parser->objectWithString(text(std::string(200000, '['))), nullptr);
    EXPECT_EQ(traceOf(*parser).front().first, 7);
}

TEST(TraceJsonParser, TraceObserverIsToldBeforeAndAfterEachChange) {
    auto parser = TVStatSRJsonParser::create();
    std::vector<std::pair<bool, std::size_t>> seen;
    // Called with true before a change and with false after it, so reading the count each time
    // shows the old and the new state. The parser is captured by reference, which keeps the
    // observer from owning the object that stores it.
    parser->setErrorTraceObserver([&](bool prior) {
        auto trace = parser->errorTrace();
        seen.emplace_back(prior, trace ? trace->count() : 0);
    });
    parser->objectWithString(text("[1,]"));
    // The clear at the start, then the one error.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, std::size_t>>{{true, 0}, {false, 0}, {true, 0}, {false, 1}}));
}

// An object that is written as some other value: the writer asks for mValue and writes that in its
// place, at the top or inside an array.
class Proxy : public pf::Object, public SRJsonProxy {
public:
    explicit Proxy(pf::Id value) : mValue(std::move(value)) {}
    pf::Id proxyForJson() const override { return mValue; }

private:
    pf::Id mValue;
};

struct WriteCase {
    pf::Id value;
    const char* expected;
};

TEST(TraceJsonWriter, WritesCompactText) {
    auto withNumberKey = pf::Dictionary::create(std::vector<std::pair<pf::Id, pf::Id>>{});
    // Control characters without a short escape become four hex digits, as 0x1f does, while 0x7f,
    // the slash and multibyte characters pass unchanged. Booleans must not be written as 1 and 0.
    // With no sorting set, the keys k and e come out in the order given. The decimal 1.50 loses
    // its trailing zero.
    const std::vector<WriteCase> cases = {
        {pf::arr({pf::num(1), pf::boolean(true), pf::boolean(false), pf::null(), pf::num(2.5)}),
         "[1,true,false,null,2.5]"},
        {pf::arr({pf::str("a\"b\\c/\x1f\x7f\n\t\b\f\r\x01 caf\xc3\xa9 \xf0\x9f\x98\x80")}),
         "[\"a\\\"b\\\\c/\\u001f\x7f\\n\\t\\b\\f\\r\\u0001 caf\xc3\xa9 \xf0\x9f\x98\x80\"]"},
        {pf::dict({{"k", pf::arr()}, {"e", pf::dict()}}), "{\"k\":[],\"e\":{}}"},
        {std::make_shared<Proxy>(pf::dict({{"p", pf::num(1)}})), "{\"p\":1}"},
        {pf::arr({std::make_shared<Proxy>(pf::str("x"))}), "[\"x\"]"},
        {pf::arr({pf::DecimalNumber::decimalNumberWithString("1.50")}), "[1.5]"},
    };
    for (const auto& c : cases) {
        auto writer = TVStatSRJsonWriter::create();
        auto written = writer->stringWithObject(c.value);
        ASSERT_NE(written, nullptr) << c.expected;
        EXPECT_EQ(written->utf8(), c.expected);
    }
}

TEST(TraceJsonWriter, FailuresLeaveTheirTraceAndNoText) {
    auto date = pf::Date::dateWithTimeIntervalSinceReferenceDate(0);
    // Built from pairs, because this way the key can be something other than a string.
    auto numberKey = pf::Dictionary::create(std::vector<std::pair<pf::Id, pf::Id>>{{pf::num(1), pf::str("v")}});
    auto cycle = pf::MutableArray::create();
    // The array now holds a strong reference to itself and would never be freed, so it is emptied
    // at the end of the test.
    cycle->addObject(cycle);
    struct Case {
        pf::Id value;
        bool fragment;
        Trace trace;
    };
    // The message carries the object's class name, so it is taken from the date itself.
    const std::string unsupported = std::string("JSON serialisation not supported for ") + date->className();
    // A value that is neither array nor object is refused with code 4 before any writing, null
    // included; the fragment call lets the date through to the writer proper, which fails with
    // code 1. Inside an object the failing key adds a second entry, while an array adds none.
    const std::vector<Case> cases = {
        {pf::str("x"), false, {{4, "Not valid type for JSON"}}},
        {nullptr, false, {{4, "Not valid type for JSON"}}},
        {numberKey, false, {{1, "JSON object key must be string"}}},
        {pf::dict({{"k", date}}), false, {{1, unsupported}, {1, "Unsupported value for key k in object"}}},
        {pf::arr({pf::num(1), date}), false, {{1, unsupported}}},
        {date, true, {{1, unsupported}}},
    };
    for (const auto& c : cases) {
        auto writer = ZCOSDKSRJSONWriter::create();
        auto written = c.fragment ? writer->stringWithFragment(c.value) : writer->stringWithObject(c.value);
        EXPECT_EQ(written, nullptr);
        EXPECT_EQ(traceOf(*writer), c.trace);
    }
    // Containers nested too deep, a cycle included, fail with 7 rather than running out of stack.
    auto writer = TVStatSRJsonWriter::create();
    pf::Id deep = pf::arr();
    // One array to start with and 512 more around it make 513 levels, one above the limit.
    for (int i = 1; i < 513; ++i) {
        deep = pf::arr({deep});
    }
    EXPECT_EQ(writer->stringWithObject(deep), nullptr);
    EXPECT_EQ(traceOf(*writer).front(), (Trace::value_type{7, "Nested too deep"}));
    // The element inside has 512 levels and is still written, which fixes the boundary.
    EXPECT_NE(writer->stringWithObject(pf::as<pf::Array>(deep)->objectAtIndex(0)), nullptr);
    writer->setMaxDepth(0);
    // A cycle has no end, so with the set limit lifted only the fixed bound can stop the writer.
    EXPECT_EQ(writer->stringWithObject(cycle), nullptr);
    EXPECT_EQ(traceOf(*writer).front().first, 7);
    cycle->removeAllObjects();
}

TEST(TraceJsonWriter, FragmentsSortedKeysAndHumanReadableOutput) {
    auto writer = TVStatSRJsonWriter::create();
    EXPECT_EQ(writer->stringWithFragment(pf::str("x"))->utf8(), "\"x\"");
    EXPECT_EQ(writer->stringWithFragment(pf::num(1))->utf8(), "1");
    EXPECT_EQ(writer->stringWithFragment(pf::boolean(true))->utf8(), "true");

    // Sorting goes by character code, not by alphabet: 'B' is 0x42 and comes before 'a', 0x61.
    writer->setSortKeys(true);
    EXPECT_EQ(writer->stringWithObject(pf::dict({{"b", pf::num(1)}, {"a", pf::num(2)}, {"B", pf::num(3)}}))->utf8(),
              "{\"B\":3,\"a\":2,\"b\":1}");

    // Empty containers stay on one line. Others put each element on its own line, two spaces
    // deeper for each level, with a space on both sides of the colon.
    writer->setHumanReadable(true);
    EXPECT_EQ(writer->stringWithObject(pf::arr())->utf8(), "[]");
    EXPECT_EQ(writer->stringWithObject(pf::dict())->utf8(), "{}");
    EXPECT_EQ(writer->stringWithObject(pf::dict({{"k", pf::arr({pf::num(1)})}}))->utf8(),
              "{\n  \"k\" : [\n    1\n  ]\n}");
    EXPECT_EQ(writer->stringWithObject(pf::arr({pf::num(1), pf::dict({{"a", pf::null()}})}))->utf8(),
              "[\n  1,\n  {\n    \"a\" : null\n  }\n]");
}

TEST(TraceJsonWriter, RoundTripsWhatTheParserReads) {
    const char* input = "{\"list\":[1,-0.5,1E+2,true,null,\"\\u0001\\\"\"],\"empty\":{}}";
    auto parser = ZCOSDKSRJSONParser::create();
    auto writer = ZCOSDKSRJSONWriter::create();
    auto value = parser->objectWithString(text(input));
    ASSERT_NE(value, nullptr);
    auto written = writer->stringWithObject(value);
    ASSERT_NE(written, nullptr);
    // The text is not that of the input, since 1E+2 is written as 100. Sameness is therefore
    // checked by parsing the output again and comparing the values.
    EXPECT_EQ(written->utf8(), "{\"list\":[1,-0.5,100,true,null,\"\\u0001\\\"\"],\"empty\":{}}");
    EXPECT_TRUE(pf::isEqual(parser->objectWithString(written), value));
}

TEST(TraceJsonFacade, HandsBackTheLastErrorAndKeepsTheTraceOnSuccess) {
    auto json = ZCOSDKSRJSON::create();
    EXPECT_EQ(json->maxDepth(), 512u);
    std::shared_ptr<pf::Error> error;
    // The error handed back is the last entry of the trace, the outermost one; the inner causes
    // are reached through underlyingError.
    EXPECT_EQ(json->fragmentWithStringError(text("[\"\\u12x4\"]"), &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 3);
    EXPECT_EQ(error->localizedDescription(), "Expected value while parsing array");
    ASSERT_NE(error->underlyingError(), nullptr);
    EXPECT_EQ(error->underlyingError()->localizedDescription(), "Broken unicode character");
    Trace failed = traceOf(*json);
    EXPECT_EQ(failed.size(), 4u);
    EXPECT_TRUE(pf::is<pf::MutableArray>(json->errorTrace()));

    // Success leaves the facade's trace as it was.
    EXPECT_NE(json->fragmentWithStringError(text("7"), &error), nullptr);
    EXPECT_EQ(traceOf(*json), failed);

    // The number was accepted as a fragment just above, but the object call refuses it, for
    // writing as for parsing.
    EXPECT_EQ(json->objectWithStringError(text("7"), &error), nullptr);
    EXPECT_EQ(error->localizedDescription(), "Valid fragment, but not JSON");
    EXPECT_EQ(json->stringWithObjectError(pf::num(7), &error), nullptr);
    EXPECT_EQ(error->localizedDescription(), "Not valid type for JSON");
    // A caller may pass null when it does not want the error.
    EXPECT_EQ(json->stringWithFragmentError(pf::num(7), nullptr)->utf8(), "7");
    EXPECT_EQ(json->objectWithString(nullptr), nullptr);
    // A failure replaces the kept trace: one entry stands here and nothing of the earlier
    // failures.
    EXPECT_EQ(traceOf(*json), (Trace{{12, "Input was 'nil'"}}));

    // Settings made on the facade reach both its parser and its writer.
    json->setMaxDepth(1);
    EXPECT_EQ(json->jsonParser()->maxDepth(), 1u);
    EXPECT_EQ(json->jsonWriter()->maxDepth(), 1u);
    // An array in an array is two levels, one more than now allowed.
    EXPECT_EQ(json->stringWithObject(pf::arr({pf::arr()})), nullptr);
    json->setHumanReadable(true);
    json->setSortKeys(true);
    EXPECT_TRUE(json->jsonWriter()->humanReadable());
    // The flat object has a single level and so still fits the limit of 1, while sorting and
    // layout act together.
    EXPECT_EQ(json->stringWithObject(pf::dict({{"b", pf::num(1)}, {"a", pf::num(2)}}))->utf8(),
              "{\n  \"a\" : 2,\n  \"b\" : 1\n}");
}

} // namespace
