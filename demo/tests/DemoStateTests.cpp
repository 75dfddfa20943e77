// The demo's app server as a person changes it, on the demo seed over real frames on loopback: a follow and a like
// show on every list that names the user or the video, every command a screen can send is answered, the seed's
// dates lie as far back from today as from the seed's day, the servers keep their ports across runs, and the web
// site has a page. The size the state keeps of its snapshot is the snapshot's after every kind of change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "demo/servers/DemoServers.h"
#include "demo/state/PageBounds.h"
#include "demo/state/StateFile.h"
#include "demo/tests/FrameReplies.h"
#include "platform/appserving/AppFrame.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/TempHome.h"

namespace {

using pf::FrameClient;

constexpr std::uint32_t kAnn = 21;
constexpr std::uint32_t kEli = 25;
constexpr std::uint32_t kSunrise = 511; // Ann's video in the followed feed, not liked

using demotest::eachDictionary;
using demotest::responseOf;
using demotest::statusOf;

// The follow relations the reply gives the user (one per place it names the user).
std::vector<int> relationsOf(const std::shared_ptr<pf::Dictionary>& reply, std::uint32_t userId) {
    std::vector<int> relations;
    eachDictionary(reply, [&](const pf::Dictionary& d) {
        if (d.objectForKey("petName") && d.longLongForKey("userId") == userId) {
            relations.push_back(d.intForKey("relation"));
        }
    });
    return relations;
}

struct Praise {
    int state = -1;
    int total = -1;
    bool mine = false; // the account heads its praisers
};

// How the reply shows the video's praise (the first place that shows it; a detail's video named by the request).
Praise praiseOf(const std::shared_ptr<pf::Dictionary>& reply, std::uint32_t videoId, bool detail = false) {
    Praise praise;
    bool found = false;
    eachDictionary(reply, [&](const pf::Dictionary& d) {
        const bool named = d.longLongForKey("videoId") == videoId || (detail && d.objectForKey("replyList"));
        if (found || !named || !d.objectForKey("flower_state")) {
            return;
        }
        found = true;
        praise.state = d.intForKey("flower_state");
        praise.total = d.intForKey("flower_total");
        auto praisers = d.arrayForKey("flowerList");
        auto first = praisers && praisers->count() ? pf::as<pf::Dictionary>(praisers->objectAtIndex(0)) : nullptr;
        praise.mine = first && first->longLongForKey("userId") == 7;
    });
    return praise;
}

struct DemoStateTest : ::testing::Test {
    demo::DemoServers servers{KM_DEMO_SEED, KM_DEMO_MEDIA_DIR};
    FrameClient client{servers.appServer.port()};
    std::uint32_t rid = 100;

    std::shared_ptr<pf::Dictionary> ask(std::uint32_t command, const std::string& body) {
        return client.ask(command, ++rid, body);
    }
};

} // namespace

TEST_F(DemoStateTest, AFollowIsAFollowOnEveryListThatNamesTheUser) {
    ASSERT_EQ(servers.loadError(), "");
    // Eli is not followed: an event's videos, his centre, the popular list and the people nearby say so.
    const std::vector<std::pair<std::uint32_t, std::string>> lists = {
        {87, R"({"themeId":301,"currentPage":1,"pageSize":21})"},
        {6, R"({"userId":25,"currentPage":1,"pageSize":18})"},
        {74, R"({"currentPage":1,"pageSize":21,"sex":0})"},
        {4, R"({"currentPage":1,"pageSize":24,"sex":0})"},
    };
    for (const auto& [command, body] : lists) {
        const auto relations = relationsOf(ask(command, body), kEli);
        ASSERT_FALSE(relations.empty()) << command;
        EXPECT_EQ(relations, std::vector<int>(relations.size(), 0)) << command;
    }
    auto follow = ask(12, R"({"friendId":25})");
    EXPECT_EQ(statusOf(follow), 0);
    EXPECT_EQ(responseOf(follow)->intForKey("relation"), 1);
    EXPECT_TRUE(servers.state()->follows(kEli));
    for (const auto& [command, body] : lists) {
        const auto relations = relationsOf(ask(command, body), kEli);
        EXPECT_EQ(relations, std::vector<int>(relations.size(), 1)) << command;
    }
    // The account's own lists and counts follow.
    auto following = ask(19, R"({"userId":7,"currentPage":1,"pageSize":20})");
    EXPECT_EQ(relationsOf(following, kEli), std::vector<int>{1});
    const int followed = responseOf(ask(18, "{}"))->intForKey("attentions");
    EXPECT_EQ(static_cast<std::size_t>(followed), responseOf(following)->arrayForKey("userList")->count());
    EXPECT_EQ(responseOf(ask(77, R"({"receiverId":25})"))->intForKey("relation"), 1);

    // And back.
    EXPECT_EQ(responseOf(ask(13, R"({"friendId":25})"))->intForKey("relation"), 0);
    EXPECT_EQ(relationsOf(ask(87, R"({"themeId":301,"currentPage":1})"), kEli), std::vector<int>{0});
    EXPECT_EQ(responseOf(ask(18, "{}"))->intForKey("attentions"), followed - 1);
    // A user the seed follows (in the followed feed) shows followed on a list whose rule said otherwise.
    EXPECT_EQ(relationsOf(ask(74, R"({"currentPage":1,"pageSize":21,"sex":0})"), kAnn), std::vector<int>{1});
}

// Recommended users are people the account does not follow; once it follows everyone, the ones it follows.
TEST_F(DemoStateTest, RecommendedUsersAreTheOnesTheAccountDoesNotFollow) {
    auto listed = [&] {
        std::vector<std::pair<std::uint32_t, int>> users;
        auto list = responseOf(ask(91, R"({"currentPage":1,"pageSize":20})"))->arrayForKey("userList");
        for (const pf::Id& item : *list) {
            auto user = pf::as<pf::Dictionary>(item);
            users.emplace_back(static_cast<std::uint32_t>(user->longLongForKey("userId")), user->intForKey("relation"));
        }
        return users;
    };
    EXPECT_EQ(statusOf(ask(14, R"({"friendId":30})")), 0); // blocked: never recommended, and not followed
    auto first = listed();
    ASSERT_FALSE(first.empty());
    for (const auto& [id, relation] : first) {
        EXPECT_FALSE(servers.state()->follows(id)) << id;
        EXPECT_EQ(relation, 0) << id;
        EXPECT_NE(id, 7u);
        EXPECT_NE(id, 30u);
    }
    for (const auto& [id, relation] : first) {
        ASSERT_EQ(statusOf(ask(12, "{\"friendId\":" + std::to_string(id) + "}")), 0);
    }
    auto followedAll = listed();
    ASSERT_FALSE(followedAll.empty());
    for (const auto& [id, relation] : followedAll) {
        EXPECT_TRUE(servers.state()->follows(id)) << id;
        EXPECT_EQ(relation, 1) << id;
        EXPECT_NE(id, 30u);
    }
}

TEST_F(DemoStateTest, ALikeAndACommentShowOnEveryScreenOfTheVideo) {
    const std::string feed = R"({"currentPage":1,"pageSize":21,"sex":0})";
    const std::string detail = R"({"videoId":511})";
    const Praise before = praiseOf(ask(23, feed), kSunrise);
    ASSERT_EQ(before.state, 0);
    EXPECT_EQ(praiseOf(ask(60, detail), kSunrise, true).state, 0);

    EXPECT_EQ(responseOf(ask(10, R"({"videoId":511})"))->intForKey("videoId"), static_cast<int>(kSunrise));
    for (const auto& [command, body] : std::vector<std::pair<std::uint32_t, std::string>>{{23, feed}, {60, detail}}) {
        const Praise after = praiseOf(ask(command, body), kSunrise, command == 60);
        EXPECT_EQ(after.state, 1) << command;
        EXPECT_TRUE(after.mine) << command;
        if (command == 23) {
            EXPECT_EQ(after.total, before.total + 1);
        }
    }
    ask(88, R"({"videoId":511})");
    const Praise undone = praiseOf(ask(23, feed), kSunrise);
    EXPECT_EQ(undone.state, 0);
    EXPECT_EQ(undone.total, before.total);
    EXPECT_FALSE(undone.mine);

    // A comment heads the video's comments and counts, on a video the seed's rules never answered for.
    EXPECT_EQ(statusOf(ask(9, R"({"videoId":505,"content":"Lovely roofs"})")), 0);
    auto comments = responseOf(ask(7, R"({"videoId":505,"currentPage":1,"pageSize":10})"))->arrayForKey("replyList");
    ASSERT_TRUE(comments && comments->count() >= 1);
    auto first = pf::as<pf::Dictionary>(comments->objectAtIndex(0));
    EXPECT_EQ(first->textForKey("content"), "Lovely roofs");
    EXPECT_EQ(first->longLongForKey("userId"), 7);
    auto info = responseOf(ask(60, R"({"videoId":505})"))->dictionaryForKey("videoInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(pf::as<pf::Dictionary>(info->arrayForKey("replyList")->objectAtIndex(0))->textForKey("content"),
              "Lovely roofs");
}

TEST_F(DemoStateTest, EveryListThatNamesAVideoCarriesTheCountsOfItsPage) {
    // The recommended users' rows name Ann's "Sea at dawn" without its counts in the seed.
    constexpr std::uint32_t kSea = 501;
    const std::string detail = R"({"videoId":501})";
    const std::string recommended = R"({"currentPage":1,"pageSize":21})";
    const Praise page = praiseOf(ask(60, detail), kSea, true);
    ASSERT_GT(page.total, 0);
    EXPECT_EQ(praiseOf(ask(92, recommended), kSea).total, page.total);
    EXPECT_EQ(praiseOf(ask(92, recommended), kSea).state, 0);

    ask(10, detail);
    const Praise row = praiseOf(ask(92, recommended), kSea);
    EXPECT_EQ(row.state, 1);
    EXPECT_EQ(row.total, page.total + 1);
    EXPECT_EQ(praiseOf(ask(60, detail), kSea, true).total, row.total);
}

namespace {

// How many people a video's dictionary shows liking it; -1 without a list of them.
int likersShown(const pf::Dictionary& video) {
    auto likers = video.arrayForKey("flowerList");
    return likers ? static_cast<int>(likers->count()) : -1;
}

} // namespace

// Wherever a video shows its likes (a row of any list, its page, the list of its likers), it shows as many people
// liking it as its count says: as the seed gives it, liked, and with the like taken back.
TEST_F(DemoStateTest, EveryVideoShowsAsManyLikersAsItsCountSays) {
    const std::string page = R"(,"currentPage":1,"pageSize":21,"sex":0})";
    std::vector<std::pair<std::uint32_t, std::string>> lists;
    for (std::uint32_t command : {11, 23, 52, 58, 59, 69, 73, 74, 78, 83, 85, 86, 92}) {
        lists.emplace_back(command, "{" + page.substr(1));
    }
    for (std::uint32_t theme : {301, 302}) {
        lists.emplace_back(87, "{\"themeId\":" + std::to_string(theme) + page);
    }
    for (std::uint32_t user = 21; user <= 30; ++user) {
        lists.emplace_back(6, "{\"userId\":" + std::to_string(user) + page);
    }
    lists.emplace_back(6, "{\"userId\":7" + page);
    // Every video the lists name with a count; each place that shows it checked on the way.
    auto check = [&](const std::string& when) -> std::size_t {
        SCOPED_TRACE(when);
        std::set<std::uint32_t> videos;
        for (const auto& [command, body] : lists) {
            eachDictionary(ask(command, body), [&](const pf::Dictionary& d) {
                const auto videoId = static_cast<std::uint32_t>(d.longLongForKey("videoId"));
                if (videoId != 0 && d.objectForKey("flower_total")) {
                    videos.insert(videoId);
                    EXPECT_EQ(likersShown(d), d.intForKey("flower_total")) << "video " << videoId << " on " << body;
                }
            });
        }
        for (std::uint32_t videoId : videos) {
            const std::string named = "{\"videoId\":" + std::to_string(videoId) + page;
            auto info = responseOf(ask(60, named));
            info = info ? info->dictionaryForKey("videoInfo") : nullptr;
            if (!info) {
                ADD_FAILURE() << "no page of video " << videoId;
                continue;
            }
            const int total = info->intForKey("flower_total");
            EXPECT_EQ(likersShown(*info), total) << "the page of video " << videoId;
            auto likers = responseOf(ask(8, named));
            auto people = likers ? likers->arrayForKey("flowerList") : nullptr;
            EXPECT_EQ(people ? static_cast<int>(people->count()) : -1, total) << "the likers of video " << videoId;
        }
        return videos.size();
    };
    EXPECT_GE(check("as seeded"), 19u); // every video the seed counts likes of
    // "Sea at dawn" liked, and "Morning run along the river", which the seed has the account like, no longer.
    ASSERT_EQ(statusOf(ask(10, R"({"videoId":501})")), 0);
    ASSERT_EQ(statusOf(ask(88, R"({"videoId":513})")), 0);
    check("liked and taken back");
    // The account's own row, first among the likers, has a time under its name as every other row has.
    auto likers = responseOf(ask(8, "{\"videoId\":501" + page));
    auto people = likers ? likers->arrayForKey("flowerList") : nullptr;
    ASSERT_TRUE(people && people->count() > 1);
    for (std::size_t i = 0; i < people->count(); ++i) {
        auto person = pf::as<pf::Dictionary>(people->objectAtIndex(i));
        ASSERT_TRUE(person);
        EXPECT_EQ(person->longLongForKey("userId") == 7, i == 0) << "row " << i;
        EXPECT_EQ(person->textForKey("loginDate").size(), 19u) << "row " << i << ": " << person->textForKey("loginDate");
    }
    ASSERT_EQ(statusOf(ask(88, R"({"videoId":501})")), 0);
    ASSERT_EQ(statusOf(ask(10, R"({"videoId":513})")), 0);
    check("as before");
}

// A new picture of the account is the one every place that shows the account carries: the strip of likers on a
// video's row and page, the list of its likers, its comments and its own page.
TEST_F(DemoStateTest, TheAccountsNewPictureIsTheOneEveryPlaceShowsIt) {
    const std::string picture = "http://127.0.0.1:9/a/new-face.jpg";
    ASSERT_EQ(statusOf(ask(9, R"({"videoId":501,"content":"Before the new face"})")), 0);
    ASSERT_EQ(statusOf(ask(26, "{\"pic\":\"" + picture + "\"}")), 0);
    ASSERT_EQ(statusOf(ask(10, R"({"videoId":501})")), 0);
    ASSERT_EQ(statusOf(ask(9, R"({"videoId":501,"content":"After it"})")), 0);
    const std::string page = R"(,"currentPage":1,"pageSize":21})";
    const std::vector<std::pair<std::uint32_t, std::string>> places = {
        {92, "{" + page.substr(1)}, {23, "{" + page.substr(1)}, {6, "{\"userId\":21" + page},
        {60, "{\"videoId\":501" + page}, {8, "{\"videoId\":501" + page}, {7, "{\"videoId\":501" + page},
        {5, R"({"userId":7})"},
    };
    for (const auto& [command, body] : places) {
        int shown = 0;
        eachDictionary(ask(command, body), [&](const pf::Dictionary& d) {
            if (d.longLongForKey("userId") == 7 && d.objectForKey("pic")) {
                ++shown;
                EXPECT_EQ(d.textForKey("pic"), picture) << "command " << command << " " << body;
            }
        });
        EXPECT_GT(shown, 0) << "command " << command << " " << body << " shows the account nowhere";
    }
}

TEST_F(DemoStateTest, EveryCommandAScreenSendsIsAnswered) {
    struct Ask {
        std::uint32_t command;
        const char* body;
    };
    // What the screens send beyond the feeds: profiles, relations, the black list, reports, privacy, notices,
    // account settings, statistics and the profile video.
    const Ask asks[] = {
        {2, R"({"userName":"someone","pwd":"x"})"},
        {3, R"({"userName":"13800000000"})"},
        {4, R"({"currentPage":1,"pageSize":24,"sex":2})"},
        {5, R"({"userId":24})"},
        {6, R"({"userId":28,"currentPage":1,"pageSize":18})"},
        {7, R"({"videoId":701,"currentPage":1})"},
        {8, R"({"videoId":701,"currentPage":1})"},
        {9, R"({"videoId":701,"content":"x"})"},
        {10, R"({"videoId":701})"},
        {12, R"({"friendId":28})"},
        {13, R"({"friendId":28})"},
        {14, R"({"friendId":29})"},
        {28, R"({"currentPage":1,"pageSize":20})"},
        {76, R"({"receiverId":29})"},
        {29, R"({"friendId":29})"},
        {15, R"({"longitude":121.47,"latitude":31.23})"},
        {18, "{}"},
        {19, R"({"userId":21,"currentPage":1})"},
        {22, R"({"userId":7,"currentPage":1})"},
        {20, R"({"userId":22,"currentPage":1,"pageSize":1})"},
        {21, R"({"petName":"a","currentPage":1})"},
        {25, R"({"videoId":703})"},
        {26, R"({"userId":7,"petName":"Demo","sex":2})"},
        {27, R"({"pwd":"x"})"},
        {30, R"({"content":"Nice","linkMan":"me"})"},
        {32, R"({"videoId":701})"},
        {34, R"({"invisible":1,"video_invisible":0})"},
        {36, R"({"currentPage":1,"pageSize":20})"},
        {41, R"({"petName":"Bo"})"},
        {49, R"({"key":801})"},
        {51, R"({"reportId":22,"type":1})"},
        {53, R"({"videoId":701})"},
        {54, R"({"videoId":701,"currentPage":1})"},
        {60, R"({"videoId":702})"},
        {65, R"({"videoId":701})"},
        {66, R"({"url":"http://127.0.0.1/p.mp4","frame":2})"},
        {67, R"({"currentPage":1})"},
        {68, "{}"},
        {70, R"({"receiverId":26})"},
        {71, R"({"receiverId":26})"},
        {75, R"({"userId":7,"currentPage":1})"},
        {77, R"({"receiverId":21})"},
        {81, R"({"msg_invisible":true})"},
        {87, R"({"themeId":399,"currentPage":1})"},
        {88, R"({"videoId":701})"},
        {90, R"({"currentPage":1})"},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.command);
        auto reply = ask(a.command, a.body);
        ASSERT_NE(reply, nullptr);
        EXPECT_NE(statusOf(reply), -1);
    }
    EXPECT_TRUE(servers.unseeded().empty()) << ::testing::PrintToString(servers.unseeded());

    // What they changed shows: the deleted notice and video are gone, the privacy is the account's.
    auto notices = responseOf(ask(36, R"({"currentPage":1})"))->arrayForKey("dataList");
    eachDictionary(notices, [](const pf::Dictionary& d) { EXPECT_NE(d.longLongForKey("id"), 801); });
    auto own = responseOf(ask(6, R"({"userId":7,"currentPage":1})"));
    eachDictionary(own->arrayForKey("videoList"),
                   [](const pf::Dictionary& d) { EXPECT_NE(d.longLongForKey("videoId"), 703); });
    auto signIn = ask(1, R"({"userName":"13800000000","pwd":"E10ADC3949BA59ABBE56E057F20F883E"})");
    auto account = responseOf(signIn)->dictionaryForKey("userInfo");
    EXPECT_EQ(account->intForKey("invisible"), 1);
    EXPECT_TRUE(account->boolForKey("msg_invisible"));
    EXPECT_FALSE(servers.state()->blocks(29)); // blocked, then let go
}

namespace {

struct Counts {
    long long following = -1;
    long long fans = -1;
    long long likes = -1;
};

Counts countsOf(const std::shared_ptr<pf::Dictionary>& user) {
    if (!user) {
        return {};
    }
    return {user->longLongForKey("attentions"), user->longLongForKey("fans"), user->longLongForKey("flowers")};
}

std::shared_ptr<pf::Dictionary> userInfoOf(const std::shared_ptr<pf::Dictionary>& reply) {
    auto response = responseOf(reply);
    return response ? response->dictionaryForKey("userInfo") : nullptr;
}

std::size_t listed(const std::shared_ptr<pf::Dictionary>& reply) {
    auto response = responseOf(reply);
    auto users = response ? response->arrayForKey("userList") : nullptr;
    return users ? users->count() : 0;
}

} // namespace

// A connection made again (the server restarted) signs in automatically (command 31): the account is answered as at
// its sign-in, with what the person changed; another account is refused.
TEST_F(DemoStateTest, TheAutomaticSignInOfANewConnectionIsAnswered) {
    const std::string account = R"({"userName":"13800000000","pwd":"E10ADC3949BA59ABBE56E057F20F883E"})";
    ASSERT_NE(ask(26, R"({"userId":7,"petName":"Harbour Demo","sex":1})"), nullptr);
    auto again = ask(31, account);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(statusOf(again), 0);
    auto user = userInfoOf(again);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->longLongForKey("userId"), 7);
    EXPECT_EQ(pf::stringValue(user->objectForKey("petName")), "Harbour Demo");
    auto other = ask(31, R"({"userName":"13900000000","pwd":"E10ADC3949BA59ABBE56E057F20F883E"})");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(statusOf(other), 0);
    EXPECT_TRUE(servers.unseeded().empty()) << ::testing::PrintToString(servers.unseeded());
}

// A user's profile (command 5) and centre (command 6) carry its counts: its fans and whom it follows as its lists
// have them, the likes of its videos; a follow and a like move them.
TEST_F(DemoStateTest, AProfileCarriesTheUsersCountsAndTheyFollowAFollowAndALike) {
    constexpr std::uint32_t kIvy = 29;
    auto profile = [&](std::uint32_t id) { return countsOf(userInfoOf(ask(5, R"({"userId":)" + std::to_string(id) + "}"))); };
    auto centre = [&](std::uint32_t id) {
        return countsOf(userInfoOf(ask(6, R"({"userId":)" + std::to_string(id) + R"(,"currentPage":1,"pageSize":18})")));
    };
    const Counts before = profile(kIvy);
    EXPECT_GT(before.fans, 0);
    EXPECT_EQ(static_cast<std::size_t>(before.fans), listed(ask(22, R"({"userId":29,"currentPage":1})")));
    EXPECT_EQ(static_cast<std::size_t>(before.following), listed(ask(19, R"({"userId":29,"currentPage":1})")));
    EXPECT_GE(profile(kAnn).fans, 1) << "the account follows Ann";

    ask(12, R"({"friendId":29})");
    for (const Counts& after : {profile(kIvy), centre(kIvy)}) {
        EXPECT_EQ(after.fans, before.fans + 1);
        EXPECT_EQ(after.following, before.following);
    }
    EXPECT_EQ(static_cast<std::size_t>(before.fans + 1), listed(ask(22, R"({"userId":29,"currentPage":1})")));
    ask(13, R"({"friendId":29})");
    EXPECT_EQ(profile(kIvy).fans, before.fans);

    // The account's likes are those of its videos.
    auto own = ask(6, R"({"userId":7,"currentPage":1,"pageSize":18})");
    long long ownLikes = 0;
    eachDictionary(responseOf(own)->arrayForKey("videoList"),
                   [&](const pf::Dictionary& d) { ownLikes += d.longLongForKey("flower_total"); });
    EXPECT_GT(ownLikes, 0);
    EXPECT_EQ(countsOf(userInfoOf(own)).likes, ownLikes);

    // Ann's likes are her videos' likes: one more after a like of her video.
    const long long annLikes = centre(kAnn).likes;
    ask(10, R"({"videoId":511})");
    EXPECT_EQ(centre(kAnn).likes, annLikes + 1);
    EXPECT_EQ(profile(kAnn).likes, annLikes + 1);
}

// The black list and a follow agree: black-listing a followed user ends the follow (her fans and the account's
// follows count one less), a follow of a black-listed user is refused with a reason, and off the list she can be
// followed again.
TEST_F(DemoStateTest, TheBlackListEndsAFollowAndRefusesANewOne) {
    constexpr std::uint32_t kIvy = 29;
    auto profile = [&](std::uint32_t id) { return countsOf(userInfoOf(ask(5, R"({"userId":)" + std::to_string(id) + "}"))); };
    const Counts before = profile(kIvy);
    const int following = responseOf(ask(18, "{}"))->intForKey("attentions");

    EXPECT_EQ(statusOf(ask(12, R"({"friendId":29})")), 0);
    EXPECT_EQ(profile(kIvy).fans, before.fans + 1);
    EXPECT_EQ(statusOf(ask(14, R"({"friendId":29})")), 0);
    EXPECT_TRUE(servers.state()->blocks(kIvy));
    EXPECT_FALSE(servers.state()->follows(kIvy));
    EXPECT_EQ(profile(kIvy).fans, before.fans);
    EXPECT_EQ(responseOf(ask(18, "{}"))->intForKey("attentions"), following);
    EXPECT_EQ(relationsOf(ask(5, R"({"userId":29})"), kIvy), std::vector<int>{0});

    auto refused = ask(12, R"({"friendId":29})");
    EXPECT_NE(statusOf(refused), 0);
    EXPECT_NE(refused->dictionaryForKey("response_header")->textForKey("errorInfo"), "");
    EXPECT_EQ(responseOf(refused)->intForKey("friendId"), 29);
    EXPECT_EQ(responseOf(refused)->intForKey("relation"), 0);
    EXPECT_FALSE(servers.state()->follows(kIvy));
    EXPECT_EQ(profile(kIvy).fans, before.fans);
    EXPECT_EQ(responseOf(ask(18, "{}"))->intForKey("attentions"), following);
    // A follow the seed's rules answer (Bo's) is refused the same way.
    ask(14, R"({"friendId":22})");
    EXPECT_NE(statusOf(ask(12, R"({"friendId":22})")), 0);
    EXPECT_FALSE(servers.state()->follows(22));

    EXPECT_EQ(statusOf(ask(29, R"({"friendId":29})")), 0);
    EXPECT_EQ(statusOf(ask(12, R"({"friendId":29})")), 0);
    EXPECT_TRUE(servers.state()->follows(kIvy));
}

// The followed feed lists the people the account follows: someone it stops following, or puts on its black list
// (which ends the follow), leaves it, and comes back when followed again; taken off the black list alone she stays
// out, since she is followed no more.
TEST_F(DemoStateTest, TheFollowedFeedListsOnlyThePeopleFollowed) {
    auto feedUsers = [&] {
        std::vector<long long> users;
        auto rows = responseOf(ask(23, R"({"currentPage":1,"pageSize":10})"))->arrayForKey("userList");
        for (std::size_t i = 0; rows && i < rows->count(); ++i) {
            if (auto row = pf::as<pf::Dictionary>(rows->objectAtIndex(i))) {
                users.push_back(row->longLongForKey("userId"));
            }
        }
        return users;
    };
    const std::vector<long long> seeded = feedUsers();
    ASSERT_EQ(seeded, (std::vector<long long>{21, 22, 23, 24}));
    auto without = [&](std::initializer_list<long long> gone) {
        std::vector<long long> rest;
        std::copy_if(seeded.begin(), seeded.end(), std::back_inserter(rest), [&](long long user) {
            return std::find(gone.begin(), gone.end(), user) == gone.end();
        });
        return rest;
    };

    EXPECT_EQ(statusOf(ask(13, R"({"friendId":21})")), 0); // Ann unfollowed
    EXPECT_EQ(feedUsers(), without({21}));
    EXPECT_EQ(statusOf(ask(14, R"({"friendId":22})")), 0); // Bo black-listed
    EXPECT_EQ(feedUsers(), without({21, 22}));
    EXPECT_EQ(statusOf(ask(29, R"({"friendId":22})")), 0); // Bo off the list, not followed
    EXPECT_EQ(feedUsers(), without({21, 22}));
    EXPECT_EQ(statusOf(ask(12, R"({"friendId":21})")), 0); // Ann followed again
    EXPECT_EQ(feedUsers(), without({22}));
}

// Every reply that names a user gives it the same age and sex (Bo is not 20 in his centre and 27 on a list).
TEST_F(DemoStateTest, OneUserHasOneAgeAndSexInEveryReply) {
    const std::vector<std::pair<std::uint32_t, std::string>> replies = {
        {6, R"({"userId":22,"currentPage":1})"}, {5, R"({"userId":22})"},  {91, R"({"currentPage":1})"},
        {8, R"({"videoId":511,"currentPage":1})"}, {23, R"({"currentPage":1})"}, {92, R"({"currentPage":1})"},
        {60, R"({"videoId":502})"},                {4, R"({"currentPage":1,"latitude":31.23,"longitude":121.47})"},
        {6, R"({"userId":21,"currentPage":1})"},  {74, R"({"currentPage":1})"},
    };
    std::map<long long, std::set<std::pair<long long, long long>>> facts; // user: (age, sex)
    for (const auto& [command, body] : replies) {
        eachDictionary(ask(command, body), [&](const pf::Dictionary& d) {
            if (d.objectForKey("petName") && d.objectForKey("userId")) {
                facts[d.longLongForKey("userId")].insert({d.longLongForKey("age"), d.longLongForKey("sex")});
            }
        });
    }
    ASSERT_TRUE(facts.count(22));
    EXPECT_EQ(facts[22], (std::set<std::pair<long long, long long>>{{27, 1}}));
    for (const auto& [user, seen] : facts) {
        EXPECT_EQ(seen.size(), 1u) << "user " << user;
    }
}

// People nearby (command 4) come nearest first; a request without a position (latitude and longitude 0) gets no
// distances, nor does a later one that names none.
TEST_F(DemoStateTest, PeopleNearbyComeNearestFirstAndWithoutAPositionWithoutDistances) {
    auto distances = [](const std::shared_ptr<pf::Dictionary>& reply) {
        std::vector<double> found;
        eachDictionary(reply, [&](const pf::Dictionary& d) {
            if (d.objectForKey("distance")) {
                found.push_back(d.doubleForKey("distance"));
            }
        });
        return found;
    };
    auto nearby = ask(4, R"({"currentPage":1,"pageSize":24,"sex":0,"longitude":121.47,"latitude":31.23})");
    const auto near = distances(nearby);
    ASSERT_GT(near.size(), 3u);
    EXPECT_TRUE(std::is_sorted(near.begin(), near.end())) << ::testing::PrintToString(near);
    EXPECT_FALSE(distances(ask(23, R"({"currentPage":1,"sex":0,"longitude":121.47,"latitude":31.23})")).empty());

    for (const auto& [command, body] : std::vector<std::pair<std::uint32_t, std::string>>{
             {4, R"({"currentPage":1,"pageSize":24,"sex":0,"longitude":0,"latitude":0})"},
             {23, R"({"currentPage":1,"sex":0,"longitude":0,"latitude":0})"},
             {11, R"({"currentPage":1,"sex":0,"longitude":0,"latitude":0,"type":0})"},
             {60, R"({"videoId":511,"longitude":0,"latitude":0})"},
             {8, R"({"videoId":511,"currentPage":1})"},
         }) {
        auto reply = ask(command, body);
        EXPECT_EQ(statusOf(reply), 0) << command;
        EXPECT_EQ(distances(reply), std::vector<double>{}) << command;
    }
}

// A published video is in the publisher's own centre, first, and counted; it leaves it when deleted.
TEST_F(DemoStateTest, APublishedVideoIsInThePublishersCentre) {
    const std::string centre = R"({"userId":7,"currentPage":1,"pageSize":18})";
    auto before = responseOf(ask(6, centre));
    const auto seeded = before->arrayForKey("videoList")->count();
    EXPECT_EQ(before->dictionaryForKey("pageInfo")->longLongForKey("totalCount"), static_cast<long long>(seeded));
    ASSERT_EQ(responseOf(ask(24, R"({"title":"Morning sea","url":"u","frame":3,"pic":"p"})"))->longLongForKey("videoId"),
              601);
    auto after = responseOf(ask(6, centre));
    auto videos = after->arrayForKey("videoList");
    ASSERT_EQ(videos->count(), seeded + 1);
    auto first = pf::as<pf::Dictionary>(videos->objectAtIndex(0));
    EXPECT_EQ(first->longLongForKey("videoId"), 601);
    EXPECT_EQ(first->textForKey("title"), "Morning sea");
    EXPECT_EQ(after->dictionaryForKey("pageInfo")->longLongForKey("totalCount"), static_cast<long long>(seeded + 1));
    // The account's count of published videos, as its sign-in and its centre give it.
    const std::string signIn = R"({"userName":"13800000000","pwd":"E10ADC3949BA59ABBE56E057F20F883E"})";
    EXPECT_EQ(responseOf(ask(1, signIn))->dictionaryForKey("userInfo")->longLongForKey("videoUserState"),
              static_cast<long long>(seeded + 1));
    EXPECT_EQ(client.receive().command, 35u) << "the unread messages pushed after the sign-in";
    EXPECT_EQ(after->dictionaryForKey("userInfo")->longLongForKey("videoUserState"), static_cast<long long>(seeded + 1));
    // Its page and the followed feed have it too.
    EXPECT_EQ(statusOf(ask(60, R"({"videoId":601})")), 0);
    EXPECT_EQ(praiseOf(ask(23, R"({"currentPage":1})"), 601).total, 0);

    ask(25, R"({"videoId":601})");
    EXPECT_EQ(responseOf(ask(6, centre))->arrayForKey("videoList")->count(), seeded);
}

// "Top videos / Today" (command 74) lists videos of the last day.
TEST(DemoSeedDates, TheTopVideosOfTodayAreOfToday) {
    struct RestoreClock {
        ~RestoreClock() { pf::Clock::setShared(nullptr); }
    } restore;
    pf::FakeClock::install(demo::DemoServers::kSeedTime + 30 * 86400);
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
    FrameClient client(servers.appServer.port());
    pf::DateFormatter format("yyyy-MM-dd HH:mm:ss");
    int videos = 0;
    eachDictionary(client.ask(74, 1, R"({"currentPage":1,"sex":0})"), [&](const pf::Dictionary& d) {
        if (d.objectForKey("videoId") && d.objectForKey("url")) {
            ++videos;
            const auto time = format.timeIntervalFromString(d.textForKey("update_time"));
            ASSERT_TRUE(time);
            EXPECT_LE(*time, pf::Clock::currentTime());
            EXPECT_GT(*time, pf::Clock::currentTime() - 86400) << d.textForKey("title");
        }
    });
    EXPECT_GT(videos, 2);
}

TEST(DemoStateDates, TheSeedsDatesLieAsFarBackFromTodayAsFromTheSeedsDay) {
    const std::string seed = R"({"a":"2013-12-31 23:40:00","b":"not 2013-12-31 a date","c":"2014-01-01 00:00:00"})";
    const std::string later = demo::DemoServers::movedDates(seed, 10 * 86400 + 0.4);
    EXPECT_EQ(later, R"({"a":"2014-01-10 23:40:00","b":"not 2013-12-31 a date","c":"2014-01-11 00:00:00"})");
    EXPECT_EQ(demo::DemoServers::movedDates(seed, 0), seed);

    // Served: ten days after the seed's day, the followed feed's newest video is ten days newer.
    struct RestoreClock {
        ~RestoreClock() { pf::Clock::setShared(nullptr); }
    } restore;
    pf::FakeClock::install(demo::DemoServers::kSeedTime + 10 * 86400);
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
    FrameClient client(servers.appServer.port());
    std::string newest;
    eachDictionary(client.ask(23, 1, R"({"currentPage":1})"),
                   [&](const pf::Dictionary& d) { newest = std::max(newest, d.textForKey("update_time")); });
    EXPECT_EQ(newest, "2014-01-10 23:48:00");
}

TEST(DemoServersPorts, ARunTakesThePortsOfTheFormerOneUnlessTheyAreTaken) {
    // The former run's ports lie where nothing on the machine is handed a port it did not ask for, so they are still
    // free when the next run asks for them, however busy the machine is.
    const std::vector<std::uint16_t> unused = pf::unusedLoopbackPorts(4);
    ASSERT_EQ(unused.size(), 4u);
    demo::DemoServers::Ports first{unused[0], unused[1], unused[2], unused[3]};
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, first);
        ASSERT_EQ(servers.ports().app, first.app);
        ASSERT_EQ(servers.ports().sdkTLS, first.sdkTLS);
    }
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, first);
    EXPECT_EQ(again.ports().app, first.app);
    EXPECT_EQ(again.ports().media, first.media);
    EXPECT_EQ(again.ports().sdk, first.sdk);
    EXPECT_EQ(again.ports().sdkTLS, first.sdkTLS);
    EXPECT_EQ(again.mediaURL(), "http://127.0.0.1:" + std::to_string(first.media));

    // While they are held, another run takes other ones and still serves.
    demo::DemoServers other(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, first);
    EXPECT_NE(other.ports().app, first.app);
    EXPECT_NE(other.ports().media, first.media);
    FrameClient client(other.appServer.port());
    EXPECT_EQ(statusOf(client.ask(5, 1, R"({"userId":21})")), 0);
}

namespace {

// A request's body: the values as JSON.
std::string bodyOf(std::initializer_list<std::pair<std::string_view, pf::Id>> values) {
    return demo::stateJsonText(pf::Dictionary::create(values));
}

pf::Id num(long long value) {
    return pf::Number::numberWithLongLong(value);
}

pf::Id str(const std::string& value) {
    return pf::String::create(value);
}

} // namespace

// The size the state keeps of its snapshot is the snapshot's own after every kind of change: made by a request (kept
// or refused), by a record (entries left out, empty lists, a list's first and last ids taken away) or by a whole
// snapshot restored (entries left out, lists missing or emptied); the recorder is given it as it stands before each
// change; and the snapshot is the text the JSON writer writes of it.
TEST(DemoStateSize, TheSizeKeptIsTheSnapshotsAfterEveryKindOfChange) {
    demo::DemoState state(demo::replaceAll(pf::FileUtil::readFile(KM_DEMO_SEED).value_or(""), demo::kMediaPlaceholder,
                                           "http://127.0.0.1:9"));
    int recorded = 0;
    state.setRecorder([&](const std::string&, const std::function<std::string()>& snapshot, std::uint64_t bytes,
                          std::uint64_t) -> std::optional<std::string> {
        EXPECT_EQ(bytes, snapshot().size());
        ++recorded;
        return std::nullopt;
    });
    std::mt19937 random(112);
    auto oneOf = [&](std::initializer_list<long long> values) { return values.begin()[random() % values.size()]; };
    // Texts with what JSON escapes, characters of two and three bytes, and lengths past a comment's.
    auto text = [&](std::size_t most) {
        static const char* const pieces[] = {"a", "\"", "\\", "/", "\n", "\t", "é", "屋", " ", "z"};
        std::string written;
        for (std::size_t n = 1 + random() % most; n > 0; --n) {
            written += pieces[random() % std::size(pieces)];
        }
        return written;
    };
    const std::string update = R"("update_time":"2014-01-01 00:00:00")";
    double time = demo::DemoServers::kSeedTime;
    std::string what;
    auto ask = [&](std::uint32_t command, const std::string& body) {
        pf::AppFrame frame;
        frame.command = command;
        frame.body = body;
        frame.time = time += 60;
        what = std::to_string(command) + " " + body;
        state.filter(frame, state.answer(frame).value_or(R"({"response_header":{"status":0,"errorInfo":""},)"
                                                         R"("response":{}})"));
    };
    auto users = [&] { return oneOf({21, 22, 25, 27, 30, 7, 99}); };
    auto videos = [&] { return oneOf({501, 505, 511, 523, 701, 601, 602, 603, 999}); };
    // The ids of a list of the snapshot as it stands.
    auto listOf = [&](const char* key) {
        auto snapshot = pf::as<pf::Dictionary>(demo::parseStateJson(state.snapshot()));
        return snapshot->arrayForKey(key)->allObjects();
    };
    const char* const lists[] = {"followed", "liked", "blocked", "charmed", "deletedVideos", "deletedNotices"};
    const std::vector<std::function<void()>> changes = {
        [&] { ask(oneOf({12, 13, 14, 29}), bodyOf({{"friendId", num(users())}})); },
        [&] { ask(oneOf({70, 71}), bodyOf({{"receiverId", num(users())}})); },
        [&] { ask(oneOf({10, 88, 25}), bodyOf({{"videoId", num(videos())}})); },
        [&] { ask(9, bodyOf({{"videoId", num(videos())}, {"content", str(text(300))}})); },
        [&] { ask(49, bodyOf({{"key", num(oneOf({801, 802, 804, 41, 5}))}})); },
        [&] { ask(oneOf({34, 81}), bodyOf({{"invisible", num(oneOf({0, 1}))}, {"msg_invisible", num(1)}})); },
        [&] {
            ask(26, bodyOf({{"petName", str(text(20))}, {"signature", str(text(90))}, {"age", num(random() % 200)}}));
        },
        [&] { ask(66, bodyOf({{"url", str("http://127.0.0.1:9/up/" + text(8))}, {"frame", num(random() % 90)}})); },
        [&] { ask(68, "{}"); },
        [&] {
            ask(24, bodyOf({{"title", str(text(30))}, {"url", str("http://127.0.0.1:9/up/v.mp4")},
                            {"frame", num(3)}, {"pic", str("http://127.0.0.1:9/up/v.jpg")}}));
        },
        // Records: a list's first and last ids taken away (all of a list of one or two), ids added (one of nobody),
        // comments some of which are left out, the account's values (one no rule names), empty parts.
        [&] {
            const char* key = lists[random() % std::size(lists)];
            auto ids = listOf(key);
            auto removed = pf::MutableArray::create();
            if (!ids.empty()) {
                removed->addObject(ids.front());
                removed->addObject(ids.back());
            }
            auto taken = pf::MutableDictionary::create();
            taken->setObject(removed, key);
            what = demo::stateJsonText(pf::Dictionary::create({{"remove", taken}}));
            state.apply(what);
        },
        [&] {
            what = std::string(R"({"add":{"followed":[)") + std::to_string(users()) + R"(,88888],"liked":[)" +
                   std::to_string(videos()) + R"(]}})";
            state.apply(what);
        },
        [&] {
            what = R"({"comments":[{"videoId":)" + std::to_string(videos()) + R"(,"comments":[{"content":)" +
                   demo::jsonString(text(50)) + "," + update + R"(,"pic":"p"},{"content":""},{"content":"\ud800"},)" +
                   R"({"content":"kept","tags":[1,{"a":null}],)" + update + "}]}]}";
            state.apply(what);
        },
        [&] {
            what = R"({"account":{"signature":)" + demo::jsonString(text(40)) +
                   R"(,"mood":"sunny"},"profileVideo":{}})";
            state.apply(what);
        },
        [&] {
            what = R"({"add":{"followed":[]},"remove":{"liked":[]},"comments":[],"published":[{"videoId":1}]})";
            state.apply(what);
        },
        // Whole snapshots: the state's own, one with lists emptied or missing and entries left out, an empty one.
        [&] {
            what = "the snapshot restored";
            state.restore(state.snapshot());
        },
        [&] {
            auto snapshot = pf::as<pf::MutableDictionary>(demo::parseStateJson(state.snapshot()));
            snapshot->setObject(pf::MutableArray::create(), lists[random() % std::size(lists)]);
            snapshot->removeObjectForKey(lists[random() % std::size(lists)]);
            pf::as<pf::MutableArray>(snapshot->objectForKey("comments"))
                ->addObject(demo::parseStateJson(R"({"videoId":505,"comments":[{"content":""},{"content":"x"}]})"));
            what = demo::stateJsonText(snapshot);
            std::vector<std::string> skipped;
            state.restore(what, nullptr, &skipped);
        },
        [&] {
            what = R"({"format":1})";
            state.restore(what);
        },
    };
    for (int step = 0; step < 600; ++step) {
        changes[random() % changes.size()]();
        const std::string snapshot = state.snapshot();
        ASSERT_EQ(state.snapshotBytes(), snapshot.size()) << "step " << step << ": " << what;
        ASSERT_EQ(demo::stateJsonText(demo::parseStateJson(snapshot)), snapshot) << "step " << step << ": " << what;
    }
    EXPECT_GT(recorded, 150);
}

// A comment read back keeps what it holds of its writer (its values but its text, as written) up to the room a page
// of comments gives it, to the byte, whatever its text holds; a value that is no text or number takes none of it.
TEST(DemoStateSize, ACommentReadBackKeepsItsWriterUpToItsRoomToTheByte) {
    demo::DemoState state(demo::replaceAll(pf::FileUtil::readFile(KM_DEMO_SEED).value_or(""), demo::kMediaPlaceholder,
                                           "http://127.0.0.1:9"));
    // The writer's values, "petName" padded (a quote written as two bytes) so that they take `bytes` as written.
    auto writer = [](std::size_t bytes) {
        const std::string around = R"({"update_time":"2014-01-01 00:00:00","petName":"\""})";
        return R"("update_time":"2014-01-01 00:00:00","petName":"\")" + std::string(bytes - around.size(), 'x') + "\"";
    };
    const std::size_t room = demo::PageBounds::kCommentWriter;
    const struct {
        const char* what;
        std::string comment;
        bool kept;
    } cases[] = {
        {"at its room", R"({"content":"a\"b\\c/\u00e9\n",)" + writer(room) + "}", true},
        {"a byte past it", R"({"content":"a\"b\\c/\u00e9\n",)" + writer(room + 1) + "}", false},
        {"its text first or last", "{" + writer(room) + R"(,"content":"\u5c4b"})", true},
        {"a list beside it at its room", R"({"content":"x",)" + writer(room) + R"(,"tags":[1,2,3])" + "}", true},
        {"a list beside it a byte past", R"({"content":"x",)" + writer(room + 1) + R"(,"tags":[1,2,3])" + "}", false},
        {"its text alone", R"({"content":"x"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.comment);
        std::vector<std::string> skipped;
        ASSERT_TRUE(state.restore(R"({"format":1,"followed":[],"liked":[],"blocked":[],"charmed":[],)"
                                  R"("deletedVideos":[],"deletedNotices":[],"account":{},"profileVideo":{},)"
                                  R"("published":[],"comments":[{"videoId":505,"comments":[)" +
                                      c.comment + "]}]}",
                                  nullptr, &skipped));
        const bool leftOut = std::any_of(skipped.begin(), skipped.end(), [](const std::string& line) {
            return line.rfind("a comment left out", 0) == 0;
        });
        EXPECT_EQ(leftOut, !c.kept) << ::testing::PrintToString(skipped);
        EXPECT_EQ(state.snapshot().find(R"("videoId":505)") != std::string::npos, c.kept) << state.snapshot();
        EXPECT_EQ(state.snapshotBytes(), state.snapshot().size());
    }
}
