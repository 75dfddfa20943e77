/*
 * Checks the free helper functions: relative times, the hardware address, UUID text, version
 * order, object keys bound to a user, and the callbacks that let a collection own blocks. Tests
 * that depend on the time or on the configured interface use a fixture with a settable clock,
 * which also undoes the environment change afterwards. The key tests register a user id source
 * shared by the whole process and clear it before they end, so later tests start without a user.
 */
#include "widgets/util/UtilFunctions.h"

#include "widgets/util/ZRBase64.h"
#include "widgets/util/ZRSignedInUserIdInterface.h"
#include "widgets/util/tests/FakeClockFixture.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TimeZone.h"
#include "platform/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class UtilFunctions : public FakeClockInShanghai {
protected:
    void TearDown() override {
        FakeClockInShanghai::TearDown();
        ::unsetenv("KM_INFO_ZRWiFiInterfaceName");
        // The reset comes after the variable is removed, so that a main bundle set up later does
        // not pick up the interface name of this test.
        pf::Bundle::resetMain();
    }
    // Sets the clock to the local time "2014-03-10 12:00:00" (Asia/Shanghai, UTC+8) plus `seconds`.
    void setNowAfterNoon(int seconds) {
        const double noonLocalSince1970 = 1394424000.0; // 2014-03-10 12:00:00 +08:00
        // The clock counts from the reference date and not from 1970, so the distance between the
        // two is taken off first.
        clock->set(noonLocalSince1970 - pf::kTimeIntervalBetween1970AndReferenceDate + seconds);
    }
};

} // namespace

TEST_F(UtilFunctions, RelativeTimeUnitsAndCounts) {
    struct Case {
        int elapsed;
        int count;
        const char* key;
    } cases[] = {
        {59, 0, "MINUTES_AGO"}, {3599, 59, "MINUTES_AGO"},     {3600, 1, "HOURS_AGO"},    {86399, 23, "HOURS_AGO"},
        {86400, 1, "DAYSAGO"},  {2 * 86400 - 1, 1, "DAYSAGO"}, {-120, -2, "MINUTES_AGO"}, // a time in the future
    };
    // Counts are whole units, cut off and not rounded: 3599 seconds are 59 minutes, and one second
    // short of two days is still 1 day. A future time falls under the minutes with a negative
    // count, -120 seconds giving -2.
    for (const auto& c : cases) {
        setNowAfterNoon(c.elapsed);
        EXPECT_EQ(relativeTimeStringFromDateText("2014-03-10 12:00:00"), std::to_string(c.count) + localized(c.key))
            << c.elapsed;
    }
}

TEST_F(UtilFunctions, DateTextsThatDoNotParseComeBackUnchanged) {
    setNowAfterNoon(0);
    for (const char* text : {"2014-03-10", "2014-03-10T12:00:00", "2014/03/10 12:00:00", "2014-03-10 12:00", ""})
        EXPECT_EQ(relativeTimeStringFromDateText(text), text);
}

TEST_F(UtilFunctions, MacAddressOfTheConfiguredInterface) {
    ::setenv("KM_INFO_ZRWiFiInterfaceName", "lo", 1);
    // The variable is set first and the bundle reset second; this order lets the lookup see the
    // new name, and it is repeated for the second name.
    pf::Bundle::resetMain();
    EXPECT_EQ(macAddressOfEn0(), "00:00:00:00:00:00");
    ::setenv("KM_INFO_ZRWiFiInterfaceName", "no-such-if0", 1);
    pf::Bundle::resetMain();
    // An interface that does not exist gives no value, which keeps it distinct from the loopback's
    // address of zeros.
    EXPECT_EQ(macAddressOfEn0(), std::nullopt);
}

TEST(UtilFunctionsPlain, UuidHexText) {
    const std::string a = newUUIDHexString();
    const std::string b = newUUIDHexString();
    // 128 bits at four bits a digit make 32 digits, with no dashes between the groups.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

// Parts compare as numbers, so 1.2 comes before 1.10 because 2 is less than 10. When the shared
// parts are equal the longer version is the greater one, and a missing version sorts before a
// present one.
TEST(UtilFunctionsPlain, DottedVersionsCompareAsNumbers) {
    struct Case {
        std::optional<std::string> a, b;
        int result;
    } cases[] = {
        {"10.0", "9.9", 1}, {"7.0.1", "7.0", 1}, {"7.0", "7.0.0", -1},      {"6.1.3", "7.0", -1},
        {"7.0", "7.0", 0},  {"1.2", "1.10", -1}, {std::nullopt, "7.0", -1}, {std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareDottedVersions(c.a, c.b), c.result) << c.a.value_or("nil") << " vs " << c.b.value_or("nil");
}

namespace {

class FixedUser : public ZRSignedInUserIdInterface {
public:
    explicit FixedUser(std::uint32_t id) : mId(id) {}
    std::uint32_t signedInUserId() const override { return mId; }

private:
    std::uint32_t mId;
};

// A key that does not decode becomes an empty list, which then fails the callers' comparisons
// instead of throwing.
ZRBase64::Bytes keyBytes(const std::string& key) {
    return ZRBase64::webSafeDecodeString(key).value_or(ZRBase64::Bytes{});
}

} // namespace

// The first four bytes are the user id with its bits reversed, plus 1, 2, 3 and 4. The reversed
// value is laid out highest byte first, then the lowest, the second lowest and the third:
// 0x1E6A2C48 gives 1E, 48, 2C, 6A. Id 1 reverses to 0x80000000 and so changes only the first byte,
// 0x80 + 1 = 0x81. No source and id 0 give the same bytes.
TEST(UtilFunctionsPlain, ObjectKeyBytesOfTheSignedInUser) {
    struct Case {
        std::optional<std::uint32_t> user; // none: no source registered
        std::uint8_t bytes[4];
    } cases[] = {
        {std::nullopt, {0x01, 0x02, 0x03, 0x04}},
        {0u, {0x01, 0x02, 0x03, 0x04}},
        {1u, {0x81, 0x02, 0x03, 0x04}},
        {0x80000000u, {0x01, 0x03, 0x03, 0x04}},
        {0x12345678u, {0x1E + 1, 0x48 + 2, 0x2C + 3, 0x6A + 4}}, // reversed: 0x1E6A2C48
    };
    for (const auto& c : cases) {
        ZRSignedInUserIdInterface::setShared(c.user ? std::make_shared<FixedUser>(*c.user) : nullptr);
        const std::string key = newUserBoundObjectKey();
        // 20 bytes are 160 bits, and at six bits a character they need 27 characters without
        // padding.
        ASSERT_EQ(key.size(), 27u);
        EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        const auto bytes = keyBytes(key);
        ASSERT_EQ(bytes.size(), 20u);
        EXPECT_EQ(ZRBase64::Bytes(bytes.begin(), bytes.begin() + 4), ZRBase64::Bytes(c.bytes, c.bytes + 4))
            << c.user.value_or(0);
    }
    ZRSignedInUserIdInterface::setShared(nullptr);
}

TEST(UtilFunctionsPlain, KeysInARowShareTheUserPartOnly) {
    ZRSignedInUserIdInterface::setShared(std::make_shared<FixedUser>(7));
    const std::string a = newUserBoundObjectKey();
    const std::string b = newUserBoundObjectKey();
    ZRSignedInUserIdInterface::setShared(nullptr);
    // Five characters carry 30 bits, all within the 32 bits of the user part. The sixth already
    // holds two bits of the fifth byte, so it may differ.
    EXPECT_EQ(a.substr(0, 5), b.substr(0, 5));
    const auto ba = keyBytes(a), bb = keyBytes(b);
    EXPECT_EQ(ZRBase64::Bytes(ba.begin(), ba.begin() + 4), ZRBase64::Bytes(bb.begin(), bb.begin() + 4));
    EXPECT_NE(ZRBase64::Bytes(ba.begin() + 4, ba.end()), ZRBase64::Bytes(bb.begin() + 4, bb.end()));
}

TEST(UtilFunctionsPlain, ACollectionOwnsItsBlocksUntilItReleasesThem) {
    // A collection of `const void*` values with retain and release callbacks, as the location manager keeps its
    // waiting blocks.
    struct Collection {
        const void* (*retain)(const void*, const void*);
        void (*release)(const void*, const void*);
        std::vector<const void*> values;
        // What retain returns is stored, not the pointer passed in, because the block given here
        // is a local that is gone before the stored one is called.
        void add(const void* value) { values.push_back(retain(nullptr, value)); }
        ~Collection() {
            for (const void* value : values)
                release(nullptr, value);
        }
    };
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    int calls = 0;
    {
        Collection collection{&blockCopyCallback<void(int)>, &blockReleaseCallback<void(int)>, {}};
        {
            std::function<void(int)> block = [captured, &calls](int n) { calls += n + *captured; };
            collection.add(&block);
        }
        // From here on the collection's copy of the block is the last owner of the integer.
        captured.reset();
        EXPECT_FALSE(watch.expired()); // the collection's copy keeps what the block captured
        (*static_cast<const std::function<void(int)>*>(collection.values[0]))(3);
    }
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(watch.expired()); // freed at release
}
