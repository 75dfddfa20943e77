/*
 * Tests the data side of the ZTA4QC analytics SDK: time arithmetic, the RC4, gzip and network
 * helpers, the JSON events produce, the stored user row and the configuration records. Each
 * fixture test starts from a temporary home, a virtual clock and freshly reset singletons, then
 * drives the SDK and checks the parsed JSON, the settings in ZTA4QCConfig or rows read by the
 * sqlite3 shell. The store works on its own task queue, so tests that touch the database file
 * through the shell first run an empty sync task there to let earlier work finish. The file
 * outlives newProcess(), which is how a restart is imitated.
 */
#include <gtest/gtest.h>

#include "codecs/json/JSONCodec.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/analytics/tests/ZtaTestSupport.h"
#include "sdk/analytics/zta/ZTA4QCAdditionEvent.h"
#include "sdk/analytics/zta/ZTA4QCCustomEvent.h"
#include "sdk/analytics/zta/ZTA4QCDataConfig.h"
#include "sdk/analytics/zta/ZTA4QCSessionEnv.h"
#include "sdk/analytics/zta/ZTA4QCTime.h"

namespace {

using namespace zta_test;

constexpr std::int64_t k2014 = 1388534400; // 2014-01-01 00:00:00 GMT, the fake clock's start

std::shared_ptr<pf::Dictionary> parse(const std::string& json) {
    auto decoder = JSONDecoder::decoder();
    // Several callers ASSERT the result before reading keys, because going through an empty
    // pointer would end the whole run instead of failing one test.
    return pf::as<pf::Dictionary>(decoder->objectWithUTF8String(json.data(), json.size()));
}

class ZtaModel : public ZtaTest {
protected:
    // The interface list is emptied after the base setup, so "mc" and the WiFi answer do not
    // depend on the machine that runs the tests.
    void SetUp() override {
        ZtaTest::SetUp();
        pf::NetworkInterfaces::setSource([] { return std::vector<pf::NetworkInterface>{}; });
    }
    // Undoes this fixture's process-wide overrides before the base ones. The version variable must
    // be gone before the base teardown resets the main bundle, or the version set by UserTypeRule
    // could reach a later test.
    void TearDown() override {
        pf::NetworkInterfaces::setSource({});
        pf::DeviceProfile::resetCurrent();
        ::unsetenv("KM_INFO_CFBundleShortVersionString");
        ZtaTest::TearDown();
    }
    // The shell opens the same file as the store, so the store has to exist and its queue must be
    // drained before this path is used.
    std::string db() const { return home.documents() + "/zozirov_analysis_qc.db"; }
};

// --- Time

TEST_F(ZtaModel, LocalMidnightAndDayOfYearFollowTheTimeZone) {
    EXPECT_EQ(zta::nowSeconds(), k2014);
    // The result lies strictly after the argument: k2014 is itself a midnight and still gives the
    // next one, 86400 seconds on, just as the last second of that day does.
    EXPECT_EQ(zta::nextLocalMidnight(k2014), k2014 + 86400);
    EXPECT_EQ(zta::nextLocalMidnight(k2014 + 86399), k2014 + 86400);
    EXPECT_EQ(zta::localDayOfYear(k2014), 0);
    // The day is counted from zero, so the last day of the 365-day year 2014 is 364 and one day
    // later the count is 0 again.
    EXPECT_EQ(zta::localDayOfYear(k2014 + 364 * 86400), 364);
    EXPECT_EQ(zta::localDayOfYear(k2014 + 365 * 86400), 0);
    // Going back 365 days (2013) and 366 days (2012) reaches 2012-01-01. Adding 59 days, 31 for
    // January and 28 for February, lands on the leap day, which has index 59.
    EXPECT_EQ(zta::localDayOfYear(k2014 - 86400 * (365 + 366) + 59 * 86400), 59); // 2012-02-29
    pf::TimeZone::setDefault("Asia/Shanghai");                                    // GMT+8: 08:00 local
    // At 08:00 local time 16 hours are left until midnight, so both functions must use the default
    // zone in force at the call, not GMT.
    EXPECT_EQ(zta::nextLocalMidnight(k2014), k2014 + 16 * 3600);
    EXPECT_EQ(zta::localDayOfYear(k2014 - 9 * 3600), 364); // 23:00 local on the last day of 2013
}

// --- Helper routines

TEST_F(ZtaModel, Rc4TwiceGivesTheBytesBackAndKeepsTheLength) {
    std::string data = "[{\"et\":1000}]";
    const std::string original = data;
    // The buffer is changed in place. RC4 XORs the data with a keystream, so the second pass
    // cancels the first only because each call starts the cipher again from the key; state carried
    // from one call to the next would break this.
    ZTA4QCHelper::ChiperRC4(data);
    EXPECT_EQ(data.size(), original.size());
    EXPECT_NE(data, original);
    ZTA4QCHelper::ChiperRC4(data);
    EXPECT_EQ(data, original);
    std::string empty;
    ZTA4QCHelper::ChiperRC4(empty);
    EXPECT_TRUE(empty.empty());
}

TEST_F(ZtaModel, GzipRoundTripsAndRefusesEmptyInput) {
    // The loop builds 53,890 bytes: 5,000 times 7 fixed characters, plus 18,890 digits.
    std::string big;
    for (int i = 0; i < 5000; ++i)
        big += "event " + std::to_string(i) + ";";
    std::string packed;
    ASSERT_EQ(ZTA4QCHelper::GZip(big, &packed), 0);
    // The size is asserted before two bytes are indexed. 0x1f 0x8b is the magic number that opens
    // a gzip member.
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
    std::string unpacked;
    ASSERT_EQ(ZTA4QCHelper::GUnzip(packed, &unpacked), 0);
    EXPECT_EQ(unpacked, big);

    // Every refusal must return -1 and leave the output as it was. The halved member is the hard
    // case: its header is valid and part of it can be unpacked, so the output may be assigned only
    // once the whole member has been read.
    std::string untouched = "kept";
    EXPECT_EQ(ZTA4QCHelper::GZip("", &untouched), -1);
    EXPECT_EQ(ZTA4QCHelper::GZip("x", nullptr), -1);
    EXPECT_EQ(ZTA4QCHelper::GUnzip("", &untouched), -1);
    EXPECT_EQ(ZTA4QCHelper::GUnzip("not a gzip member", &untouched), -1);
    EXPECT_EQ(ZTA4QCHelper::GUnzip(packed.substr(0, packed.size() / 2), &untouched), -1);
    EXPECT_EQ(untouched, "kept");
}

TEST_F(ZtaModel, MacAddressAndWiFiOfTheWiFiInterface) {
    pf::NetworkInterface wifi;
    wifi.name = "en0";
    struct Case {
        const char* name;
        std::vector<pf::NetworkInterface> interfaces;
        const char* mac;
        bool wifi;
    };
    // The variants are copied from one another, so the order matters: `loopback` and `other` are
    // taken from `full` after its addresses are set and differ from it in one field each.
    pf::NetworkInterface noAddress = wifi;
    pf::NetworkInterface full = wifi;
    full.linkLevelAddress = std::array<std::uint8_t, 6>{0x00, 0x1b, 0x63, 0x84, 0x45, 0xe6};
    full.ipv4Address = "192.168.1.20";
    pf::NetworkInterface loopback = full;
    loopback.loopback = true;
    pf::NetworkInterface other = full;
    other.name = "eth1";
    // The interface is found by its name "en0", not by its position or address: `other` has the
    // same address and does not count. A failure is reported as a text that names the failed step,
    // not as an empty string. A loopback en0 still gives its address but is not WiFi.
    const Case cases[] = {
        {"no interface", {}, "if_nametoindex failure", false},
        {"another interface only", {other}, "if_nametoindex failure", false},
        {"no hardware address", {noAddress}, "sysctl mgmtInfoBase failure", false},
        {"address and IPv4", {other, full}, "00:1B:63:84:45:E6", true},
        {"a loopback", {loopback}, "00:1B:63:84:45:E6", false},
    };
    for (const auto& c : cases) {
        // The lambda owns its copy because the source stays installed after the iteration, and
        // after the test body until TearDown.
        auto interfaces = c.interfaces;
        pf::NetworkInterfaces::setSource([interfaces] { return interfaces; });
        EXPECT_EQ(ZTA4QCHelper::getMacAddress(), c.mac) << c.name;
        EXPECT_EQ(ZTA4QCHelper::isWiFiAvailable(), c.wifi) << c.name;
    }
}

// --- Events

TEST_F(ZtaModel, CommonKeysAndTheCustomEventsOptionalKeys) {
    auto event = std::make_shared<ZTA4QCCustomEvent>();
    event->setEventID("requireApi");
    event->setSid(77);
    auto plain = parse(event->toJsonString());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->integerForKey("ts"), k2014);
    EXPECT_EQ(plain->integerForKey("si"), 77);
    EXPECT_EQ(plain->textForKey("mc"), "if_nametoindex failure");
    EXPECT_EQ(plain->textForKey("ui").size(), 40u);
    EXPECT_EQ(plain->integerForKey("et"), 1000);
    EXPECT_EQ(plain->textForKey("ei"), "requireApi");
    EXPECT_EQ(plain->textForKey("ifv"), pf::DeviceProfile::identifierForVendor());
    // Optional values that were not set leave their keys out of the JSON altogether.
    for (const char* absent : {"ifa", "ky", "ar", "kv", "du"})
        EXPECT_FALSE(plain->objectForKey(absent)) << absent;

    // The app key is set after the event was made and once encoded, yet the next encoding has
    // "ky": it is read from the configuration at encoding time. "qq" below behaves in the same
    // way.
    ZTA4QCConfig::getInstance().setAppkey(std::string("qqz100"));
    event->setArgs(pf::arr({pf::str("shareToQQ")}));
    event->setKvs(pf::dict({{"k", pf::str("v")}}));
    event->setDuration(2);
    auto full = parse(event->toJsonString());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->textForKey("ky"), "qqz100");
    ASSERT_TRUE(full->arrayForKey("ar"));
    EXPECT_EQ(pf::stringValue(full->arrayForKey("ar")->objectAtIndex(0)), "shareToQQ");
    EXPECT_EQ(full->dictionaryForKey("kv")->textForKey("k"), "v");
    EXPECT_EQ(full->integerForKey("du"), 2);

    auto addition = std::make_shared<ZTA4QCAdditionEvent>();
    EXPECT_FALSE(parse(addition->toJsonString())->objectForKey("qq"));
    ZTA4QCConfig::getInstance().setQq(std::string("12345"));
    auto withQq = parse(addition->toJsonString());
    EXPECT_EQ(withQq->textForKey("qq"), "12345");
    EXPECT_EQ(withQq->integerForKey("et"), 1001);
}

TEST_F(ZtaModel, SessionEventReportsTheEnvironment) {
    auto languages = pf::arr({pf::str("zh-Hans"), pf::str("en")});
    pf::UserDefaults::standard()->setObject(languages, "AppleLanguages");
    struct Case {
        pf::ReachabilityFlags flags;
        // Null means that the key must be absent, as when offline.
        const char* cn;
    } cases[] = {{kOffline, nullptr}, {kCellular, "CellNetwork"}, {kWiFi, "WIFI"}};
    for (const auto& c : cases) {
        reachability->setFlags(c.flags);
        // A new event for each case, so nothing read under the former flags can be carried over.
        auto json = parse(std::make_shared<ZTA4QCSessionEnv>()->toJsonString());
        ASSERT_TRUE(json);
        EXPECT_EQ(json->integerForKey("et"), 2);
        // The first pass finds no user row and gives type 0. The later passes fall on the same day
        // with the same app version, so the type stays 0.
        EXPECT_EQ(json->integerForKey("ut"), 0);
        EXPECT_FALSE(json->objectForKey("cfg")); // no configuration holder yet
        auto ev = json->dictionaryForKey("ev");
        ASSERT_TRUE(ev);
        EXPECT_EQ(ev->textForKey("tz"), "GMT");
        EXPECT_EQ(ev->textForKey("ov"), "7.0");
        EXPECT_EQ(ev->textForKey("av"), "1.0");
        EXPECT_EQ(ev->integerForKey("os"), 2);
        EXPECT_EQ(ev->textForKey("sv"), "0.5.5");
        EXPECT_EQ(ev->textForKey("lg"), "zh-Hans");
        EXPECT_EQ(ev->textForKey("sr"), "640x1136");
        EXPECT_FALSE(ev->objectForKey("op")); // no SIM card
        EXPECT_FALSE(ev->textForKey("md").empty());
        EXPECT_EQ(ev->textForKey("mf"), "iPhone");
        EXPECT_EQ(ev->textForKey("ch"), "appstore");
        if (c.cn)
            EXPECT_EQ(ev->textForKey("cn"), c.cn);
        else
            EXPECT_FALSE(ev->objectForKey("cn"));
    }
    // Once the holder exists, "cfg" lists both record types even though neither has a record; the
    // entries are then empty objects.
    ZTA4QCDataConfigHolder::initSingleton({});
    auto json = parse(std::make_shared<ZTA4QCSessionEnv>()->toJsonString());
    EXPECT_EQ(JSONCodecSerializing::JSONString(*json->dictionaryForKey("cfg"))->utf8(), "{\"1\":{},\"2\":{}}");
    EXPECT_EQ(json->textForKey("ifv"), pf::DeviceProfile::identifierForVendor());

    // A carrier gives "op"; a system before 6.0 gives no vendor identifier.
    pf::DeviceProfile device = *pf::DeviceProfile::current();
    // The two codes are joined as text, "460" and "01" giving "46001", so the leading zero
    // survives.
    device.mobileCountryCode = "460";
    device.mobileNetworkCode = "01";
    device.systemVersion = "5.1";
    device.screenWidth = 768;
    device.screenHeight = 1024;
    device.screenScale = 1;
    pf::DeviceProfile::setCurrent(device);
    // Reset only after the new profile is in place, so nothing the helper holds from the former
    // device reaches the next event.
    ZTA4QCHelper::resetForTesting();
    json = parse(std::make_shared<ZTA4QCSessionEnv>()->toJsonString());
    EXPECT_EQ(json->dictionaryForKey("ev")->textForKey("op"), "46001");
    EXPECT_EQ(json->dictionaryForKey("ev")->textForKey("sr"), "768x1024");
    EXPECT_EQ(json->dictionaryForKey("ev")->textForKey("ov"), "5.1");
    EXPECT_FALSE(json->objectForKey("ifv"));
}

// --- User record

TEST_F(ZtaModel, UserTypeRule) {
    // The stored row is compared with now on two points, the day of the year and the app version.
    // If both match, the stored type stays; if one differs the type becomes 2, and if both differ
    // it becomes 3. Only the day number counts, not the year: a row from 2013-01-01 has day 0, as
    // has 2014-01-01, and so passes as made today. One hour before k2014 is day 364 and counts as
    // a new day.
    struct Case {
        const char* name;
        std::int64_t tagTime; // of the stored row; 0 for none
        int storedType;
        const char* storedVersion;
        const char* appVersion;
        int expectedType;
        // Whether the row must be written back with the new type, the running app version and the
        // current time.
        bool rewritten;
    } cases[] = {
        {"new user", 0, 0, "", "1.0", 0, false},
        {"made earlier today", k2014 - 0, 0, "1.0", "1.0", 0, false},
        {"a new day", k2014 - 3600, 0, "1.0", "1.0", 2, true},
        {"an app update", k2014, 0, "0.9", "1.0", 2, true},
        {"a new day and an app update", k2014 - 3600, 0, "0.9", "1.0", 3, true},
        {"a new day again", k2014 - 86400, 2, "1.0", "1.0", 2, true},
        {"same day of the year, a year earlier", k2014 - 365 * 86400, 0, "1.0", "1.0", 0, false},
        {"already 2 today", k2014, 2, "1.0", "1.0", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the user and store of the previous case; the version is set afterwards, so the
        // fresh singletons start under it.
        newProcess();
        ::setenv("KM_INFO_CFBundleShortVersionString", c.appVersion, 1);
        pf::Bundle::resetMain();
        // Lets the new store finish opening its database, so that the user table exists for the
        // shell statements.
        ZTA4QCStore::getInstance()->taskQueue()->sync([] {});
        // The database file survives newProcess(), so the previous case's row has to go or
        // getUser() would see it.
        sqliteShell(db(), "delete from user");
        if (c.tagTime != 0)
            sqliteShell(db(), "insert into user values('u1', " + std::to_string(c.storedType) + ", '" +
                                  c.storedVersion + "', " + std::to_string(c.tagTime) + ")");
        auto user = ZTA4QCHelper::getInstance()->getUser();
        ASSERT_TRUE(user);
        EXPECT_EQ(user->userType, c.expectedType);
        // The row may still be waiting to be written on the store's queue.
        ZTA4QCStore::getInstance()->taskQueue()->sync([] {});
        const std::string row = sqliteShell(db(), "select user_type, app_ver, ts from user");
        // A new user gets a row of type 0. A row that is not rewritten keeps its old time too, so
        // the row from a year earlier still carries its 2013 timestamp.
        if (c.tagTime == 0) {
            EXPECT_EQ(row, "0|1.0|" + std::to_string(k2014) + "\n");
        } else if (c.rewritten) {
            EXPECT_EQ(row, std::to_string(c.expectedType) + "|" + c.appVersion + "|" + std::to_string(k2014) + "\n");
        } else {
            EXPECT_EQ(row,
                      std::to_string(c.storedType) + "|" + c.storedVersion + "|" + std::to_string(c.tagTime) + "\n");
        }
    }
}

TEST_F(ZtaModel, TwoUserRowsGiveNoUserAndTheSessionEventReportsZero) {
    ZTA4QCStore::getInstance()->taskQueue()->sync([] {});
    // Both rows hold type 2, so the 0 reported below shows that neither of them was picked.
    sqliteShell(db(), "insert into user values('a', 2, '1.0', 1); insert into user values('b', 2, '1.0', 1)");
    EXPECT_FALSE(ZTA4QCHelper::getInstance()->getUser());
    EXPECT_EQ(parse(std::make_shared<ZTA4QCSessionEnv>()->toJsonString())->integerForKey("ut"), 0);
}

TEST_F(ZtaModel, SessionEventEncodedOnTheStoresQueueReadsTheUserThere) {
    // A session event being stored is encoded on the store's queue, which the user load must not wait for.
    ZTA4QCStore::getInstance()->storeEvent(std::make_shared<ZTA4QCSessionEnv>(), [] {});
    // If the user load waited for the queue it is running on, this sync would hang rather than
    // fail.
    ZTA4QCStore::getInstance()->taskQueue()->sync([] {});
    // One line per statement: the user row made while the event was encoded, and the event itself.
    EXPECT_EQ(sqliteShell(db(), "select count(*) from user; select count(*) from events"), "1\n1\n");
}

// --- Configuration

std::shared_ptr<ZTA4QCDataConfig> record(std::uint32_t type, const std::string& content, std::uint32_t version = 1) {
    auto config = std::make_shared<ZTA4QCDataConfig>();
    config->setType(type);
    config->setContent(content);
    // An arbitrary text: setConfig applies the record without checking the content against it.
    config->setMd5("d");
    config->setVersion(version);
    return config;
}

TEST_F(ZtaModel, OnlineReportStrategyAndHibernation) {
    // "rs" counts only as a positive JSON number; 0, -1 and the string "2" leave the default 3.
    // "__HIBERNATE__" counts only as a string and switches the SDK off when it names the SDK's
    // version 0.5.5 or a higher one, so "0.10.0" does and the number 0.6 does not. Content that is
    // not a JSON object changes nothing.
    struct Case {
        const char* content;
        int strategy;
        bool enabled;
    } cases[] = {
        {"{\"rs\":0}", 3, true},
        {"{\"rs\":-1}", 3, true},
        {"{\"rs\":\"2\"}", 3, true},
        {"{\"rs\":2}", 2, true},
        {"{\"__HIBERNATE__\":\"0.5.4\"}", 3, true},
        {"{\"__HIBERNATE__\":\"0.5.5\"}", 3, false},
        {"{\"__HIBERNATE__\":\"0.6\"}", 3, false},
        {"{\"__HIBERNATE__\":\"0.10.0\"}", 3, false},
        {"{\"__HIBERNATE__\":0.6}", 3, true},
        {"not json", 3, true},
        {"[1]", 3, true},
    };
    auto holder = ZTA4QCDataConfigHolder::initSingleton({});
    for (const auto& c : cases) {
        // Ignored values leave the settings as they are, so without this reset the strategy 2 of
        // one row would show up in the rows after it.
        ZTA4QCConfig::getInstance().resetToDefaults();
        // All these records have version 1 and still take effect: setConfig does not compare
        // versions, while updateOnlineConfig, tested next, does.
        holder->setConfig(record(1, c.content));
        EXPECT_EQ(ZTA4QCConfig::getInstance().reportStrategy(), c.strategy) << c.content;
        EXPECT_EQ(ZTA4QCConfig::getInstance().statEnable(), c.enabled) << c.content;
    }
}

TEST_F(ZtaModel, RepliesReplaceOnlyNewerRecordsAndAreKeptAcrossARestart) {
    bool launched = false;
    auto holder = ZTA4QCDataConfigHolder::initSingleton([&] { launched = true; });
    // Checked without any wait, so the callback has to run before initSingleton returns.
    EXPECT_TRUE(launched);
    // The parsed reply is a temporary that lives until the end of the calling statement, so the
    // raw pointer taken from it is valid only during the call.
    auto reply = [](const std::string& json) { return parse(json); };

    // A reply maps the record type, "1" for the SDK and "2" for app properties, to its content
    // "c", version "v" and digest "m".
    holder->updateOnlineConfig(reply("{\"cfg\":{\"1\":{\"c\":{\"rs\":2},\"v\":0,\"m\":\"x\"}}}").get());
    EXPECT_FALSE(holder->sdkCfg()); // version 0 is not above "none"
    holder->updateOnlineConfig(reply("{\"cfg\":{\"1\":{\"c\":{\"rs\":2,\"other\":1},\"v\":3,\"m\":\"x\"}}}").get());
    ASSERT_TRUE(holder->sdkCfg());
    EXPECT_EQ(ZTA4QCConfig::getInstance().reportStrategy(), 2);
    holder->updateOnlineConfig(reply("{\"cfg\":{\"1\":{\"c\":{\"rs\":4},\"v\":3,\"m\":\"y\"}}}").get());
    EXPECT_EQ(ZTA4QCConfig::getInstance().reportStrategy(), 2); // equal version ignored
    // The digest is still the first one, so a different "m" alone does not bring a record in.
    EXPECT_EQ(holder->sdkCfg()->md5(), "x");

    // Only "2": the app properties change, the SDK record stays.
    EXPECT_EQ(pf::stringValue(ZTA4QCConfig::getInstance().getCustomProperty("color", pf::str("none"))), "none");
    holder->updateOnlineConfig(reply("{\"cfg\":{\"2\":{\"c\":{\"color\":\"red\"},\"v\":1,\"m\":\"z\"}}}").get());
    EXPECT_EQ(pf::stringValue(ZTA4QCConfig::getInstance().getCustomProperty("color", pf::str("none"))), "red");
    EXPECT_EQ(holder->sdkCfg()->version(), 3u);

    // Malformed replies and records change nothing.
    for (const char* bad :
         {"{\"cfg\":[1]}", "{\"cfg\":{\"1\":\"text\"}}", "{\"cfg\":{\"1\":{\"c\":{},\"v\":9}}}",
          "{\"cfg\":{\"1\":{\"c\":[],\"v\":9,\"m\":\"m\"}}}", "{\"cfg\":{\"1\":{\"c\":{},\"v\":\"9\",\"m\":\"m\"}}}",
          "{\"cfg\":{\"1\":{\"c\":{},\"v\":9,\"m\":1}}}", "{}"}) {
        // Where a bad record has a version it is 9, which would beat the stored 3 if the shape
        // were accepted. An unchanged 3 therefore shows that the record was refused, not that it
        // was too old.
        holder->updateOnlineConfig(reply(bad).get());
        EXPECT_EQ(holder->sdkCfg()->version(), 3u) << bad;
    }
    holder->updateOnlineConfig(nullptr);

    // Hibernate, then a new process: the stored records are in force again before anything else.
    holder->updateOnlineConfig(
        reply("{\"cfg\":{\"1\":{\"c\":{\"rs\":2,\"__HIBERNATE__\":\"0.5.5\"},\"v\":4,\"m\":\"h\"}}}").get());
    EXPECT_FALSE(ZTA4QCConfig::getInstance().statEnable());
    ZTA4QCStore::getInstance()->taskQueue()->sync([] {});
    EXPECT_EQ(sqliteShell(db(), "select type, version, md5sum from config order by type"), "1|4|h\n2|1|z\n");
    newProcess();
    // newProcess() has put the default back. Only initSingleton, below, reads the stored records
    // and applies them before it returns, so the SDK counts as enabled until then.
    EXPECT_TRUE(ZTA4QCConfig::getInstance().statEnable());
    holder = ZTA4QCDataConfigHolder::initSingleton({});
    EXPECT_FALSE(ZTA4QCConfig::getInstance().statEnable());
    EXPECT_EQ(ZTA4QCConfig::getInstance().reportStrategy(), 2);
    EXPECT_EQ(pf::stringValue(ZTA4QCConfig::getInstance().getCustomProperty("color", nullptr)), "red");
    ZTA4QCConfig::getInstance().setStatEnable(true); // the caller's switch wins again
    EXPECT_TRUE(ZTA4QCConfig::getInstance().statEnable());
    auto cfg = parse(std::make_shared<ZTA4QCSessionEnv>()->toJsonString())->dictionaryForKey("cfg");
    // For a stored record the session event carries just the version, not the content or the
    // digest.
    EXPECT_EQ(JSONCodecSerializing::JSONString(*cfg)->utf8(), "{\"1\":{\"v\":4},\"2\":{\"v\":1}}");
}

// Needs no fixture, since the comparison is static and works on its two arguments alone.
TEST(ZtaNumericCompare, ComparesRunsOfDigitsAsNumbers) {
    EXPECT_LT(ZTA4QCDataConfigHolder::compareNumeric("0.5.4", "0.5.5"), 0);
    EXPECT_EQ(ZTA4QCDataConfigHolder::compareNumeric("0.5.5", "0.5.5"), 0);
    // 10 is above 5 as a number, while a comparison by characters would put "10" first because of
    // its "1".
    EXPECT_GT(ZTA4QCDataConfigHolder::compareNumeric("0.10.0", "0.5.5"), 0);
    EXPECT_GT(ZTA4QCDataConfigHolder::compareNumeric("0.6", "0.5.5"), 0);
    // Leading zeros do not count: the run "05" is the number 5. These are version parts, not
    // decimal fractions.
    EXPECT_EQ(ZTA4QCDataConfigHolder::compareNumeric("0.05", "0.5"), 0);
    // When one text ends first and all before is equal, the shorter one is the lower.
    EXPECT_LT(ZTA4QCDataConfigHolder::compareNumeric("0.5", "0.5.5"), 0);
}

} // namespace
