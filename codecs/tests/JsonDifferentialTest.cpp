// The decoder and the serializer against RapidJSON (the platform's JSON) on generated documents within the
// subset both accept, and the cases where the two answer differently.

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdio>
#include <random>
#include <string>

#include "codecs/tests/JsonTestSupport.h"
#include "platform/foundation/Null.h"

using jsontest::parse;

namespace {

// Decoded doubles are compared with == further down. RapidJSON's default number parsing may be off
// in the last bits, while this flag makes it round to the nearest double, so without it correct
// values could show up as differences.
constexpr unsigned kRapidFlags = rapidjson::kParseFullPrecisionFlag;

// Random documents: nested objects and arrays of strings (escapes, CJK, astral characters), integers across
// the signed and unsigned 64-bit ranges, doubles with normal exponents, booleans and null.
class Generator {
public:
    // The seed fixes the engine's sequence, so a failing document comes back on the next run. The
    // standard does not fix how uniform_int_distribution maps that sequence, so another standard
    // library may produce other documents from the same seed.
    explicit Generator(uint32_t seed) : mRandom(seed) {}

    // The top level is an object or an array because the codec refuses anything else there, as the
    // TopLevelNumber and TopLevelString cases show.
    std::string document() {
        std::string out;
        if (pick(2) == 0)
            object(out, 0);
        else
            array(out, 0);
        return out;
    }

private:
    // The distribution includes both ends, hence n - 1: pick(6) gives 0 to 5. n must be at least
    // 1, since 0 would wrap to the largest uint32_t.
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(mRandom); }

    void value(std::string& out, int depth) {
        // From depth 5 on only the seven scalar cases can be drawn, which ends the recursion. The
        // outermost container has depth 0 and its children are made with depth + 1, so containers
        // nest at most six deep.
        switch (pick(depth < 5 ? 9 : 7)) {
        case 0:
            string(out);
            break;
        case 1:
            // Two 32-bit draws fill all 64 bits, and the cast makes values with the top bit set
            // negative, so both signs occur.
            out += std::to_string(static_cast<long long>(mRandom() | (uint64_t(mRandom()) << 32)));
            break;
        case 2:
            // Setting the top bit makes the value at least 9223372036854775808, which no signed
            // 64-bit integer holds. This is what reaches the uint64 branch of difference().
            out += std::to_string(uint64_t(mRandom()) << 32 | mRandom() | (1ULL << 63));
            break;
        case 3:
            out += std::to_string(static_cast<int>(pick(2000)) - 1000);
            break;
        case 4: {
            char text[64];
            // The whole part runs from 1 to 100000 and the exponent from -280 to 279, so the
            // magnitude stays between 1e-280 and about 1e284. That is never zero and keeps clear
            // of overflow, underflow and subnormal numbers, on which the two parsers need not
            // agree.
            std::snprintf(text, sizeof text, "%s%u.%ue%d", pick(2) ? "-" : "", pick(100000) + 1, pick(1000000),
                          static_cast<int>(pick(560)) - 280);
            out += text;
            break;
        }
        case 5:
            out += pick(2) ? "true" : "false";
            break;
        case 6:
            out += "null";
            break;
        case 7:
            object(out, depth + 1);
            break;
        default:
            array(out, depth + 1);
            break;
        }
    }

    void string(std::string& out) {
        // Doubled backslashes leave a JSON escape in the document, while the \x fragments are raw
        // UTF-8 bytes. A surrogate pair is one fragment, so random joining cannot split it, and
        // U+001F appears only escaped because JSON forbids raw control characters in strings.
        static const char* const fragments[] = {
            "a",
            "Z",
            " ",
            "0",
            "\\\"",
            "\\\\",
            "\\/",
            "\\b",
            "\\f",
            "\\n",
            "\\r",
            "\\t",
            "\\u00e9",
            "\\u4E2D",
            "\\ud83d\\ude00",
            "\xE4\xB8\xAD",
            "\xE6\x96\x87",
            "\xC3\xA9",
            "\xF0\x9F\x98\x80",
            "~",
            "\\u001f",
        };
        out += '"';
        // The count is drawn once, from 0 to 11, so empty strings occur too.
        for (uint32_t n = pick(12); n > 0; n--)
            out += fragments[pick(sizeof fragments / sizeof *fragments)];
        out += '"';
    }

    void array(std::string& out, int depth) {
        out += '[';
        for (uint32_t n = pick(6), i = 0; i < n; i++) {
            if (i) out += pick(2) ? "," : " ,\n ";
            value(out, depth);
        }
        out += ']';
    }

    void object(std::string& out, int depth) {
        out += '{';
        for (uint32_t n = pick(6), i = 0; i < n; i++) {
            if (i) out += ',';
            string(out);
            // string() has just written the closing quote, so the suffix goes in before it: "aZ"
            // as the second key becomes "aZ#1". No fragment contains '#', so the index alone keeps
            // keys apart. Duplicates would break the count check in difference(), as RapidJSON
            // keeps both members and the codec one.
            out.insert(out.size() - 1, "#" + std::to_string(i)); // keys unique within the object
            out += pick(2) ? ":" : " : ";
            value(out, depth);
        }
        out += '}';
    }

    std::mt19937 mRandom;
};

// Compares a decoded object with RapidJSON's value; on a difference returns a description of it.
std::string difference(const pf::Id& ours, const rapidjson::Value& theirs, const std::string& where) {
    // A null pointer here means the key or the whole value is absent. A JSON null arrives as the
    // pf::Null object and is handled further down.
    if (!ours) return where + ": missing";
    if (theirs.IsObject()) {
        auto object = pf::as<pf::Dictionary>(ours);
        // With equal counts and unique keys, finding each of RapidJSON's members on our side also
        // proves that our side has no extra ones.
        if (!object || object->count() != theirs.MemberCount()) return where + ": object";
        for (auto m = theirs.MemberBegin(); m != theirs.MemberEnd(); ++m) {
            std::string key(m->name.GetString(), m->name.GetStringLength());
            // The path grows with the recursion, giving for example "$.a#0[2]: string", and the
            // first difference found ends the search.
            std::string d = difference(object->objectForKey(std::string_view(key)), m->value, where + "." + key);
            if (!d.empty()) return d;
        }
        return {};
    }
    if (theirs.IsArray()) {
        auto array = pf::as<pf::Array>(ours);
        if (!array || array->count() != theirs.Size()) return where + ": array";
        for (rapidjson::SizeType i = 0; i < theirs.Size(); i++) {
            std::string d = difference(array->objectAtIndex(i), theirs[i], where + "[" + std::to_string(i) + "]");
            if (!d.empty()) return d;
        }
        return {};
    }
    if (theirs.IsString()) {
        auto string = pf::as<pf::String>(ours);
        if (!string || string->utf8() != std::string(theirs.GetString(), theirs.GetStringLength()))
            return where + ": string";
        return {};
    }
    // Booleans are compared by identity: the result has to be the shared true or false object, so
    // a plain number 1 does not pass for true.
    if (theirs.IsBool())
        return ours == (theirs.GetBool() ? pf::Number::trueValue() : pf::Number::falseValue()) ? std::string()
                                                                                               : where + ": bool";
    if (theirs.IsNull()) return ours == pf::Null::null() ? std::string() : where + ": null";
    auto number = pf::as<pf::Number>(ours);
    if (!number) return where + ": number";
    // RapidJSON reports a non-negative integer up to 9223372036854775807 as both Int64 and Uint64.
    // Asking for Int64 first expects 'q' for those and leaves 'Q' for the values above.
    if (theirs.IsInt64())
        return number->objCType() == 'q' && number->longLongValue() == theirs.GetInt64() ? "" : where + ": int64";
    if (theirs.IsUint64())
        return number->objCType() == 'Q' && number->unsignedLongLongValue() == theirs.GetUint64() ? ""
                                                                                                  : where + ": uint64";
    return number->objCType() == 'd' && number->doubleValue() == theirs.GetDouble() ? "" : where + ": double";
}

TEST(JsonDifferential, GeneratedDocumentsDecodeAndWriteLikeRapidJson) {
    Generator generator(20240611);
    for (int i = 0; i < 300; i++) {
        const std::string text = generator.document();
        rapidjson::Document theirs;
        theirs.Parse<kRapidFlags>(text.data(), text.size());
        // A failure here means the generator has left the subset both parsers accept, not that the
        // codec is wrong.
        ASSERT_FALSE(theirs.HasParseError()) << rapidjson::GetParseError_En(theirs.GetParseError()) << "\n" << text;

        auto ours = parse(text);
        ASSERT_NE(ours.result, nullptr) << ours.message() << "\n" << text;
        EXPECT_EQ(difference(ours.result, theirs, "$"), "") << text;

        // What the serializer writes, compact and pretty, reads back in RapidJSON as the same document.
        for (JCSerializeOptionFlags options : {JCSerializeOptionNone, JCSerializeOptionPretty,
                                               JCSerializeOptionEscapeNonASCII | JCSerializeOptionEscapeSlash}) {
            auto written = pf::as<pf::String>(
                JCSerializer::serializeObject(ours.result, options, JCEncodeOptionCollectionObj | JCEncodeOutputString,
                                              nullptr, nullptr, nullptr, nullptr));
            ASSERT_NE(written, nullptr) << text;
            rapidjson::Document reread;
            reread.Parse<kRapidFlags>(written->utf8().data(), written->utf8().size());
            ASSERT_FALSE(reread.HasParseError()) << written->utf8();
            // RapidJSON compares objects without regard to member order, so the serializer may
            // write keys in another order than the source had.
            EXPECT_TRUE(reread == theirs) << text << "\n" << written->utf8();
        }
    }
}

// Where the two differ, the codec gives its own answer.
struct DifferenceCase {
    const char* name;
    std::string input;
    std::string ours; // the failure message, or "" when the codec accepts the text
    bool rapidJsonAccepts;
};

// Test listings name a case by its name rather than by its bytes.
void PrintTo(const DifferenceCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonKnownDifference : public ::testing::TestWithParam<DifferenceCase> {};

// Checks message, result and RapidJSON's verdict together, so a case also fails when RapidJSON
// changes its answer.
TEST_P(JsonKnownDifference, CodecGivesItsOwnAnswer) {
    const DifferenceCase& c = GetParam();
    auto ours = parse(c.input);
    EXPECT_EQ(ours.message(), c.ours);
    EXPECT_EQ(ours.result != nullptr, c.ours.empty());
    rapidjson::Document theirs;
    theirs.Parse<kRapidFlags>(c.input.data(), c.input.size());
    EXPECT_EQ(!theirs.HasParseError(), c.rapidJsonAccepts);
}

// RapidJSON accepts the bad UTF-8 because kRapidFlags does not ask for encoding validation, and it
// turns integers beyond 64 bits into doubles. The last argument names the cases; GoogleTest wants
// those names unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonKnownDifference,
    ::testing::Values(
        DifferenceCase{"TopLevelNumber", "1 ", "Expected either '[' or '{'.", true},
        DifferenceCase{"TopLevelString", "\"s\" ", "Expected either '[' or '{'.", true},
        DifferenceCase{"EscapedZero", "[\"\\u0000\"]", "Illegal \\u Unicode escape sequence.", true},
        DifferenceCase{"EscapedNoncharacter", "[\"\\uFFFF\"]", "Illegal \\u Unicode escape sequence.", true},
        DifferenceCase{"RawNoncharacter", "[\"\xEF\xBF\xBE\"]", "Illegal UTF8 sequence found in \"\" string.", true},
        DifferenceCase{"IntegerBeyond64Bits", "[18446744073709551616]",
                       "The value '18446744073709551616' exceeded the maximum value that could be represented: "
                       "18446744073709551615.",
                       true},
        DifferenceCase{"NegativeBeyond64Bits", "[-9223372036854775809]",
                       "The value '-9223372036854775809' exceeded the minimum value that could be represented: "
                       "-9223372036854775808.",
                       true},
        DifferenceCase{"Underflow", "[1e-400]",
                       "The value '1e-400' could not be represented as a 'double' due to underflow.", true},
        DifferenceCase{"InvalidUtf8", "[\"\xC0\x80\"]", "Illegal UTF8 sequence found in \"\" string.", true},
        DifferenceCase{"InvalidLeadByteNearEnd", "[\"\xFF\"]",
                       "End of buffer reached while parsing UTF8 in \"\" string.", true}),
    [](const ::testing::TestParamInfo<DifferenceCase>& info) { return std::string(info.param.name); });

// This stands outside the table because both parsers accept the text and differ only in the
// result.
TEST(JsonKnownDifference, DuplicateKeysKeepTheLaterValueInOneEntry) {
    const std::string text = "{\"a\":1,\"a\":2}";
    auto ours = pf::as<pf::Dictionary>(parse(text).result);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->count(), 1u);
    EXPECT_EQ(pf::intValue(ours->objectForKey("a")), 2);
    rapidjson::Document theirs;
    theirs.Parse<kRapidFlags>(text.data(), text.size());
    EXPECT_EQ(theirs.MemberCount(), 2u); // RapidJSON keeps both members
}

} // namespace
