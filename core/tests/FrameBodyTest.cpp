// Frame bodies are read by the JSON codec but must be taken or refused exactly as the platform's JSON reader takes
// or refuses them, and read into equal objects.
#include "core/network/NFReadCache.h"
#include "core/network/NFSession.h"
#include "core/packets/NFPacketHeader.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketCheckVersionRecv.h"
#include "core/tests/support/ArrivingReadStream.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a body exactly `depth` containers deep: the object counts as one level and depth - 1
// arrays make up the rest, so nested(3) is {"a":[[]]}. The depth must be at least 1, because depth
// - 1 becomes an unsigned repeat count.
std::string nested(int depth) {
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

struct BodyCase {
    const char* name;
    // A std::string rather than a C string, because one row carries a zero byte: its explicit
    // length of 8 counts the seven characters of {"a":1} and the zero after them.
    std::string body;
    // The verdict expected from the platform reader, the validity check and the codec alike.
    bool taken;
};

// Each row goes to three judges, which must agree with the table and with one another. The table
// thus also pins down the platform reader, and a change in its behaviour shows up here as well as
// a change in the codec.
TEST(FrameBody, TakesAndRefusesWhatThePlatformReaderDoes) {
    const BodyCase cases[] = {
        {"plain object", R"({"a":1,"b":"x","c":[true,false,null],"d":{}})", true},
        {"duplicate keys keep the later", R"({"a":1,"a":"two"})", true},
        {"white space around", " \t\r\n{\"a\":1}\n ", true},
        {"multi-byte characters", "{\"a\":\"\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\"}", true},
        {"escapes", R"({"a":"\u00e9\ud83d\ude00\n\t\"\\\/"})", true},
        {"escaped zero", R"({"a":"x\u0000y"})", true},
        {"lone high surrogate escape", R"({"a":"\ud800"})", false},
        {"high surrogate before text", R"({"a":"\ud800x"})", false},
        {"lone low surrogate escape", R"({"a":"\udc00"})", true},
        {"byte 0xff", "{\"a\":\"\xFF\"}", false},
        {"overlong zero", "{\"a\":\"\xC0\x80\"}", false},
        {"encoded surrogate", "{\"a\":\"\xED\xA0\x80\"}", false},
        {"cut sequence", "{\"a\":\"\xE4\xB8\"}", false},
        {"invalid byte in a key", "{\"\xFE\":1}", false},
        {"byte order mark", "\xEF\xBB\xBF{\"a\":1}", false},
        {"raw tab in a string", "{\"a\":\"a\tb\"}", false},
        {"zero byte after the object", std::string("{\"a\":1}\0", 8), false},
        {"garbage after the object", R"({"a":1}x)", false},
        {"two objects", R"({"a":1}{"b":2})", false},
        {"trailing comma", R"({"a":1,})", false},
        {"comment", R"({/*c*/"a":1})", false},
        {"single quotes", R"({'a':1})", false},
        {"unquoted key", R"({a:1})", false},
        {"form feed as white space", "\f{\"a\":1}", false},
        {"vertical tab as white space", "\v{\"a\":1}", false},
        {"cut object", R"({"a":1)", false},
        {"top-level array", R"([1,2])", true},
        {"top-level string", R"("s")", false},
        {"top-level number", "1", false},
        {"top-level null", "null", false},
        {"empty", "", false},
        {"deepest nesting", nested(512), true},
        {"one level too deep", nested(513), false},
        {"largest unsigned", R"({"a":18446744073709551615})", true},
        {"beyond 64 bits", R"({"a":18446744073709551616})", true},
        {"long integer", R"({"a":123456789012345678901234567890123456789})", true},
        {"smallest signed", R"({"a":-9223372036854775808})", true},
        {"below signed", R"({"a":-9223372036854775809})", true},
        {"negative zero", R"({"a":-0})", true},
        {"negative zero double", R"({"a":-0.0})", true},
        {"fractions", R"({"a":0.1,"b":-2.5e-3,"c":1E2,"d":6.02214076e+23})", true},
        {"largest double", R"({"a":1.7976931348623157e308})", true},
        {"double overflow", R"({"a":1e309})", false},
        {"overflow by its digits", R"({"a":1.7976931348623159e308})", false},
        {"underflow", R"({"a":1e-400})", true},
        {"exponent beyond the reader's range", R"({"a":0e99999})", false},
        {"zero just beyond the reader's exponents", R"({"a":0e309})", false},
        {"zero at the reader's largest exponent", R"({"a":0e308})", true},
        {"zero fraction beyond the exponents", R"({"a":[1,{"b":-0.0e310}]})", false},
        {"zero fraction within the exponents", R"({"a":[1,{"b":-0.0e309}]})", true},
        {"exponent above 300", R"({"a":1.5e301})", true},
        {"301 integer digits", "{\"a\":1" + std::string(300, '0') + ".5}", true},
        {"exponent of many digits after a valid number", R"({"a":1,"b":0e0000000000000000000001})", true},
        {"leading zero", R"({"a":01})", false},
        {"bare point", R"({"a":1.})", false},
        {"leading point", R"({"a":.5})", false},
        {"plus sign", R"({"a":+1})", false},
        {"bare exponent", R"({"a":1e})", false},
        {"bare minus", R"({"a":-})", false},
        {"not a number", R"({"a":NaN})", false},
        {"infinity", R"({"a":Infinity})", false},
        {"capital true", R"({"a":True})", false},
    };
    for (const BodyCase& c : cases) {
        // Names the row in a failure message, since all rows share the same assertion lines.
        SCOPED_TRACE(c.name);
        const pf::Id platform = pf::PlatformJson::JSONObjectWithData(c.body);
        EXPECT_EQ(platform != nullptr, c.taken);
        EXPECT_EQ(pf::PlatformJson::isValidJSONText(c.body), c.taken);
        const pf::Id ours = NFSession::objectWithFrameBody(c.body);
        EXPECT_EQ(ours != nullptr, c.taken);
        // Runs for refused rows too, where both sides are null and must compare equal. For taken
        // rows it is the check on content, for instance that the later of two duplicate keys wins
        // in both readers.
        EXPECT_TRUE(pf::isEqual(ours, platform));
    }
}

// Checks single values through the typed getters, so that an error common to both readers would
// not go unnoticed as it could in a pure comparison.
TEST(FrameBody, ValuesReadAsThePlatformReadsThem) {
    const auto ours = pf::as<pf::Dictionary>(NFSession::objectWithFrameBody(
        R"({"a":"\u00e9x","a":"later","n":-7,"u":18446744073709551615,"d":0.25,"t":true,"z":null,"o":{"k":[1,"s"]}})"));
    ASSERT_TRUE(ours);
    // Eight members are written but "a" occurs twice, which leaves seven keys; the null under "z"
    // counts as an entry.
    EXPECT_EQ(ours->count(), 7u);
    ASSERT_TRUE(ours->stringForKey("a"));
    EXPECT_EQ(ours->stringForKey("a")->utf8(), "later");
    EXPECT_EQ(ours->integerForKey("n"), -7);
    EXPECT_DOUBLE_EQ(ours->doubleForKey("d"), 0.25);
    EXPECT_TRUE(ours->boolForKey("t"));
    // Writes the object out and has the platform read it back. This also covers the values not
    // fetched above, such as the largest unsigned integer and the nested object. If writing fails,
    // the empty text put in its place is refused by the reader, so the comparison fails instead of
    // passing by accident.
    EXPECT_TRUE(pf::isEqual(
        ours, pf::PlatformJson::JSONObjectWithData(pf::PlatformJson::stringWithJSONObject(ours).value_or(""))));
}

// A frame of the version check read by the session's own decoding into its reply.
TEST(FrameBody, ReplyBuiltFromTheCodecsObjects) {
    const std::string body =
        R"({"response_header":{"status":0,"rid":4},"response":{"version":"2.1.0","description":"new","successInfo":{"m":1}}})";
    ArrivingReadStream stream;
    // Two frames go into the stream one behind the other: a proper reply, then a body that is
    // valid JSON but an array.
    for (const std::string& frameBody : {body, std::string(R"(["not","an","object"])")}) {
        // The length field counts the 12 header bytes as well as the body: the 21-byte array body
        // gives 33.
        const std::uint32_t length = static_cast<std::uint32_t>(12 + frameBody.size());
        // The header is three 32-bit fields, length, command and rid, each sent low byte first; a
        // length of 33 goes out as 21 00 00 00 in hexadecimal.
        for (std::uint32_t v : {length, static_cast<std::uint32_t>(ZRCommand::CheckVersion), 4u})
            for (int i = 0; i < 4; ++i)
                stream.bytes.push_back(static_cast<char>(v >> (8 * i)));
        stream.bytes += frameBody;
    }
    stream.arrive();
    NFReadCache cache;
    cache.readFromStream(stream);
    ASSERT_TRUE(cache.canDecode());
    NFPacketHeader header;
    // The cast yields null for a reply of another class, so the assertion below checks the type
    // chosen for the command as well as the decoding.
    auto reply = std::dynamic_pointer_cast<ZRPacketCheckVersionRecv>(NFSession::decodeFrameHeader(cache, header));
    // Ends the first frame, which must happen before the cache is read and decoded again for the
    // second.
    cache.finishDecoding();
    ASSERT_TRUE(reply);
    EXPECT_EQ(header.rid, 4u);
    EXPECT_EQ(reply->status(), 0u);
    EXPECT_EQ(reply->version(), "2.1.0");
    EXPECT_EQ(reply->detail(), "new");
    // responseInfo() has to give the inner "successInfo" dictionary, not the whole "response".
    EXPECT_TRUE(pf::isEqual(reply->responseInfo(), pf::PlatformJson::JSONObjectWithData(R"({"m":1})")));

    // The codec accepts a top-level array, as the table above shows, so the missing reply comes
    // from the body not being a dictionary and not from a JSON error.
    cache.readFromStream(stream);
    ASSERT_TRUE(cache.canDecode());
    EXPECT_EQ(NFSession::decodeFrameHeader(cache, header), nullptr); // a body that is not an object gives no reply
    EXPECT_EQ(header.command, static_cast<std::uint32_t>(ZRCommand::CheckVersion));
}

} // namespace
