/*
 * Exercises the codec through its public decoding and encoding functions, in the plain, ZX and
 * social copies, and checks the objects, text and errors that come back. Calls that report errors
 * take the address of an empty error pointer; on failure they return null and fill it, and the
 * tests then read its domain, message and user info. Bad parse options raise an exception instead.
 * Expected messages, domains, keys and output spacing are spelled out in full, so changing any of
 * them in the codec means changing it here. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "codecs/json/JSONCodec.h"
#include "codecs/json/VDSocialJSONCodec.h"
#include "codecs/json/ZXJSONCodec.h"
#include "codecs/tests/JsonTestSupport.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Literals.h"

using jsontest::raised;

namespace {

// Accepts a null error, so a missing one shows up as a readable mismatch instead of a crash.
std::string domainOf(const std::shared_ptr<pf::Error>& error) {
    return error ? error->domain() : "<none>";
}

TEST(JsonEntryPoints, EmptyStringFailsWithEndOfBuffer) {
    // The short form has no way to pass an error out, so null is the whole answer; the longer form
    // below gives the reason.
    EXPECT_EQ(JSONCodecDeserializing::objectFromJSONString(*pf::str("")), nullptr);
    std::shared_ptr<pf::Error> error;
    EXPECT_EQ(JSONCodecDeserializing::objectFromJSONStringWithParseOptions(*pf::str(""), 0, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), "JCErrorDomain");
    EXPECT_EQ(error->localizedDescription(), "Reached the end of the buffer.");
}

TEST(JsonEntryPoints, StringWithoutUtf8FormFailsWithConversionMessage) {
    std::shared_ptr<pf::Error> error;
    // The bytes ED A0 80 would encode U+D800, a lone surrogate, which valid UTF-8 excludes. The
    // failure therefore comes from converting the string, before there is any JSON position to
    // report.
    EXPECT_EQ(JSONCodecDeserializing::objectFromJSONStringWithParseOptions(*pf::str("[\"\xED\xA0\x80\"]"), 0, &error),
              nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedDescription(), "An error occurred converting the contents of a NSString to UTF8.");
    // The description is the one entry expected here, whereas a syntax error also carries an index
    // and a line number.
    EXPECT_EQ(error->userInfo()->count(), 1u);
}

TEST(JsonEntryPoints, ParseOptionsAboveFifteenRaise) {
    auto data = pf::Data::create(std::string_view("[]"));
    // 16 is the first value outside the four low bits. It raises even though the input is valid
    // JSON and no error pointer is given.
    EXPECT_EQ(raised([&] { JSONCodecDeserializing::objectFromJSONDataWithParseOptions(*data, 16, nullptr); }),
              "NSInvalidArgumentException: Invalid parse options.");
}

TEST(JsonEntryPoints, ParsingFormsChooseOptionsAndMutability) {
    auto text = pf::str("[1] // c");
    auto data = pf::Data::create(std::string_view("{\"a\":1}"));
    // The trailing comment makes the default parse fail, so the successful parses of the same text
    // below prove that the option reaches the parser.
    EXPECT_EQ(JSONCodecDeserializing::objectFromJSONString(*text), nullptr);
    auto withOptions = pf::as<JCArray>(
        JSONCodecDeserializing::objectFromJSONStringWithParseOptions(*text, JCParseOptionAllowComments));
    ASSERT_NE(withOptions, nullptr);
    EXPECT_FALSE(withOptions->isMutable());
    auto mutableArray = pf::as<JCArray>(
        JSONCodecDeserializing::mutableObjectFromJSONStringWithParseOptions(*text, JCParseOptionAllowComments));
    ASSERT_NE(mutableArray, nullptr);
    EXPECT_TRUE(mutableArray->isMutable());
    EXPECT_FALSE(pf::as<JCDictionary>(JSONCodecDeserializing::objectFromJSONData(*data))->isMutable());
    EXPECT_TRUE(pf::as<JCDictionary>(JSONCodecDeserializing::mutableObjectFromJSONData(*data))->isMutable());
    EXPECT_TRUE(pf::as<JCArray>(JSONCodecDeserializing::mutableObjectFromJSONString(*pf::str("[]")))->isMutable());
}

TEST(JsonEntryPoints, StringWritesItselfWithOrWithoutQuotes) {
    auto abc = pf::str("abc");
    EXPECT_EQ(JSONCodecSerializing::JSONString(*abc)->utf8(), "\"abc\"");
    // The false argument drops the surrounding quotes.
    EXPECT_EQ(JSONCodecSerializing::JSONStringWithOptions(*abc, 0, false, nullptr)->utf8(), "abc");
    EXPECT_EQ(JSONCodecSerializing::JSONData(*abc)->toString(), "\"abc\"");
    EXPECT_EQ(JSONCodecSerializing::JSONDataWithOptions(*pf::str("a/\xC3\xA9"),
                                                        JCSerializeOptionEscapeSlash | JCSerializeOptionEscapeNonASCII,
                                                        false, nullptr)
                  ->toString(),
              "a\\/\\u00e9");
}

TEST(JsonEntryPoints, CollectionsWriteThemselves) {
    auto object = pf::dict({{"k", pf::arr({pf::num(1), pf::str("v")})}});
    EXPECT_EQ(JSONCodecSerializing::JSONData(*object)->toString(), "{\"k\":[1,\"v\"]}");
    EXPECT_EQ(JSONCodecSerializing::JSONString(*object)->utf8(), "{\"k\":[1,\"v\"]}");
    // Pretty output indents two spaces per level and puts one space after the colon; the compact
    // form above has neither.
    EXPECT_EQ(JSONCodecSerializing::JSONStringWithOptions(*object, JCSerializeOptionPretty, nullptr)->utf8(),
              "{\n  \"k\": [\n    1,\n    \"v\"\n  ]\n}");

    // A date has no JSON form, so the write fails as a whole and the error names the class.
    auto withDate = pf::arr({pf::Date::date()});
    EXPECT_EQ(JSONCodecSerializing::JSONString(*withDate), nullptr);
    std::shared_ptr<pf::Error> error;
    EXPECT_EQ(JSONCodecSerializing::JSONDataWithOptions(*withDate, 0, &error), nullptr);
    EXPECT_EQ(error->localizedDescription(), "Unable to serialize object class NSDate.");
    // With a block the same array can be written: the block's string takes the place of the date
    // and is quoted like any other string.
    auto formatted = JSONCodecSerializingBlockAdditions::JSONStringWithOptions(
        *withDate, 0, [](const pf::Id&) -> pf::Id { return pf::str("when"); }, nullptr);
    EXPECT_EQ(formatted->utf8(), "[\"when\"]");
}

TEST(JsonEntryPoints, ParsedContainersWriteBack) {
    const std::string text = "{\"users\":[{\"userId\":7,\"petName\":\"\xE5\xB0\x8F\xE6\x98\x8E\",\"lat\":31.25}],"
                             "\"ok\":true,\"none\":null}";
    auto parsed = pf::as<pf::Dictionary>(JSONCodecDeserializing::objectFromJSONString(*pf::str(text)));
    ASSERT_NE(parsed, nullptr);
    auto written = JSONCodecSerializing::JSONString(*parsed);
    ASSERT_NE(written, nullptr);
    auto reparsed = JSONCodecDeserializing::objectFromJSONString(*written);
    ASSERT_NE(reparsed, nullptr);
    // Compares the objects rather than the texts, since the written key order need not be that of
    // the source.
    EXPECT_TRUE(reparsed->isEqual(*parsed));
    // The source starts with "users", yet "none" and "ok" come first here and "lat" leads the
    // inner object. 31.25 is exact in binary, so its 17-digit form stays short.
    EXPECT_EQ(JSONCodecSerializing::JSONStringWithOptions(*parsed, JCSerializeOptionPretty, nullptr)->utf8(),
              "{\n  \"none\": null,\n  \"ok\": true,\n  \"users\": [\n    {\n      \"lat\": 31.25,\n      "
              "\"petName\": \"\xE5\xB0\x8F\xE6\x98\x8E\",\n      \"userId\": 7\n    }\n  ]\n}");
}

// Each copy: its classes, its error domain and keys.
TEST(JsonEntryPoints, EachCopyReportsInItsOwnDomain) {
    struct Outcome {
        pf::Id result;
        std::shared_ptr<pf::Error> error;
    };
    // The ']' is at offset 3 counted from zero, while the index expected below is 4. Lines count
    // from 1.
    const std::string bad = "[1,]";
    auto zx = [&] {
        Outcome o;
        auto decoder = ZXJSONDecoder::decoderWithParseOptions(0);
        // The temporary Data lives until the end of this statement, so the raw pointer is valid
        // for the whole call.
        o.result = decoder->objectWithData(pf::Data::create(std::string_view(bad)).get(), &o.error);
        return o;
    }();
    auto social = [&] {
        Outcome o;
        o.result =
            VDSocialJSONCodecDeserializing::objectFromJSONStringForVDSWithParseOptions(*pf::str(bad), 0, &o.error);
        return o;
    }();
    auto plain = [&] {
        Outcome o;
        o.result = JSONCodecDeserializing::objectFromJSONStringWithParseOptions(*pf::str(bad), 0, &o.error);
        return o;
    }();
    struct Case {
        Outcome outcome;
        const char* domain;
        const char* atIndexKey;
        const char* lineKey;
    };
    const Case cases[] = {
        {plain, "JCErrorDomain", "JCAtIndexKey", "JCLineNumberKey"},
        {zx, "ZXJCErrorDomain", "ZXJCAtIndexKey", "ZXJCLineNumberKey"},
        {social, "VDSOCIALJCErrorDomain", "VDSOCIALJCAtIndexKey", "VDSOCIALJCLineNumberKey"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.outcome.result, nullptr);
        // Has to stop the test on null, because the checks after it dereference the error.
        ASSERT_NE(c.outcome.error, nullptr);
        EXPECT_EQ(domainOf(c.outcome.error), c.domain);
        EXPECT_EQ(c.outcome.error->localizedDescription(), "Unexpected ']'.");
        // The keys carry the copy's prefix as the domain does, so the lookup must use the key of
        // the copy that reported the error.
        EXPECT_EQ(pf::intValue(c.outcome.error->userInfo()->objectForKey(std::string_view(c.atIndexKey))), 4);
        EXPECT_EQ(pf::intValue(c.outcome.error->userInfo()->objectForKey(std::string_view(c.lineKey))), 1);
    }
}

TEST(JsonEntryPoints, SocialCopyEntryPointsCarryTheirMarker) {
    // The cast succeeds only if this copy builds its own array class, not the JCArray of the plain
    // copy.
    auto array = pf::as<VDSOCIALJCArray>(
        VDSocialJSONCodecDeserializing::objectFromJSONDataForVDS(*pf::Data::create(std::string_view("[\"x\"]"))));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(VDSocialJSONCodecSerializing::JSONStringForVDS(*array)->utf8(), "[\"x\"]");
    EXPECT_EQ(VDSocialJSONCodecSerializing::JSONDataForVDSWithOptions(*pf::str("q"), 0, false, nullptr)->toString(),
              "q");
    std::shared_ptr<pf::Error> error;
    EXPECT_EQ(VDSocialJSONCodecSerializing::JSONStringForVDSWithOptions(*pf::arr({pf::Date::date()}), 0, &error),
              nullptr);
    // The copy's domain applies to errors from writing as well as from parsing.
    EXPECT_EQ(domainOf(error), "VDSOCIALJCErrorDomain");
    auto decoder = VDSocialJSONDecoder::decoder();
    EXPECT_STREQ(decoder->className(), "VDSocialJSONDecoder");
    EXPECT_NE(pf::as<VDSOCIALJCArray>(decoder->objectWithData(pf::Data::create(std::string_view("[]")).get())),
              nullptr);
}

} // namespace
