/*
 * Checks the text, errors and exceptions the JSON serializer gives for object graphs built by hand
 * or by the decoder. Many tests go through write(), which asks for a collection encoded as a
 * string and folds the outcome into a Written: the JSON on success, the error's message on
 * failure. Single values run as a table of ValueCase rows, each wrapped in a one-element array.
 * Tests that need data output, a delegate, other encode flags or a reused serializer call the
 * serializer directly, and raised() turns exceptions into strings that compare like messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "codecs/json/ZXJSONCodec.h"
#include "codecs/tests/JsonTestSupport.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PlatformJson.h"

using jsontest::raised;

namespace {

// Result of one write() call. The text is JSON when ok is true and the error's message when it is
// false, so check ok wherever the two could be confused.
struct Written {
    std::string text;
    std::shared_ptr<pf::Error> error;
    bool ok = false;
};

// Declared ahead because the first test uses it before the definition. The default arguments
// belong here and must not be repeated at the definition.
Written write(const pf::Id& object, JCSerializeOptionFlags options = 0, const JCSerializeFormatter& block = nullptr);

// Nested containers are made when their parent is first read: written before and after that they give the text of
// containers made at once (by the token reader, which the comments option chooses), read from several threads they
// give the same objects, and they outlive the containers around them.
TEST(JsonSerializer, NestedContainersMadeWhenFirstReadWriteAndReadAlike) {
    const std::string text =
        R"({"a":[1,{"b":[true,null,"x",[]],"c":{}},[[2.5]]],"d":{"e":{"f":-7}},"g":[{},{"h":""}]})";
    auto decoder = JSONDecoder::decoder();
    const std::string expected = write(JSONDecoder::decoderWithParseOptions(JCParseOptionAllowComments)
                                           ->objectWithUTF8String(text.data(), text.size()))
                                     .text;
    // Lengths are compared rather than texts, so the order in which dictionary keys are written
    // does not matter. It works because the input has no white space and its numbers, 2.5 and -7,
    // are written back as they stand.
    ASSERT_EQ(expected.size(), text.size());
    for (const bool mutableCollections : {false, true}) {
        SCOPED_TRACE(mutableCollections);
        auto parsed = mutableCollections ? decoder->mutableObjectWithUTF8String(text.data(), text.size())
                                         : decoder->objectWithUTF8String(text.data(), text.size());
        // Both parsed and unread now hold the root, so both must be reset below before it can go
        // away.
        auto unread = pf::as<pf::Dictionary>(parsed);
        ASSERT_NE(unread, nullptr);
        EXPECT_EQ(write(unread).text, expected); // written from the kept records

        // Read from several threads at once: each nested container is made once.
        std::vector<pf::Id> seen(4);
        std::vector<std::thread> threads;
        // Each thread stores into its own slot of a vector that is already full size, so the slots
        // need no lock. The index is captured by value because the loop goes on changing it.
        for (std::size_t i = 0; i < seen.size(); i++)
            threads.emplace_back([&, i] { seen[i] = pf::as<pf::Array>(unread->objectForKey("a"))->objectAtIndex(1); });
        for (auto& thread : threads)
            thread.join();
        // Compares the handles themselves, not the contents as pf::isEqual would: equal copies
        // made by different threads must fail here.
        for (const pf::Id& object : seen)
            EXPECT_EQ(object, seen[0]);
        auto inner = pf::as<pf::Dictionary>(seen[0]);
        ASSERT_NE(inner, nullptr);
        // A nested container made late still takes its mutability from the decode call that
        // produced the root.
        EXPECT_EQ(pf::as<JCDictionary>(inner)->isMutable(), mutableCollections);
        EXPECT_EQ(write(inner->objectForKey("b")).text, R"([true,null,"x",[]])");
        // By now some nested containers have been made and others have not, and the mixture must
        // still write the same text.
        EXPECT_EQ(write(unread).text, expected);
        // The platform's own parser gives a reference that does not depend on this decoder.
        EXPECT_TRUE(pf::isEqual(unread, pf::PlatformJson::JSONObjectWithData(text)));

        // A nested container kept after everything around it is gone.
        auto deep = pf::as<pf::Dictionary>(unread->dictionaryForKey("d")->objectForKey("e"));
        // The container for "d" is reached through a temporary, so after the resets below deep is
        // the one handle the test still holds into the tree.
        parsed.reset();
        unread.reset();
        inner.reset();
        seen.clear();
        ASSERT_NE(deep, nullptr);
        EXPECT_EQ(pf::intValue(deep->objectForKey("f")), -7);
        EXPECT_TRUE(pf::isEqual(deep, pf::PlatformJson::JSONObjectWithData(R"({"f":-7})")));
    }
}

// Asks for a collection at the top level, so a bare string or number comes back as a failure. No
// delegate or selector is passed, which leaves block as the sole way to handle unsupported
// classes.
Written write(const pf::Id& object, JCSerializeOptionFlags options, const JCSerializeFormatter& block) {
    Written w;
    auto result = JCSerializer::serializeObject(object, options, JCEncodeOptionCollectionObj | JCEncodeOutputString,
                                                block, nullptr, nullptr, &w.error);
    if (auto text = pf::as<pf::String>(result)) {
        w.ok = true;
        w.text = text->utf8();
    } else if (w.error) {
        w.text = w.error->localizedDescription();
    }
    return w;
}

// One row of the value table. When ok is false, text is the exact error message and the test also
// checks the error's domain, code and user info.
struct ValueCase {
    const char* name;
    pf::Id value; // written as the only element of an array
    JCSerializeOptionFlags options;
    std::string text; // the array's text, or the failure message
    bool ok;
};

// Test listings name a case by its name rather than by its bytes.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonSerializerValue : public ::testing::TestWithParam<ValueCase> {};

// Wrapping the value in an array satisfies the top-level collection rule, so a failure comes from
// the value itself. The null check is an ASSERT because the lines after it dereference the error.
TEST_P(JsonSerializerValue, WritesOrFails) {
    const ValueCase& c = GetParam();
    Written w = write(pf::arr({c.value}), c.options);
    EXPECT_EQ(w.ok, c.ok);
    EXPECT_EQ(w.text, c.text);
    if (!c.ok) {
        ASSERT_NE(w.error, nullptr);
        EXPECT_EQ(w.error->domain(), "JCErrorDomain");
        EXPECT_EQ(w.error->code(), -1);
        EXPECT_EQ(w.error->userInfo()->count(), 1u); // the message only: no offset or line
    }
}

// Shared by the NaN and both infinity rows. The two spaces between the sentences are part of the
// message.
const char* const kNotFinite = "Floating point values must be finite.  JSON does not support NaN or Infinity.";

// Doubles are written with up to 17 significant digits, so 0.1 becomes 0.10000000000000001 while
// 1.0 becomes 1. A character above FFFF is escaped as a surrogate pair: 1F600 less 10000 is F600,
// whose upper ten bits give D800 + 3D = d83d and lower ten bits DC00 + 200 = de00. EmbeddedNul
// passes its length because a plain literal would end at the zero byte. The lambda turns row names
// into test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonSerializerValue,
    ::testing::Values(
        ValueCase{"Slash", pf::str("a/b"), 0, "[\"a/b\"]", true},
        ValueCase{"EscapedSlash", pf::str("a/b"), JCSerializeOptionEscapeSlash, "[\"a\\/b\"]", true},
        ValueCase{"QuoteAndBackslash", pf::str("\"\\"), 0, "[\"\\\"\\\\\"]", true},
        ValueCase{"ControlEscapes", pf::str("\b\t\n\f\r"), 0, "[\"\\b\\t\\n\\f\\r\"]", true},
        ValueCase{"OtherControls", pf::str("\x1f\x0b"), 0, "[\"\\u001f\\u000b\"]", true},
        ValueCase{"EmbeddedNul", pf::str(std::string("a\0b", 3)), 0, "[\"a\\u0000b\"]", true},
        ValueCase{"NonAscii", pf::str("\xC3\xA9\xE4\xB8\xAD"), 0, "[\"\xC3\xA9\xE4\xB8\xAD\"]", true},
        ValueCase{"NonAsciiEscaped", pf::str("\xC3\xA9\xE4\xB8\xAD"), JCSerializeOptionEscapeNonASCII,
                  "[\"\\u00e9\\u4e2d\"]", true},
        ValueCase{"AstralEscaped", pf::str("\xF0\x9F\x98\x80"), JCSerializeOptionEscapeNonASCII, "[\"\\ud83d\\ude00\"]",
                  true},
        ValueCase{"NoncharacterEscaped", pf::str("\xEF\xBF\xBE"), JCSerializeOptionEscapeNonASCII,
                  "Error converting UTF8.", false},
        ValueCase{"NotUtf8", pf::str("\xED\xA0\x80"), 0,
                  "An error occurred converting the contents of a NSString to UTF8.", false},
        ValueCase{"Double", pf::num(0.1), 0, "[0.10000000000000001]", true},
        ValueCase{"WholeDouble", pf::num(1.0), 0, "[1]", true},
        ValueCase{"NegativeZero", pf::num(-0.0), 0, "[-0]", true},
        ValueCase{"LargeDouble", pf::num(1e300), 0, "[1.0000000000000001e+300]", true},
        ValueCase{"Float", pf::Number::numberWithFloat(0.5f), 0, "[0.5]", true},
        ValueCase{"NaN", pf::num(std::nan("")), 0, kNotFinite, false},
        ValueCase{"Infinity", pf::num(std::numeric_limits<double>::infinity()), 0, kNotFinite, false},
        ValueCase{"MinusInfinity", pf::num(-std::numeric_limits<double>::infinity()), 0, kNotFinite, false},
        ValueCase{"SmallestSigned", pf::num(std::numeric_limits<long long>::min()), 0, "[-9223372036854775808]", true},
        ValueCase{"LargestUnsigned", pf::num(std::numeric_limits<unsigned long long>::max()), 0,
                  "[18446744073709551615]", true},
        ValueCase{"CharNumber", pf::Number::numberWithChar(1), 0, "[1]", true},
        ValueCase{"UnsignedChar", pf::Number::numberWithUnsignedChar(200), 0, "[200]", true},
        ValueCase{"True", pf::boolean(true), 0, "[true]", true},
        ValueCase{"False", pf::boolean(false), 0, "[false]", true}, ValueCase{"Null", pf::null(), 0, "[null]", true},
        ValueCase{"Date", pf::Date::dateWithTimeIntervalSince1970(0), 0, "Unable to serialize object class NSDate.",
                  false},
        ValueCase{"NumberKey", pf::Dictionary::create({{pf::num(1), pf::num(2)}}), 0, "Key must be a string object.",
                  false}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(JsonSerializer, CompactAndPrettyLayouts) {
    EXPECT_EQ(write(pf::arr()).text, "[]");
    // Even an empty array gets an indented blank line between its brackets in the pretty layout.
    EXPECT_EQ(write(pf::arr(), JCSerializeOptionPretty).text, "[\n  \n]");
    // The keys are given as b, a but the pretty text below has a first, so its order is not that
    // of insertion.
    auto object = pf::dict({{"b", pf::num(1)}, {"a", pf::arr({pf::num(2)})}});
    EXPECT_EQ(write(object, JCSerializeOptionPretty).text, "{\n  \"a\": [\n    2\n  ],\n  \"b\": 1\n}");
    auto nested = pf::dict({{"k", pf::arr({pf::str("x y"), pf::dict({{"z", pf::null()}})})}, {"n", pf::num(-1)}});
    const std::string compact = write(nested).text;
    EXPECT_EQ(compact.find_first_of("\n "), compact.find("x y") + 1); // no white space but the string's own
    // The search above stops at the first blank, so the length is what rules out extra white space
    // after it. Comparing sizes leaves the order of "k" and "n" open.
    EXPECT_EQ(compact.size(), std::string("{\"k\":[\"x y\",{\"z\":null}],\"n\":-1}").size());
}

// The same string and number objects appear several times, and the string's text is also a key.
// Sharing an object side by side is not a cycle and must not be refused, shortened or written
// differently the second time.
TEST(JsonSerializer, RepeatedObjectsAreWrittenEachTime) {
    auto s = pf::str("same \xE4\xB8\xAD");
    auto n = pf::num(2.5);
    EXPECT_EQ(write(pf::arr({s, n, s, n, pf::dict({{"same \xE4\xB8\xAD", s}})})).text,
              "[\"same \xE4\xB8\xAD\",2.5,\"same \xE4\xB8\xAD\",2.5,{\"same \xE4\xB8\xAD\":\"same \xE4\xB8\xAD\"}]");
}

TEST(JsonSerializer, FormatterReplacesUnsupportedObjects) {
    auto date = pf::Date::dateWithTimeIntervalSince1970(0);
    int calls = 0;
    // The replacement is written in place of the date like any other value, here as a quoted
    // string.
    Written w = write(pf::arr({date, date}), 0, [&](const pf::Id& object) -> pf::Id {
        calls++;
        return pf::str(std::string("date:") + object->className());
    });
    EXPECT_EQ(w.text, "[\"date:NSDate\",\"date:NSDate\"]");
    // The same date object appears twice and the formatter runs for each appearance; its first
    // answer is not reused.
    EXPECT_EQ(calls, 2);

    // What the formatter returns must itself be serializable. The message names both the returned
    // class and the original one.
    w = write(pf::arr({date}), 0, [](const pf::Id&) -> pf::Id { return pf::Date::date(); });
    EXPECT_EQ(w.text, "Unable to serialize object class NSDate that was returned by the unsupported class formatter.  "
                      "Original object class was NSDate.");
    // A null answer counts as no replacement, so the message is the one given without a formatter.
    w = write(pf::arr({date}), 0, [](const pf::Id&) -> pf::Id { return nullptr; });
    EXPECT_EQ(w.text, "Unable to serialize object class NSDate.");
}

// Answers one selector with a formatter that writes the class name. Null for any other selector is
// how it says that it does not respond, which the serializer turns into an exception.
class UpperDelegate : public JCSerializeDelegate {
public:
    JCSerializeFormatter methodForSelector(std::string_view selector) override {
        if (selector != "formatObject:") return nullptr;
        return [](const pf::Id& object) -> pf::Id { return pf::str(object->className()); };
    }
};

TEST(JsonSerializer, DelegateAndSelectorFormatter) {
    UpperDelegate delegate;
    auto array = pf::arr({pf::Date::date()});
    auto result = JCSerializer::serializeObject(array, 0, JCEncodeOptionCollectionObj | JCEncodeOutputString, nullptr,
                                                &delegate, "formatObject:", nullptr);
    EXPECT_EQ(jsontest::text(result), "[\"NSDate\"]");
    // A delegate without a usable selector raises an exception instead of filling the error
    // argument, unlike an object that cannot be serialized.
    EXPECT_EQ(raised([&] {
                  JCSerializer::serializeObject(array, 0, JCEncodeOutputString, nullptr, &delegate, nullptr, nullptr);
              }),
              "NSInvalidArgumentException: The delegate argument is not NULL, but the selector argument is NULL.");
    EXPECT_EQ(raised([&] {
                  JCSerializer::serializeObject(array, 0, JCEncodeOutputString, nullptr, &delegate, "other:", nullptr);
              }),
              "NSInvalidArgumentException: The serializeUnsupportedClassesUsingDelegate: delegate does not respond to "
              "the selector argument.");
}

// The kind of top-level object must match the encode flags. Each mismatch returns null and sets
// the error without raising.
TEST(JsonSerializer, TopLevelKindAndOutputChecks) {
    struct Case {
        pf::Id object;
        JCEncodeOptionType encode;
        std::string message;
    };
    // In the last row the array is of an accepted kind, so the failure comes from the output value
    // 3, which the serializer does not know.
    const Case cases[] = {
        {pf::str("x"), JCEncodeOptionCollectionObj | JCEncodeOutputString,
         "Unable to serialize object class NSString, expected a NSArray or NSDictionary."},
        {pf::arr(), JCEncodeOptionStringObj | JCEncodeOutputString,
         "Unable to serialize object class NSArray, expected a NSString."},
        {pf::arr(), JCEncodeOptionCollectionObj | 3, "Unknown encode as type."},
    };
    for (const Case& c : cases) {
        std::shared_ptr<pf::Error> error;
        EXPECT_EQ(JCSerializer::serializeObject(c.object, 0, c.encode, nullptr, nullptr, nullptr, &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->localizedDescription(), c.message);
    }
}

TEST(JsonSerializer, ErrorOutIsClearedAtTheStartOfEveryCall) {
    // Starts with a stale error. A serializer that touched the argument on failure alone would
    // leave it there, and a caller testing the error after a good call would be misled.
    std::shared_ptr<pf::Error> error = pf::Error::create("Old", 1);
    auto result = JCSerializer::serializeObject(pf::arr(), 0, JCEncodeOptionCollectionObj | JCEncodeOutputData, nullptr,
                                                nullptr, nullptr, &error);
    EXPECT_NE(result, nullptr);
    EXPECT_EQ(error, nullptr);
}

TEST(JsonSerializer, LargeOutputAndWorstCaseEscapingAreComplete) {
    // Control characters expand six times; the output moves to the heap and is handed over as data.
    std::string controls(20000, '\x01');
    auto array = pf::arr({pf::str(controls), pf::str(std::string(50000, 'a'))});
    auto data = pf::as<pf::Data>(JCSerializer::serializeObject(
        array, 0, JCEncodeOptionCollectionObj | JCEncodeOutputData, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(data, nullptr);
    // The full text is 170007 bytes: 20000 escapes of six characters, 50000 plain letters and
    // seven characters of brackets, quotes and comma.
    std::string expected = "[\"";
    for (int i = 0; i < 20000; i++)
        expected += "\\u0001";
    expected += "\",\"" + std::string(50000, 'a') + "\"]";
    EXPECT_EQ(data->toString(), expected);
}

TEST(JsonSerializer, RefusesCyclesAndExcessiveDepth) {
    auto cycle = pf::mutableArr({pf::num(1)});
    // The array now holds itself. Without a check the writer would descend until the depth limit,
    // so the message tells whether the cycle itself was noticed.
    cycle->addObject(cycle);
    EXPECT_EQ(write(cycle).text, "Unable to serialize object class NSMutableArray that contains itself.");
    cycle->removeLastObject(); // break the cycle so the array can be freed

    // The empty array is level 1 and the loop adds 511 around it, giving exactly the permitted
    // 512. The extra wrap after the first check makes 513, which is refused.
    pf::Id deep = pf::arr();
    for (int i = 0; i < 511; i++)
        deep = pf::arr({deep});
    EXPECT_TRUE(write(deep).ok);
    deep = pf::arr({deep});
    EXPECT_EQ(write(deep).text, "Nesting depth exceeds the maximum of 512.");
}

TEST(JsonSerializer, ZXCopyChecksItsPreconditions) {
    auto array = pf::arr();
    UpperDelegate delegate;
    // The broken preconditions are, in order: a null object, a block given together with a
    // delegate, and both object kinds requested at once.
    const std::function<void()> calls[] = {
        [&] { ZXJCSerializer::serializeObject(nullptr, 0, JCEncodeOutputString, nullptr, nullptr, nullptr, nullptr); },
        [&] {
            ZXJCSerializer::serializeObject(
                array, 0, JCEncodeOutputString, [](const pf::Id& o) { return o; }, &delegate, "formatObject:", nullptr);
        },
        [&] {
            ZXJCSerializer::serializeObject(
                array, 0, JCEncodeOptionCollectionObj | JCEncodeOptionStringObj | JCEncodeOutputString, nullptr,
                nullptr, nullptr, nullptr);
        },
    };
    // Searching backwards from position 0 can match at the start alone, so this tests the prefix
    // and leaves the condition's own text unchecked.
    for (const auto& call : calls)
        EXPECT_EQ(raised(call).rfind("NSInternalInconsistencyException: Invalid parameter not satisfying: ", 0), 0u);
    // The unprefixed copy records a failure instead.
    std::shared_ptr<pf::Error> error;
    EXPECT_EQ(JCSerializer::serializeObject(nullptr, 0, JCEncodeOutputString, nullptr, nullptr, nullptr, &error),
              nullptr);
    EXPECT_NE(error, nullptr);
}

} // namespace

namespace {

TEST(JsonSerializer, FormatterThatRaisesLeavesNothingBehind) {
    auto serializer = JCSerializer::serializer();
    // The long string stands before the date, so a good deal of output already exists when the
    // formatter raises.
    auto array = pf::arr({pf::str(std::string(10000, 'x')), pf::Date::date()});
    const JCSerializeFormatter raising = [](const pf::Id&) -> pf::Id {
        pf::raise(pf::kGenericException, "formatter failed");
    };
    // Uses serialize on an instance, not the static call, so that the same object and whatever
    // state it keeps are used again below.
    EXPECT_EQ(raised([&] {
                  serializer->serialize(array, 0, JCEncodeOptionCollectionObj | JCEncodeOutputData, raising, nullptr,
                                        nullptr, nullptr);
              }),
              "NSGenericException: formatter failed");
    // The same serializer serves the next call.
    auto data = pf::as<pf::Data>(serializer->serialize(pf::arr({pf::num(1)}), 0,
                                                       JCEncodeOptionCollectionObj | JCEncodeOutputData, nullptr,
                                                       nullptr, nullptr, nullptr));
    ASSERT_NE(data, nullptr);
    // Any text left from the interrupted call would show up here beside the new array.
    EXPECT_EQ(data->toString(), "[1]");
}

} // namespace

// Long plain runs are copied in blocks: a character that needs escaping must be caught at every offset.
TEST(JsonSerializer, EscapesAreFoundAtEveryOffsetOfALongRun) {
    // The slash and the non-ASCII character each appear with and without their option, so a run
    // must be broken when the option asks for it and left whole when it does not.
    const struct {
        std::string raw;
        std::string written;
        JCSerializeOptionFlags options;
    } specials[] = {
        {"\"", "\\\"", 0},
        {"\\", "\\\\", 0},
        {"\n", "\\n", 0},
        {std::string(1, '\x1f'), "\\u001f", 0},
        {"/", "\\/", JCSerializeOptionEscapeSlash},
        {"/", "/", 0},
        {"中", "中", 0},
        {"中", "\\u4e2d", JCSerializeOptionEscapeNonASCII},
    };
    for (const auto& special : specials) {
        // The special character moves from first to last in a run of 20 characters: at 0 it has 19
        // letters after it, at 19 none. The bound of 20 also keeps 19 - at from wrapping around,
        // as at is unsigned.
        for (std::size_t at = 0; at < 20; ++at) {
            std::string raw = std::string(at, 'a') + special.raw + std::string(19 - at, 'b');
            Written w = write(pf::arr({pf::str(raw)}), special.options);
            ASSERT_TRUE(w.ok) << at;
            EXPECT_EQ(w.text, "[\"" + std::string(at, 'a') + special.written + std::string(19 - at, 'b') + "\"]")
                << special.raw << " at " << at;
        }
    }
}
