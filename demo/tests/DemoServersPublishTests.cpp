// The demo fixture's app server beyond its seed rules: a published video heads the followed feed from then on, over
// real frames on loopback; and the demo seed itself: every medium it names is made.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>

#include "demo/servers/DemoServers.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/TempHome.h"

namespace {

using pf::FrameClient;

constexpr std::uint32_t kSignIn = 1;
constexpr std::uint32_t kFollowedActivities = 23;
constexpr std::uint32_t kPublish = 24;
constexpr std::uint32_t kUserActivities = 6;
constexpr std::uint32_t kSendMessage = 17;

std::shared_ptr<pf::Dictionary> videoOf(const pf::Id& row) {
    auto user = pf::as<pf::Dictionary>(row);
    auto videos = user ? user->arrayForKey("videoList") : nullptr;
    return videos && videos->count() > 0 ? pf::as<pf::Dictionary>(videos->objectAtIndex(0)) : nullptr;
}

std::shared_ptr<pf::Array> feedRows(const std::shared_ptr<pf::Dictionary>& reply) {
    auto response = reply ? reply->dictionaryForKey("response") : nullptr;
    return response ? response->arrayForKey("userList") : nullptr;
}

// A small seed: the sign-in's user, a followed feed of one row, nothing for command 24.
constexpr const char* kSeed = R"({"rules": [
  {"command": 1, "reply": {"response_header": {"status": 0, "errorInfo": ""},
                           "response": {"userInfo": {"userId": 7, "petName": "Demo", "pic": "${MEDIA}/a/7.jpg"}}}},
  {"command": 23, "reply": {"response_header": {"status": 0, "errorInfo": ""},
                            "response": {"userList": [{"userId": 21, "petName": "Ann",
                                                       "videoList": [{"videoId": 511, "title": "Sea"}]}]}}}]})";

TEST(DemoServersPublish, APublishedVideoHeadsTheFollowedFeedNewestFirst) {
    pf::TempHome home;
    const std::string seed = home.file("seed.json");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(seed, kSeed));
    demo::DemoServers servers(seed, home.file("media"));
    ASSERT_EQ(servers.loadError(), "");
    FrameClient client(servers.appServer.port());

    // Before: the seed's page.
    auto before = feedRows(client.ask(kFollowedActivities, 1, R"({"currentPage":1,"pageSize":10})"));
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->count(), 1u);

    const std::string cover = servers.mediaURL() + "/up/cover.jpg";
    auto published = client.ask(kPublish, 2,
                                R"({"title":"Morning sea","url":")" + servers.mediaURL() +
                                    R"(/up/clip.mp4","frame":12,"pic":")" + cover + R"("})");
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->dictionaryForKey("response_header")->longLongForKey("status"), 0);
    EXPECT_EQ(published->dictionaryForKey("response")->longLongForKey("videoId"), 601);

    auto after = feedRows(client.ask(kFollowedActivities, 3, R"({"currentPage":1,"pageSize":10})"));
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->count(), 2u);
    auto mine = pf::as<pf::Dictionary>(after->objectAtIndex(0));
    EXPECT_EQ(mine->longLongForKey("userId"), 7);
    EXPECT_EQ(mine->textForKey("petName"), "Demo");
    EXPECT_EQ(mine->textForKey("pic"), servers.mediaURL() + "/a/7.jpg") << "the seed's placeholder filled";
    auto video = videoOf(mine);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->longLongForKey("videoId"), 601);
    EXPECT_EQ(video->textForKey("title"), "Morning sea");
    EXPECT_EQ(video->textForKey("url"), servers.mediaURL() + "/up/clip.mp4");
    EXPECT_EQ(video->longLongForKey("frame"), 12);
    EXPECT_EQ(video->textForKey("videoPic"), cover);
    EXPECT_EQ(video->longLongForKey("flower_total"), 0);
    EXPECT_EQ(video->longLongForKey("reply_total"), 0);
    EXPECT_TRUE(std::regex_match(video->textForKey("update_time"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << video->textForKey("update_time");
    EXPECT_EQ(videoOf(after->objectAtIndex(1))->longLongForKey("videoId"), 511) << "the seed's rows follow";

    // A second publish comes first, the first one after it.
    auto second = client.ask(kPublish, 4, R"({"title":"Evening sea","url":"u","frame":0,"pic":"p"})");
    EXPECT_EQ(second->dictionaryForKey("response")->longLongForKey("videoId"), 602);
    auto rows = feedRows(client.ask(kFollowedActivities, 5, "{}"));
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->count(), 3u);
    EXPECT_EQ(videoOf(rows->objectAtIndex(0))->textForKey("title"), "Evening sea");
    EXPECT_EQ(videoOf(rows->objectAtIndex(1))->textForKey("title"), "Morning sea");
    EXPECT_EQ(videoOf(rows->objectAtIndex(2))->textForKey("title"), "Sea");
    EXPECT_EQ(servers.publishedVideoIds(), (std::vector<std::uint32_t>{601, 602}));
    EXPECT_EQ(servers.unseeded(), std::vector<std::string>{});

    // A publish body that is no JSON object is refused with a reason; what neither the rules nor the state answer
    // stays unseeded, unanswered. The sign-in still answers after them on the same connection.
    auto refused = client.ask(kPublish, 6, "not json");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->dictionaryForKey("response_header")->intForKey("status"), 1);
    EXPECT_EQ(refused->dictionaryForKey("response_header")->textForKey("errorInfo"), "The request cannot be read");
    client.send(99, 7, "{}");
    auto signIn = client.ask(kSignIn, 8, "{}");
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(servers.unseeded(), (std::vector<std::string>{"command 99 {}"}));
    EXPECT_EQ(servers.publishedVideoIds().size(), 2u);
}

TEST(DemoServersPublish, WithoutAFeedInTheSeedAPublishIsStillAnswered) {
    pf::TempHome home;
    const std::string seed = home.file("seed.json");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(seed, R"({"rules": []})"));
    demo::DemoServers servers(seed, home.file("media"));
    FrameClient client(servers.appServer.port());
    auto published = client.ask(kPublish, 1, R"({"title":"T","url":"u","frame":0,"pic":"p"})");
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->dictionaryForKey("response")->longLongForKey("videoId"), 601);
    client.send(kFollowedActivities, 2, "{}");
    ASSERT_TRUE(servers.appServer.waitFor([&] { return servers.unseeded().size() == 1; }, pf::realTimeSafetyLimit()));
    EXPECT_EQ(servers.unseeded(), std::vector<std::string>{"command 23 {}"});
}

// The demo seed: its publish is the fixture's, not a rule's, and the feed's page follows it; every medium it
// names is in the media folder the build made.
TEST(DemoSeed, PublishingHeadsTheSeedsFollowedFeed) {
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
    ASSERT_EQ(servers.loadError(), "");
    FrameClient client(servers.appServer.port());
    auto published = client.ask(kPublish, 1, R"({"title":"Morning sea","url":"u","frame":3,"pic":"p"})");
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->dictionaryForKey("response")->longLongForKey("videoId"), 601);
    auto rows = feedRows(client.ask(kFollowedActivities, 2, R"({"currentPage":1,"pageSize":10})"));
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->count(), 5u);
    EXPECT_EQ(pf::as<pf::Dictionary>(rows->objectAtIndex(0))->textForKey("petName"), "Demo");
    EXPECT_EQ(videoOf(rows->objectAtIndex(0))->textForKey("title"), "Morning sea");
    EXPECT_EQ(pf::as<pf::Dictionary>(rows->objectAtIndex(1))->textForKey("petName"), "Ann");
    // The account's row (its sign-in record) has the gender and age of its own centre's profile (command 6).
    auto own = client.ask(kUserActivities, 3, R"({"userId":7,"currentPage":1,"pageSize":1})");
    ASSERT_NE(own, nullptr);
    auto profile = own->dictionaryForKey("response")->dictionaryForKey("userInfo");
    ASSERT_NE(profile, nullptr);
    auto row = pf::as<pf::Dictionary>(rows->objectAtIndex(0));
    EXPECT_NE(profile->longLongForKey("sex"), 0);
    for (const char* key : {"sex", "age"}) {
        EXPECT_EQ(row->longLongForKey(key), profile->longLongForKey(key)) << key;
    }
    EXPECT_EQ(servers.unseeded(), std::vector<std::string>{});
}

// A sent chat message gets its delivery receipt; a body without a numeric "msgId" gets no answer and stays
// unseeded.
TEST(DemoServersPublish, ASentChatMessageIsReceipted) {
    pf::TempHome home;
    const std::string seed = home.file("seed.json");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(seed, kSeed));
    demo::DemoServers servers(seed, home.file("media"));
    ASSERT_EQ(servers.loadError(), "");
    FrameClient client(servers.appServer.port());
    auto receipt = client.ask(kSendMessage, 3,
                              R"({"msgId":4242,"senderId":7,"receiverId":21,"msgType":0,"content":"Hi",)"
                              R"("windowState":0,"topState":0})");
    ASSERT_NE(receipt, nullptr);
    EXPECT_TRUE(
        pf::isEqual(receipt, pf::PlatformJson::JSONObjectWithData(
                                 R"({"response_header":{"status":0,"errorInfo":""},"response":{"msgId":4242}})")));

    for (const char* bad : {R"({"msgId":"x"})", "[1]", "not json"}) {
        client.send(kSendMessage, 4, bad);
    }
    // The frames are in order on one connection: the next answered one comes back first.
    auto next = client.ask(kSendMessage, 5, R"({"msgId":1})");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->dictionaryForKey("response")->longLongForKey("msgId"), 1);
    EXPECT_EQ(servers.unseeded().size(), 3u);
}

// The demo seed: the account has a video, and Ann's and Bo's profiles (command 6) carry their names, pictures and
// videos.
TEST(DemoSeed, TheChatPeersProfiles) {
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
    ASSERT_EQ(servers.loadError(), "");
    FrameClient client(servers.appServer.port());
    auto signIn = client.ask(kSignIn, 1, R"({"userName":"13800000000","pwd":"E10ADC3949BA59ABBE56E057F20F883E"})");
    ASSERT_NE(signIn, nullptr);
    // It has published its three videos.
    EXPECT_EQ(signIn->dictionaryForKey("response")->dictionaryForKey("userInfo")->longLongForKey("videoUserState"), 3);
    // Then the push of Ann's and Bo's unread messages.
    EXPECT_EQ(client.receive().command, 35u);
    struct Case {
        int id;
        std::string name;
    };
    std::uint32_t rid = 10;
    for (const Case& c : {Case{21, "Ann"}, Case{22, "Bo"}}) {
        auto reply = client.ask(kUserActivities, ++rid,
                                R"({"userId":)" + std::to_string(c.id) + R"(,"currentPage":1,"pageSize":1})");
        ASSERT_NE(reply, nullptr);
        auto user = reply->dictionaryForKey("response")->dictionaryForKey("userInfo");
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->textForKey("petName"), c.name);
        EXPECT_EQ(user->textForKey("pic"), servers.mediaURL() + "/a/avatar" + std::to_string(c.id) + ".jpg");
        EXPECT_FALSE(user->textForKey("url").empty());
    }
}

TEST(DemoSeed, EveryMediumItNamesIsMade) {
    const auto seed = pf::FileUtil::readFile(KM_DEMO_SEED);
    ASSERT_TRUE(seed);
    std::set<std::string> paths;
    const std::regex medium(R"(\$\{MEDIA\}(/[A-Za-z0-9_./-]+))");
    for (std::sregex_iterator it(seed->begin(), seed->end(), medium), end; it != end; ++it) {
        paths.insert((*it)[1]);
    }
    EXPECT_GT(paths.size(), 40u);
    for (const std::string& path : paths) {
        const auto bytes = pf::FileUtil::readFile(std::string(KM_DEMO_MEDIA_DIR) + path);
        EXPECT_TRUE(bytes && !bytes->empty()) << path;
    }
}

} // namespace
