/*
 * Drives the statistics manager from addAction to a local HTTP server and checks what arrives,
 * what stays in memory and what stays in the log file. The upload runs on the background queue,
 * the server's handler unpacks each body into documents, and the end of the upload runs on the
 * main queue, which the tests turn through uploadsSettle. The handler works on another thread, so
 * mutex guards hold, arrived and documents while requests may be under way. The document tests at
 * the end call the manager's generating methods directly and need no server.
 */
#include "codecs/json/JSONCodec.h"
#include "platform/base/OperationQueue.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/cloud/stats/VUzudStatisticsPoster.h"
#include "sdk/cloud/tests/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace {

// Runs the receiver's python3 unpacking over a body; the document's JSON text, or nothing when it refuses it.
std::optional<std::string> unpack(const std::string& body) {
    return cloudtest::runPython("stats_receiver.py", body);
}

// The times are fixed and only the request text varies, so records can be told apart and compared
// as whole dictionaries.
std::shared_ptr<ApiBehavior> record(const std::string& request) {
    auto behavior = ApiBehavior::create();
    behavior->setActionName("010101");
    behavior->setTimestamp(1400000000);
    behavior->setRequestParam(request);
    behavior->setResTimestamp(1400000001);
    return behavior;
}

class CloudStatsUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old manager and keys go first, so that the test starts with no records from an
        // earlier one and with "stats-key" as its only key.
        VUzudStatisticsManager::resetSharedInstance();
        nimbra::resetNimbraKeys();
        Nimbra::initWithApiKey(std::string("stats-key"));
        server.route("POST", "/pushlog", [this](const pf::FakeHttpServer::Request& request) {
            {
                std::unique_lock lock(mutex);
                // Counted before the wait, so a test can tell that a request is in flight while
                // its answer is held back. The wait gives up the mutex, which lets the test read
                // arrived and call release().
                ++arrived;
                held.notify_all();
                held.wait(lock, [this] { return !hold; });
            }
            // The lock is free here, so the slow Python run does not block the test thread.
            auto document = unpack(request.body);
            std::lock_guard lock(mutex);
            // A refused body still takes a place, which keeps the indexes in step with the
            // requests.
            documents.push_back(document.value_or("(refused)"));
            return pf::FakeHttpServer::Response::text(200, "ok");
        });
    }
    void TearDown() override {
        // Must come first: a handler still held back would keep the background operation from
        // finishing, and the next line would stall. After that the main queue is drained, so that
        // the closing step of an upload runs before the manager is dropped.
        release();
        NimbraImpl::backgroundQueue()->waitUntilAllOperationsAreFinished();
        driver.drainMain();
        VUzudStatisticsManager::resetSharedInstance();
        nimbra::resetNimbraKeys();
    }
    // Makes the device look as if its first record had been uploaded long ago, so that new records
    // wait for the threshold.
    void setMarker() { pf::UserDefaults::standard()->setString("trigger", VUzudStatisticsManager::kFirstTriggerKey); }
    std::string logFile() const { return home.documents() + "/" + VUzudStatisticsManager::kLogFileName; }
    std::size_t loggedCount() const {
        auto array = pf::as<pf::Array>(pf::PropertyList::propertyListWithContentsOfFile(logFile()));
        // A missing or unreadable log gives the largest size_t, so it cannot pass for a log with
        // no records, which gives 0.
        return array ? array->count() : static_cast<std::size_t>(-1);
    }
    // Waits until the upload under way has ended on the main queue.
    bool uploadsSettle() {
        return driver.runMainUntil([&] {
            // Both counts must be zero at the same moment: an upload passes from the background
            // queue to the main queue, and its end there can start another upload in the
            // background.
            return NimbraImpl::backgroundQueue()->operationCount() == 0 &&
                   pf::OperationQueue::mainQueue()->operationCount() == 0;
        });
    }
    std::shared_ptr<pf::Dictionary> document(std::size_t index) {
        std::lock_guard lock(mutex);
        // An upload that never arrived gives null here, which actionCount turns into 0.
        if (index >= documents.size()) {
            return nullptr;
        }
        return pf::as<pf::Dictionary>(JSONCodecDeserializing::objectFromJSONString(*pf::str(documents[index])));
    }
    // Follows application_info, its first entry and nimbra_action; a step that is missing gives 0,
    // so a malformed document fails the expectation and does not crash the test.
    std::size_t actionCount(std::size_t index) {
        auto doc = document(index);
        auto apps = doc ? doc->arrayForKey("application_info") : nullptr;
        auto app = apps && apps->count() ? pf::as<pf::Dictionary>(apps->objectAtIndex(0)) : nullptr;
        auto actions = app ? app->arrayForKey("nimbra_action") : nullptr;
        return actions ? actions->count() : 0;
    }
    void release() {
        // hold changes under the mutex, so a handler cannot miss the wake-up between testing it
        // and going to sleep. Calling this when nothing is held back has no effect.
        std::lock_guard lock(mutex);
        hold = false;
        held.notify_all();
    }

    // Members are built in this order and destroyed in reverse: the temporary home comes first and
    // outlasts the others, and the server must exist before host can read its port.
    pf::TempHome home;
    pf::RunLoopDriver driver;
    pf::FakeHttpServer server;
    cloudtest::InfoKey host{VUzudStatisticsPoster::kReceiverHostKey, "127.0.0.1:" + std::to_string(server.port())};
    std::mutex mutex;
    std::condition_variable held;
    bool hold = false;
    int arrived = 0;
    std::vector<std::string> documents;
};

TEST_F(CloudStatsUploadTest, FirstRecordEverUploadsAtOnceAndStoresTheMarker) {
    VUzudStatisticsManager::addAction(record("first"));
    ASSERT_TRUE(uploadsSettle());
    ASSERT_EQ(server.requestCount(), 1u);
    auto request = server.requests()[0];
    EXPECT_EQ(request.headers.get("Content-Type"), "application/x-www-form-urlencoded");
    // Base64 also uses "+", "/" and "=", which have to appear as escapes: in a form post a bare
    // "+" would be read as a space.
    EXPECT_TRUE(std::regex_match(request.body, std::regex("^stats=[A-Za-z0-9%]*$")));
    auto doc = document(0);
    ASSERT_TRUE(doc) << documents[0];
    EXPECT_EQ(doc->textForKey("version"), "1.0");
    EXPECT_EQ(actionCount(0), 1u);
    auto app = pf::as<pf::Dictionary>(doc->arrayForKey("application_info")->objectAtIndex(0));
    EXPECT_EQ(app->textForKey("app_appid"), "stats-key");
    EXPECT_EQ(app->textForKey("app_nimbra_version"), "1.0.0");
    auto device = doc->dictionaryForKey("common")->dictionaryForKey("user_device");
    EXPECT_EQ(device->textForKey("os_name"), "ios");
    auto network = doc->dictionaryForKey("common")->dictionaryForKey("user_network");
    EXPECT_EQ(network->integerForKey("mcc"), 0);
    EXPECT_FALSE(network->objectForKey("detail"));
    auto marker = pf::UserDefaults::standard()->stringForKey(VUzudStatisticsManager::kFirstTriggerKey);
    ASSERT_TRUE(marker);
    // The stored value is the same text that setMarker writes.
    EXPECT_EQ(marker->stringValue(), "trigger");
    EXPECT_TRUE(VUzudStatisticsManager::sharedInstance()->actions().empty());
    // 0 also shows that the log still exists as a readable array; a deleted file would give the
    // largest size_t.
    EXPECT_EQ(loggedCount(), 0u);
}

TEST_F(CloudStatsUploadTest, WithTheMarkerNineteenWaitAndTheTwentiethUploads) {
    setMarker();
    for (int i = 0; i < 19; ++i) {
        VUzudStatisticsManager::addAction(record("r" + std::to_string(i)));
    }
    // Nothing is sent at 19, but a wrongly started upload would get the time to arrive before the
    // request count is checked.
    ASSERT_TRUE(uploadsSettle());
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(loggedCount(), 19u);
    VUzudStatisticsManager::addAction(record("r19"));
    ASSERT_TRUE(uploadsSettle());
    ASSERT_EQ(server.requestCount(), 1u);
    // The record that reaches the threshold travels with the 19 before it, in one document.
    EXPECT_EQ(actionCount(0), 20u);
    EXPECT_EQ(loggedCount(), 0u);
}

TEST_F(CloudStatsUploadTest, RecordsAddedDuringAnUploadStayForTheNext) {
    // Set before the first record, so that the very first request is held back.
    hold = true;
    VUzudStatisticsManager::addAction(record("first"));
    {
        std::unique_lock lock(mutex);
        // Once the request has arrived, its snapshot of one record is settled, and the records
        // added below cannot slip into it. The time limit turns a lost request into a failure
        // where a plain wait would hang.
        ASSERT_TRUE(held.wait_for(lock, std::chrono::duration<double>(pf::realTimeSafetyLimit()),
                                  [this] { return arrived == 1; }));
    }
    // 25 is above the threshold of 20, so only the upload in progress keeps these from being sent.
    for (int i = 0; i < 25; ++i) {
        VUzudStatisticsManager::addAction(record("late" + std::to_string(i)));
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(arrived, 1); // one upload at a time
    }
    release();
    // No further record is added after this point: the end of the first upload has to start the
    // second by itself.
    ASSERT_TRUE(uploadsSettle());
    // The first upload sent its one record; the 25 held then went in a second one.
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(actionCount(0), 1u);
    EXPECT_EQ(actionCount(1), 25u);
    EXPECT_EQ(loggedCount(), 0u);
}

TEST_F(CloudStatsUploadTest, FailedAttemptEmptiesTheListAndTheLog) {
    const int port = pf::unusedLoopbackPorts(1).at(0); // nothing listens there
    // Takes the place of the fixture's host entry, so that the connection is refused.
    cloudtest::InfoKey closed(VUzudStatisticsPoster::kReceiverHostKey, "127.0.0.1:" + std::to_string(port));
    VUzudStatisticsManager::addAction(record("lost"));
    ASSERT_TRUE(uploadsSettle());
    // The record is given up and not kept for another try, so a receiver that cannot be reached
    // does not make the list grow.
    EXPECT_TRUE(VUzudStatisticsManager::sharedInstance()->actions().empty());
    EXPECT_EQ(loggedCount(), 0u);
}

TEST_F(CloudStatsUploadTest, RecordFromBeforeARestartIsLoadedAgain) {
    setMarker();
    auto kept = record("kept");
    kept->setResponseParam("answer");
    VUzudStatisticsManager::addAction(kept);
    ASSERT_TRUE(uploadsSettle());
    // Dropping the manager forces the next sharedInstance() to build its list from the log file
    // alone.
    VUzudStatisticsManager::resetSharedInstance();
    auto actions = VUzudStatisticsManager::sharedInstance()->actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0]->toDictionary()->isEqual(*kept->toDictionary()));
}

TEST_F(CloudStatsUploadTest, LogFileThatIsNotAnArrayReadsAsNoRecords) {
    setMarker();
    // Three ways to be wrong: bytes that are no property list, a list whose root is a dictionary,
    // and an array whose items are not dictionaries.
    for (const std::string& content :
         {std::string("not a plist at all"), *pf::PropertyList::bytesWithPropertyList(pf::dict({{"a", pf::str("b")}})),
          *pf::PropertyList::bytesWithPropertyList(pf::arr({pf::str("x"), pf::num(3)}))}) {
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before a new manager reads it.
        std::ofstream(logFile(), std::ios::binary) << content;
        VUzudStatisticsManager::resetSharedInstance();
        EXPECT_TRUE(VUzudStatisticsManager::sharedInstance()->actions().empty());
    }
    // A bad log must not stop the manager from taking new records.
    VUzudStatisticsManager::addAction(record("after"));
    EXPECT_EQ(VUzudStatisticsManager::sharedInstance()->actions().size(), 1u);
}

TEST(CloudStatsDocumentTest, ModelTable) {
    // Besides exact matches, the table covers two fallbacks: a known family with an unlisted
    // number, such as "iPhone1,3" or "AppleTV9", keeps its family name, and a machine of no known
    // family becomes "Unknown iOS device".
    const std::vector<std::pair<std::string, std::string>> cases = {{"iFPGA", "iFPGA"},
                                                                    {"iPhone1,1", "iPhone 1G"},
                                                                    {"iPhone1,2", "iPhone 3G"},
                                                                    {"iPhone1,3", "Unknown iPhone"},
                                                                    {"iPhone5,2", "iPhone 5"},
                                                                    {"iPod4,1", "iPod touch 4G"},
                                                                    {"iPad3,4", "iPad 3G"},
                                                                    {"AppleTV3,1", "Apple TV 3G"},
                                                                    {"AppleTV9", "Unknown Apple TV"},
                                                                    {"x86_64", "Unknown iOS device"}};
    for (const auto& [machine, model] : cases) {
        EXPECT_EQ(VUzudStatisticsManager::platformType(machine), model) << machine;
    }
}

TEST(CloudStatsDocumentTest, UserNetworkFollowsReachabilityAndTheInterfaces) {
    pf::TempHome home;
    auto reachability = std::make_shared<pf::InjectedReachabilitySource>();
    pf::ReachabilitySource::setShared(reachability);
    const pf::NetworkInterface wifi{"en0", false, "192.168.1.20", std::nullopt};
    const pf::NetworkInterface cellular{"pdp_ip0", false, "10.20.30.40", std::nullopt};
    const pf::NetworkInterface other{"eth7", false, "172.16.0.9", std::nullopt};
    struct Case {
        const char* name;
        pf::ReachabilityFlags flags;
        std::vector<pf::NetworkInterface> interfaces;
        const char* accessType; // nullptr: left out
        const char* address;
    };
    const Case cases[] = {
        {"wi-fi",
         pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsIsDirect,
         {cellular, wifi, other},
         "wifi",
         "192.168.1.20"},
        {"cellular",
         pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsIsWWAN,
         {other, cellular},
         "3gnet",
         "10.20.30.40"},
        {"offline", 0, {other}, nullptr, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        reachability->setFlags(c.flags);
        auto interfaces = c.interfaces;
        // The lambda owns a copy of the list, so the source does not depend on a variable of this
        // loop round.
        pf::NetworkInterfaces::setSource([interfaces] { return interfaces; });
        auto network = VUzudStatisticsManager::sharedInstance()->generateUserNetwork();
        ASSERT_TRUE(network) << c.name;
        if (c.accessType) {
            EXPECT_EQ(network->textForKey("access_type"), c.accessType) << c.name;
        } else {
            // Offline the key is absent, not present with an empty text.
            EXPECT_FALSE(network->objectForKey("access_type")) << c.name;
        }
        EXPECT_EQ(network->textForKey("user_ip"), c.address) << c.name;
        EXPECT_EQ(network->integerForKey("mcc"), 0) << c.name; // no SIM
        EXPECT_EQ(network->integerForKey("mnc"), 0) << c.name;
        EXPECT_FALSE(network->objectForKey("detail")) << c.name;
    }
    // Both sources are shared by the whole process and would otherwise carry over into later
    // tests. The manager goes too, since it was made while the temporary home was in place.
    pf::NetworkInterfaces::setSource({});
    pf::ReachabilitySource::setShared(nullptr);
    VUzudStatisticsManager::resetSharedInstance();
}

TEST(CloudStatsDocumentTest, EncodeURLLeavesOnlyLettersDigitsAndEscapes) {
    // Even "~", which URLs allow unescaped, becomes its byte value, %7E; the escapes use capital
    // hex digits.
    EXPECT_EQ(VUzudStatisticsManager::encodeURL("a+b/c=d~e"), "a%2Bb%2Fc%3Dd%7Ee");
}

} // namespace
