/*
 * Checks the parts a statistics upload is made of, without any network: the record and its
 * dictionary form, the Base64 coder and the gzip compressor. Small helpers turn dictionaries, byte
 * arrays and gzip streams into strings, so that the expectations compare plain text. The tests
 * share no state.
 */
#include "platform/foundation/Literals.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/Base64ZipData.h"
#include "sdk/cloud/stats/GzipCompressor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <zlib.h>

namespace {

// Each key is followed by a comma in the order allKeys() gives, so one comparison checks both
// which keys are present and how they are ordered.
std::string keysOf(const pf::Dictionary& dictionary) {
    std::string keys;
    for (const auto& key : dictionary.allKeys()) {
        keys += pf::stringValue(key) + ",";
    }
    return keys;
}

TEST(CloudStatsRecordTest, EmptyRecordKeepsOnlyTheTimes) {
    ApiBehavior record;
    auto dictionary = record.toDictionary();
    // Unset optional fields are left out altogether, while the two times are written even when
    // they are 0.
    EXPECT_EQ(keysOf(*dictionary), "timestamp,restimestamp,");
    EXPECT_EQ(dictionary->textForKey("timestamp"), "0");
    ApiBehavior back(*dictionary);
    EXPECT_EQ(keysOf(*back.toDictionary()), "timestamp,restimestamp,");
    EXPECT_FALSE(back.actionName());
}

TEST(CloudStatsRecordTest, FullRecordRoundTripsThroughItsDictionary) {
    ApiBehavior record;
    record.setActionName("010806");
    record.setTimestamp(1400000000);
    record.setResTimestamp(1400000002);
    record.setNetStatus("wifi");
    record.setErrCode("-1001");
    record.setErrMsg("timed out");
    record.setRequestParam("{\"method\":\"list\"}");
    record.setResponseParam("reply");
    auto dictionary = record.toDictionary();
    EXPECT_EQ(keysOf(*dictionary),
              "action_name,timestamp,restimestamp,network_status,err_code,err_str,request_param,response_param,");
    EXPECT_EQ(dictionary->textForKey("restimestamp"), "1400000002");
    ApiBehavior back(*dictionary);
    EXPECT_TRUE(back.toDictionary()->isEqual(*dictionary));
    EXPECT_EQ(back.timestamp(), 1400000000);
    EXPECT_EQ(back.requestParam(), record.requestParam());
    // Wrongly typed values read permissively.
    ApiBehavior odd(*pf::dict({{"timestamp", pf::num(12)}, {"action_name", pf::num(7)}, {"err_str", pf::null()}}));
    EXPECT_EQ(odd.timestamp(), 12);
    EXPECT_EQ(odd.actionName(), std::optional<std::string>("7"));
    EXPECT_FALSE(odd.errMsg());
}

TEST(CloudStatsRecordTest, ActionTypes) {
    // A missing name counts as type 1, but an empty one gives 0, so the two must not be merged.
    const std::vector<std::pair<std::optional<std::string>, long>> cases = {
        {"010901", 1}, {std::nullopt, 1}, {"020000", 2}, {"030000", 3}, {"1", 0}, {"", 0}};
    for (const auto& [name, type] : cases) {
        Behavior behavior;
        behavior.setActionName(name);
        EXPECT_EQ(behavior.getActionType(), type) << name.value_or("(nil)");
    }
}

// The marker keeps a failed coding apart from a successful one with no bytes.
std::string text(const std::optional<ZRBase64::Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(nil)");
}

TEST(CloudBase64ZipDataTest, EncodingCases) {
    const unsigned char zero[] = {0x00};
    // These bits split into 111110, 111111 and 1111 padded to 111100, that is 62, 63 and 60. The
    // first two are the characters in which the plain and the web-safe alphabets differ: "+/"
    // against "-_".
    const unsigned char fbff[] = {0xFB, 0xFF};
    EXPECT_EQ(text(Base64ZipData::encodeBytes(zero, 1)), "AA==");
    EXPECT_EQ(text(Base64ZipData::webSafeEncodeBytes(zero, 1, false)), "AA");
    EXPECT_EQ(text(Base64ZipData::encodeBytes(fbff, 2)), "+/8=");
    EXPECT_EQ(text(Base64ZipData::webSafeEncodeBytes(fbff, 2, true)), "-_8=");
    EXPECT_EQ(text(Base64ZipData::encodeBytes(zero, 0)), "(nil)");
}

TEST(CloudBase64ZipDataTest, DecodingCases) {
    struct Case {
        std::string input;
        bool webSafe;
        std::optional<std::string> expected; // nothing for a failure
    };
    // In "AB==" the B stands for 000001, and its low four bits lie beyond the single byte, so they
    // would have to be zero. "A===" carries six bits, too few for a byte. "YW\nJ j" is "YWJj" with
    // white space to be skipped.
    const std::vector<Case> cases = {
        {"AA", true, std::string(1, '\0')}, // padding optional
        {"AA", false, std::nullopt},        // padding required
        {"AB==", false, std::nullopt},      // leftover bits
        {"A===", false, std::nullopt},      {"YW\nJ j", false, "abc"},
        {"+/8=", false, "\xFB\xFF"},        {"-_8", true, "\xFB\xFF"},
    };
    for (const auto& c : cases) {
        auto decoded = c.webSafe ? Base64ZipData::webSafeDecodeString(c.input) : Base64ZipData::decodeString(c.input);
        std::optional<std::string> got;
        if (decoded) {
            got = std::string(decoded->begin(), decoded->end());
        }
        EXPECT_EQ(got, c.expected) << c.input;
    }
}

std::string gunzip(const std::string& bytes) {
    z_stream z{};
    // 31 is the largest window (15) plus 16, which makes zlib accept a gzip wrapper only; a bare
    // zlib stream ends as "(bad)".
    inflateInit2(&z, 31);
    std::string out(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH expects the whole result to fit in one call, so text longer than the 65536 bytes of
    // out also gives "(bad)".
    int status = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : "(bad)";
}

TEST(CloudGzipTest, CompressedDataIsAGzipStream) {
    std::string big;
    for (int i = 0; i < 5000; ++i) {
        // At most three digits and a comma each, so 5000 rounds stay within 20000 bytes and fit
        // the buffer in gunzip.
        big += std::to_string(i * 7919 % 1000) + ",";
    }
    for (const std::string& input : {std::string("x"), std::string("hello hello hello"), big}) {
        auto packed = GzipCompressor::compressData(input);
        ASSERT_TRUE(packed) << input.size();
        // 1F 8B is the signature that opens a gzip stream.
        EXPECT_EQ(static_cast<unsigned char>((*packed)[0]), 0x1F);
        EXPECT_EQ(static_cast<unsigned char>((*packed)[1]), 0x8B);
        EXPECT_EQ(gunzip(*packed), input);
    }
    EXPECT_FALSE(GzipCompressor::compressData(""));
    // The standard tool inflates it too.
    char path[] = "/tmp/cloud_gzip_XXXXXX";
    // mkstemp writes the final name into path, which is why path is an array and not a pointer to
    // a literal.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    auto packed = *GzipCompressor::compressData(big);
    ASSERT_EQ(write(fd, packed.data(), packed.size()), static_cast<ssize_t>(packed.size()));
    close(fd);
    FILE* pipe = popen((std::string("gzip -dc < ") + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string inflated;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        inflated.append(buffer, n);
    }
    // Exit status 0 means that gzip also accepted the checksum and length at the end of the
    // stream.
    EXPECT_EQ(pclose(pipe), 0);
    unlink(path);
    EXPECT_EQ(inflated, big);
    auto compressor = GzipCompressor::compressor();
    EXPECT_TRUE(compressor->streamReady());
    compressor->closeStream();
    EXPECT_FALSE(compressor->streamReady());
    // Once closed, a compressor refuses further bytes and returns nothing.
    EXPECT_FALSE(compressor->compressBytes("abc", 3, true));
}

} // namespace
