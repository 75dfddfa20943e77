// The demo's lists follow what the person did and what each request asks, on the demo seed over real frames on
// loopback: the followed feed takes in a person followed and lets go of one unfollowed or black-listed, the video
// lists keep the gender asked for, an event lists the videos published into it, the seed's notices, relations and
// counts agree with one another, and a reply a screen shows on success carries words.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "demo/servers/DemoServers.h"
#include "demo/tests/FrameReplies.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/FrameClient.h"

// Named, not anonymous: a unity build puts the test files of the program together.
namespace demolists {

using Rows = std::vector<std::pair<long long, long long>>; // (user, its first video) of each row, in order

using demotest::eachDictionary;
using demotest::responseOf;
using demotest::statusOf;

// A step a person takes: a command and its request.
struct Step {
    std::uint32_t command;
    std::string body;
};

struct DemoListsTest : ::testing::Test {
    std::unique_ptr<demo::DemoServers> servers = std::make_unique<demo::DemoServers>(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
    std::unique_ptr<pf::FrameClient> client = std::make_unique<pf::FrameClient>(servers->appServer.port());
    std::uint32_t rid = 100;

    // The demo as seeded again, for the next case of a table.
    void startAfresh() {
        client.reset();
        servers = std::make_unique<demo::DemoServers>(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
        client = std::make_unique<pf::FrameClient>(servers->appServer.port());
    }
    std::shared_ptr<pf::Dictionary> ask(std::uint32_t command, const std::string& body) {
        return client->ask(command, ++rid, body);
    }
    // Takes the steps, each answered with status 0.
    void take(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            ASSERT_EQ(statusOf(ask(step.command, step.body)), 0) << step.command << " " << step.body;
        }
    }
    // The rows of a list of users with their videos (the whole list: a page of 100).
    Rows rowsOf(std::uint32_t command, const std::string& fields) {
        Rows rows;
        auto response = responseOf(ask(command, "{" + fields + R"("currentPage":1,"pageSize":100})"));
        auto users = response ? response->arrayForKey("userList") : nullptr;
        for (std::size_t i = 0; users && i < users->count(); ++i) {
            auto row = pf::as<pf::Dictionary>(users->objectAtIndex(i));
            auto videos = row ? row->arrayForKey("videoList") : nullptr;
            auto video = videos && videos->count() ? pf::as<pf::Dictionary>(videos->objectAtIndex(0)) : nullptr;
            rows.emplace_back(row ? row->longLongForKey("userId") : 0, video ? video->longLongForKey("videoId") : 0);
        }
        return rows;
    }
    // The whole count of a list (its "pageInfo"), and the list itself.
    long long totalOf(std::uint32_t command, const std::string& fields) {
        auto response = responseOf(ask(command, "{" + fields + R"("currentPage":1,"pageSize":100})"));
        auto page = response ? response->dictionaryForKey("pageInfo") : nullptr;
        return page ? page->longLongForKey("totalCount") : -1;
    }
    std::shared_ptr<pf::Array> listOf(std::uint32_t command, const std::string& fields, const char* key) {
        auto response = responseOf(ask(command, "{" + fields + R"("currentPage":1,"pageSize":100})"));
        return response ? response->arrayForKey(key) : nullptr;
    }
    std::set<long long> usersOn(std::uint32_t command, const std::string& fields, const char* key = "userList") {
        std::set<long long> users;
        auto list = listOf(command, fields, key);
        for (std::size_t i = 0; list && i < list->count(); ++i) {
            if (auto row = pf::as<pf::Dictionary>(list->objectAtIndex(i))) {
                users.insert(row->longLongForKey("userId"));
            }
        }
        return users;
    }
};

const std::string kPublishInto301 =
    R"({"title":"#Summer in the city# Our street at night","url":"u","frame":1,"pic":"p"})";

// The followed feed (command 23) holds the account's published videos, newest first, then the videos of the people
// it follows, newest first: a person followed since comes in with each of their videos, one unfollowed or
// black-listed leaves.
TEST_F(DemoListsTest, TheFollowedFeedFollowsEveryFollowUnfollowAndBlackList) {
    // As seeded: Ann's, Bo's, Cy's and Dee's latest videos.
    const Rows seeded = {{21, 511}, {22, 512}, {23, 513}, {24, 514}};
    ASSERT_EQ(rowsOf(23, ""), seeded);
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Rows feed;
    };
    const Case cases[] = {
        {"Eli followed: his video, by its time",
         {{12, R"({"friendId":25})"}},
         {{21, 511}, {22, 512}, {25, 505}, {23, 513}, {24, 514}}},
        {"Fay followed: both her videos",
         {{12, R"({"friendId":26})"}},
         {{21, 511}, {22, 512}, {26, 506}, {23, 513}, {24, 514}, {26, 521}}},
        {"Eli followed, then unfollowed", {{12, R"({"friendId":25})"}, {13, R"({"friendId":25})"}}, seeded},
        {"Eli followed, then black-listed", {{12, R"({"friendId":25})"}, {14, R"({"friendId":25})"}}, seeded},
        {"Ann unfollowed", {{13, R"({"friendId":21})"}}, {{22, 512}, {23, 513}, {24, 514}}},
        {"Bo black-listed", {{14, R"({"friendId":22})"}}, {{21, 511}, {23, 513}, {24, 514}}},
        {"Ann unfollowed and followed again", {{13, R"({"friendId":21})"}, {12, R"({"friendId":21})"}}, seeded},
        {"a video published, then Eli followed: the account's own first",
         {{24, R"({"title":"Mine","url":"u","frame":1,"pic":"p"})"}, {12, R"({"friendId":25})"}},
         {{7, 601}, {21, 511}, {22, 512}, {25, 505}, {23, 513}, {24, 514}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        take(c.steps);
        EXPECT_EQ(rowsOf(23, ""), c.feed);
    }
}

// The video lists a person filters by gender (command 11, nearby; 23, followed; 74, 83 and 85, the day's, the week's
// and the nearby top videos) hold the rows of people of the gender asked, all of them; 0 asks for everyone. So does
// the encounter's one person.
TEST_F(DemoListsTest, EveryVideoListKeepsTheGenderAsked) {
    std::map<long long, long long> sexOf;
    for (long long user = 21; user <= 30; ++user) {
        auto profile = responseOf(ask(5, R"({"userId":)" + std::to_string(user) + "}"));
        sexOf[user] = profile ? profile->dictionaryForKey("userInfo")->longLongForKey("sex") : -1;
    }
    for (std::uint32_t command : {11, 23, 74, 83, 85}) {
        SCOPED_TRACE(command);
        const Rows everyone = rowsOf(command, R"("sex":0,)");
        ASSERT_FALSE(everyone.empty());
        EXPECT_EQ(rowsOf(command, ""), everyone) << "no gender named is everyone";
        for (long long sex : {1, 2}) {
            Rows expected;
            for (const auto& row : everyone) {
                if (sexOf[row.first] == sex) {
                    expected.push_back(row);
                }
            }
            EXPECT_EQ(rowsOf(command, "\"sex\":" + std::to_string(sex) + ","), expected) << "sex " << sex;
            // The top videos have someone of each gender.
            if (command != 11 && command != 23) {
                EXPECT_FALSE(expected.empty()) << "sex " << sex;
            }
        }
    }
    // The person the encounter shows (command 69) is of the gender asked, with a video to play; one black-listed
    // is never shown.
    ASSERT_EQ(statusOf(ask(14, R"({"friendId":26})")), 0);
    for (long long sex : {0, 1, 2}) {
        auto response = responseOf(ask(69, R"({"sex":)" + std::to_string(sex) + "}"));
        auto person = response ? response->dictionaryForKey("userInfo") : nullptr;
        ASSERT_NE(person, nullptr) << "sex " << sex;
        if (sex != 0) {
            EXPECT_EQ(person->longLongForKey("sex"), sex);
        }
        EXPECT_NE(person->longLongForKey("userId"), 26) << "sex " << sex;
        EXPECT_FALSE(person->textForKey("url").empty()) << "sex " << sex;
    }
}

// An event's list (command 87) holds the videos the account published into it (the app's publish names the event in
// the title as "#name#"), newest first, before the seeded ones; one deleted leaves it, another event's list never
// holds it.
TEST_F(DemoListsTest, AnEventListsTheVideosPublishedIntoIt) {
    const Rows summer = rowsOf(87, R"("themeId":301,)");
    const Rows firstClip = rowsOf(87, R"("themeId":302,)");
    ASSERT_FALSE(summer.empty());
    auto with = [](Rows head, const Rows& rest) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Rows summer;
        Rows firstClip;
    };
    const std::string untagged = R"({"title":"Summer in the city, no event","url":"u","frame":1,"pic":"p"})";
    const std::string intoFirstClip = R"({"title":"#My first clip#","url":"u","frame":1,"pic":"p"})";
    const Case cases[] = {
        {"joined", {{24, kPublishInto301}}, with({{7, 601}}, summer), firstClip},
        {"joined twice: the newest first",
         {{24, kPublishInto301}, {24, kPublishInto301}},
         with({{7, 602}, {7, 601}}, summer),
         firstClip},
        {"a title without the event's name", {{24, untagged}}, summer, firstClip},
        {"one into each event",
         {{24, kPublishInto301}, {24, intoFirstClip}},
         with({{7, 601}}, summer),
         with({{7, 602}}, firstClip)},
        {"joined, then deleted", {{24, kPublishInto301}, {25, R"({"videoId":601})"}}, summer, firstClip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        take(c.steps);
        EXPECT_EQ(rowsOf(87, R"("themeId":301,)"), c.summer);
        EXPECT_EQ(totalOf(87, R"("themeId":301,)"), static_cast<long long>(c.summer.size()));
        EXPECT_EQ(rowsOf(87, R"("themeId":302,)"), c.firstClip);
    }
}

// The replies whose words a screen shows once they are answered carry words: a report (of a person or of a video)
// and the black list's changes.
TEST_F(DemoListsTest, AReplyAScreenShowsOnSuccessCarriesWords) {
    const struct {
        Step step;
        const char* words;
    } cases[] = {
        {{51, R"({"reportId":22,"type":1})"}, "The report was sent. Thank you."},
        {{51, R"({"reportId":511,"type":0})"}, "The report was sent. Thank you."},
        {{14, R"({"friendId":21})"}, "Added to your black list and unfollowed"}, // Ann is followed
        {{14, R"({"friendId":29})"}, "Added to your black list"},
        {{29, R"({"friendId":29})"}, "Removed from your black list"},
    };
    for (const auto& c : cases) {
        auto reply = ask(c.step.command, c.step.body);
        ASSERT_EQ(statusOf(reply), 0) << c.step.body;
        EXPECT_EQ(responseOf(reply)->textForKey("successInfo"), c.words) << c.step.command << " " << c.step.body;
    }
}

// Over the whole seed: every notice is borne out by the lists (a follow's sender among the account's fans and
// following it, a like's among the video's likers, a comment among its comments), and every count a user or a video
// shows is the length of the list it counts.
TEST_F(DemoListsTest, TheSeedsNoticesRelationsAndCountsAgree) {
    auto seed = pf::as<pf::Dictionary>(
        pf::PlatformJson::JSONObjectWithData(pf::FileUtil::readFile(KM_DEMO_SEED).value_or(std::string())));
    ASSERT_NE(seed, nullptr);
    std::set<long long> users;
    std::set<long long> videos;
    eachDictionary(seed, [&](const pf::Dictionary& d) {
        if (d.objectForKey("userId") && d.objectForKey("petName")) {
            users.insert(d.longLongForKey("userId"));
        }
        if (d.longLongForKey("videoId") != 0 && (d.objectForKey("url") || d.objectForKey("title"))) {
            videos.insert(d.longLongForKey("videoId"));
        }
    });
    ASSERT_GT(users.size(), 5u);
    ASSERT_GT(videos.size(), 10u);
    constexpr long long kAccount = 7;
    ASSERT_TRUE(users.count(kAccount));
    auto userField = [](long long id) { return "\"userId\":" + std::to_string(id) + ","; };
    auto videoField = [](long long id) { return "\"videoId\":" + std::to_string(id) + ","; };

    auto notices = listOf(36, "", "dataList");
    ASSERT_TRUE(notices && notices->count() > 0);
    for (std::size_t i = 0; i < notices->count(); ++i) {
        auto notice = pf::as<pf::Dictionary>(notices->objectAtIndex(i));
        ASSERT_NE(notice, nullptr);
        const long long sender = notice->longLongForKey("sender_id");
        const long long video = notice->longLongForKey("videoId");
        SCOPED_TRACE("notice " + std::to_string(notice->longLongForKey("id")) + " from " + std::to_string(sender));
        EXPECT_EQ(notice->longLongForKey("owner_id"), kAccount);
        switch (notice->intForKey("type")) {
        case 1: // a follow
            EXPECT_TRUE(usersOn(22, userField(kAccount)).count(sender)) << "not among the account's fans";
            EXPECT_TRUE(usersOn(19, userField(sender)).count(kAccount)) << "does not follow the account";
            break;
        case 2: // a like
            EXPECT_TRUE(usersOn(8, videoField(video), "flowerList").count(sender)) << "not among the likers";
            break;
        case 3: { // a comment
            bool found = false;
            eachDictionary(listOf(7, videoField(video), "replyList"), [&](const pf::Dictionary& d) {
                found = found || (d.longLongForKey("userId") == sender &&
                                  d.textForKey("content") == notice->textForKey("content"));
            });
            EXPECT_TRUE(found) << "the comment is not among the video's";
            break;
        }
        case 4: // a dislike
            EXPECT_TRUE(usersOn(54, videoField(video), "badReviewList").count(sender)) << "not among the dislikers";
            break;
        default:
            ADD_FAILURE() << "a notice of an unknown type";
        }
        if (video != 0) {
            auto own = listOf(6, userField(kAccount), "videoList");
            bool owned = false;
            eachDictionary(own,
                           [&](const pf::Dictionary& d) { owned = owned || d.longLongForKey("videoId") == video; });
            EXPECT_TRUE(owned) << "the video is not the account's";
        }
    }

    for (long long user : users) {
        SCOPED_TRACE("user " + std::to_string(user));
        auto profile = responseOf(ask(5, "{" + userField(user).substr(0, userField(user).size() - 1) + "}"));
        auto info = profile ? profile->dictionaryForKey("userInfo") : nullptr;
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->longLongForKey("attentions"), totalOf(19, userField(user)));
        EXPECT_EQ(info->longLongForKey("fans"), totalOf(22, userField(user)));
        long long likes = 0;
        eachDictionary(listOf(6, userField(user), "videoList"),
                       [&](const pf::Dictionary& d) { likes += d.longLongForKey("flower_total"); });
        EXPECT_EQ(info->longLongForKey("flowers"), likes);
    }
    auto counts = responseOf(ask(18, "{}"));
    EXPECT_EQ(counts->longLongForKey("attentions"), totalOf(19, userField(kAccount)));
    EXPECT_EQ(counts->longLongForKey("fans"), totalOf(22, userField(kAccount)));
    auto own = responseOf(ask(6, R"({"userId":7,"currentPage":1,"pageSize":100})"));
    EXPECT_EQ(own->dictionaryForKey("userInfo")->longLongForKey("videoUserState"),
              own->dictionaryForKey("pageInfo")->longLongForKey("totalCount"));

    for (long long video : videos) {
        SCOPED_TRACE("video " + std::to_string(video));
        auto detail = responseOf(ask(60, "{" + videoField(video).substr(0, videoField(video).size() - 1) + "}"));
        auto info = detail ? detail->dictionaryForKey("videoInfo") : nullptr;
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->longLongForKey("reply_total"), totalOf(7, videoField(video))) << "comments";
        EXPECT_EQ(info->longLongForKey("flower_total"), totalOf(8, videoField(video))) << "likers";
    }
}

} // namespace demolists
