#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/URLRequest.h"
#include "sdk/analytics/tests/TelvanTestSupport.h"

using namespace telvan_test;
using Response = pf::FakeHttpServer::Response;

namespace {

class TelvanUpload : public TelvanTest {};

TEST_F(TelvanUpload, OnePostPerBatchWithTheWireHeadersAndADeflatedBody) {
    start(0);
    TVStat::event("tap", "label");
    becomeActive();
    ASSERT_EQ(primary.requestCount(), 1u);
    EXPECT_EQ(backup.requestCount(), 0u);
    auto request = primary.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/app_logs");
    EXPECT_EQ(request.headers.get("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.headers.get("Content-encoding"), "deflate");
    const std::string sdk = "iOS/2.2.1.SlotUDID " + TVANUtil::urlEncode(TVANUtil::appDisplayNameString()) +
                            "/1.0 iPhone6,2/7.0 " + TVANUtil::md5Value(kAppKey);
    EXPECT_EQ(request.headers.get("X-Telvan-Sdk"), sdk);

    const std::string path = home.file("tmp/body.z");
    std::ofstream(path, std::ios::binary) << request.body;
    const std::string inflated =
        python3Output("import sys,zlib,json,urllib.parse\n"
                      "t=zlib.decompress(open(sys.argv[1],\"rb\").read()).decode(\"ascii\")\n"
                      "assert t.startswith(\"content=\")\n"
                      "d=json.loads(urllib.parse.unquote(t[8:]))\n"
                      "print(sorted(d[\"body\"].keys()), d[\"header\"][\"appkey\"], d[\"header\"][\"app_version\"], "
                      "d[\"body\"][\"event\"][0][\"label\"], len(d[\"body\"][\"launch\"]))",
                      path);
    EXPECT_EQ(inflated, std::string("['event', 'launch'] ") + kAppKey + " 1.0 label 1\n");
    auto upload = uploadOf(request);
    ASSERT_TRUE(upload);
    auto header = upload->dictionaryForKey("header");
    for (const char* key :
         {"channel", "sdk_type", "os", "os_version", "sdk_version", "sv", "device_model", "device_id", "resolution",
          "access", "carrier", "country", "timezone", "language", "package_name", "display_name"})
        EXPECT_TRUE(header->objectForKey(key)) << key;
    EXPECT_EQ(header->textForKey("access"), "WiFi");
    EXPECT_EQ(header->textForKey("resolution"), "1136 x 640");
    EXPECT_EQ(header->textForKey("channel"), "App Store");
    EXPECT_EQ(storedCount(), 0u);
}

struct NearMiss {
    const char* name;
    Response primary;
};

const NearMiss kNearMisses[] = {
    {"no_space", Response::text(200, "{\"success\":\"ok\"}")},
    {"trailing_line_break", Response::text(200, std::string(TVANWorker::kSuccessReply) + "\n")},
    {"server_error", Response::text(500, "{\"error\": \"busy\"}")},
    {"reset", actionReply(pf::FakeHttpServer::Action::Reset)},
    {"silence", actionReply(pf::FakeHttpServer::Action::Stall)},
};

class TelvanNearMiss : public TelvanTest, public ::testing::WithParamInterface<NearMiss> {};

TEST_P(TelvanNearMiss, FallsBackToTheBackupOnce) {
    primary.route("/app_logs", GetParam().primary);
    start(0);
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(primary.waitForRequests(1));
    if (GetParam().primary.action == pf::FakeHttpServer::Action::Stall) {
        // Nothing comes back: the request times out after the platform's minute of (virtual) time.
        driver.clock().advance(pf::URLRequest::kDefaultTimeoutInterval + 1);
    }
    settle();
    EXPECT_EQ(primary.requestCount(), 1u);
    ASSERT_EQ(backup.requestCount(), 1u);
    EXPECT_EQ(countOf(uploadOf(backup.requests()[0]), "launch"), 1u);
    EXPECT_EQ(storedCount(), 0u); // delivered once
    EXPECT_FALSE(TVStat::hasTelvanJobRunning());
}

INSTANTIATE_TEST_SUITE_P(Table, TelvanNearMiss, ::testing::ValuesIn(kNearMisses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TelvanUpload, BothHostsFailingUnderPolicy1SendOldAndNewTogetherNextTime) {
    primary.route("/app_logs", Response::text(500, "down"));
    backup.route("/app_logs", Response::text(500, "down"));
    start(0);
    becomeActive();
    EXPECT_EQ(primary.requestCount(), 1u);
    EXPECT_EQ(backup.requestCount(), 1u);
    resignActive();
    EXPECT_EQ(storedCount(), 0u); // in the cache file now
    primary.route("/app_logs", Response::text(200, reply(true)));
    becomeActive();
    auto sent = uploads(primary);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(countOf(sent[1], "launch"), 2u);
    EXPECT_EQ(countOf(sent[1], "terminate"), 1u);
    EXPECT_EQ(storedCount(), 0u);
    EXPECT_FALSE(pf::FileUtil::exists(TVStatInternal::cacheFilePath()));
}

TEST_F(TelvanUpload, RecordsAddedDuringAnUploadStay) {
    primary.route("POST", "/app_logs", [](const pf::FakeHttpServer::Request&) {
        TVStat::event("during_upload"); // from another thread, while the batch is in flight
        return Response::text(200, reply(true));
    });
    start(0);
    becomeActive();
    ASSERT_EQ(primary.requestCount(), 1u);
    EXPECT_EQ(countOf(uploadOf(primary.requests()[0]), "event"), 0u);
    EXPECT_EQ(storedCount(), 1u);
    resignActive();
    driver.clock().advance(5); // records are told apart by value: their moments differ
    becomeActive();
    auto sent = uploads(primary);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(countOf(sent[1], "event"), 1u); // recorded during the first upload
    EXPECT_EQ(storedCount(), 1u);             // recorded during the second one
}

TEST_F(TelvanUpload, AidAndPdTravelUntilABatchCarryingThemIsDelivered) {
    // A bundle of its own, with the metadata list beside it.
    const std::string bundle = home.file("App/resources");
    pf::FileUtil::createDirectories(bundle);
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(
        bundle + "/Info.plist", *pf::FileUtil::readFile(std::string(KM_SOURCE_DIR) + "/resources/Info.plist")));
    auto metadata = pf::dict(
        {{"itemId", pf::num(12345)}, {"downloadInfo", pf::dict({{"purchaseDate", pf::str("2013-05-01T10:00:00Z")}})}});
    ASSERT_TRUE(pf::PropertyList::writeToFile(metadata, home.file("App/TelvanMetadata.plist")));
    setenv("KM_RESOURCES_DIR", bundle.c_str(), 1);
    pf::Bundle::resetMain();
    EXPECT_EQ(TVANUtil::itemIdString().value_or(""), "12345");
    EXPECT_EQ(TVANUtil::pDateString().value_or(""), "2013-05-01T10:00:00Z");

    primary.route("/app_logs", Response::text(500, "down"));
    backup.route("/app_logs", Response::text(500, "down"));
    start(0);
    becomeActive();
    resignActive();
    primary.route("/app_logs", Response::text(200, reply(true)));
    becomeActive();
    resignActive();
    becomeActive();
    auto sent = uploads(primary);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]->dictionaryForKey("header")->textForKey("aid"), "12345");
    EXPECT_EQ(sent[1]->dictionaryForKey("header")->textForKey("aid"), "12345"); // the first one was not delivered
    EXPECT_EQ(sent[1]->dictionaryForKey("header")->textForKey("pd"), "2013-05-01T10:00:00Z");
    EXPECT_FALSE(sent[2]->dictionaryForKey("header")->objectForKey("aid"));
    EXPECT_FALSE(sent[2]->dictionaryForKey("header")->objectForKey("pd"));
    unsetenv("KM_RESOURCES_DIR");
}

} // namespace

namespace {

std::vector<std::string> deliveredLabels(const std::vector<std::shared_ptr<pf::Dictionary>>& uploads) {
    std::vector<std::string> labels;
    for (const auto& upload : uploads) {
        auto events = upload ? upload->dictionaryForKey("body")->arrayForKey("event") : nullptr;
        if (!events) continue;
        for (const auto& event : *events)
            labels.push_back(pf::as<pf::Dictionary>(event)->textForKey("label"));
    }
    std::sort(labels.begin(), labels.end());
    return labels;
}

TEST_F(TelvanUpload, ASessionEndDuringAnUploadSendsNothingTwice) {
    std::promise<void> release, arrived;
    auto released = release.get_future().share();
    primary.route("POST", "/app_logs", [released, &arrived](const pf::FakeHttpServer::Request&) {
        arrived.set_value();
        released.wait();
        return Response::text(200, reply(true));
    });
    start(0);
    TVStat::event("e", "before");
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIApplicationDidBecomeActiveNotification);
    arrived.get_future().wait();
    // The batch is in flight; the session ends and its records go to the cache file.
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIApplicationWillResignActiveNotification);
    release.set_value();
    settle();
    driver.clock().advance(5);
    primary.route("/app_logs", Response::text(200, reply(true)));
    becomeActive();
    auto sent = uploads(primary);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(countOf(sent[0], "launch"), 1u);
    EXPECT_EQ(countOf(sent[1], "launch"), 1u); // only the new session's
    EXPECT_EQ(countOf(sent[1], "terminate"), 1u);
    EXPECT_EQ(deliveredLabels(sent), std::vector<std::string>{"before"});
}

TEST_F(TelvanUpload, RecordsFromManyThreadsAreDeliveredOnce) {
    start(0);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t, &go] {
            while (!go) {
            }
            for (int i = 0; i < 50; i++)
                TVStat::event("e", std::to_string(t * 1000 + i));
        });
    go = true;
    for (int round = 0; round < 3; round++) {
        pf::NotificationCenter::defaultCenter().postNotification(pf::UIApplicationDidBecomeActiveNotification);
        driver.clock().advance(1);
        pf::NotificationCenter::defaultCenter().postNotification(pf::UIApplicationWillResignActiveNotification);
    }
    for (auto& thread : threads)
        thread.join();
    settle();
    driver.clock().advance(5);
    becomeActive();
    settle();
    auto sent = uploads(primary);
    auto labels = deliveredLabels(sent);
    EXPECT_EQ(labels.size(), 200u) << sent.size() << " uploads";
    EXPECT_EQ(std::adjacent_find(labels.begin(), labels.end()), labels.end()) << "a record was sent twice";
    EXPECT_EQ(storedCount(), 0u);
}

} // namespace
