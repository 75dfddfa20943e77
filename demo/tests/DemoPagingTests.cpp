// The demo's lists come in pages as the app asks for them, each page a frame the app takes: a video's many long
// comments read through the app's own client, page after page; the other lists paged the same way; a page cut at a
// whole row where its rows would pass the frame, and a row too large for any frame refused with a log line.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/model/ZRActivityDetailModel.h"
#include "core/model/ZRComment.h"
#include "core/model/ZRModelRegistration.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/network/NFReadCache.h"
#include "core/tests/commands/CommandTestKit.h"
#include "core/tests/model/ModelTestKit.h"
#include "demo/fixture/DemoServers.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/TempHome.h"

namespace {

using pf::FrameClient;

constexpr std::uint32_t kSunnyRoofs = 505; // "Rooftop garden": three comments in the seed

std::shared_ptr<pf::Dictionary> responseOf(const std::shared_ptr<pf::Dictionary>& reply) {
    return reply ? reply->dictionaryForKey("response") : nullptr;
}

// The n-th comment written here: a few thousand bytes, within what a comment may hold.
std::string longComment(int n) {
    std::string text = "Comment " + std::to_string(n) + " ";
    text.resize(3990, static_cast<char>('a' + n % 26));
    return text;
}

// The app's client signed in to the demo servers: a network centre on their app server, the account of the seed.
class DemoClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(servers.loadError(), "");
        ZRModelRegistration::registerModel();
        ZRCoreServices::setPositionSource(position);
        position->immediate = ZRCoordinate{31.23, 121.47};
        prepareLoopbackCentre(driver, servers.appServer.port());
        center = NFNetworkCenter::alloc();
        ASSERT_TRUE(center);
        center->signInWithAuthorizationInfo(pf::dict(
            {{"KMAccount", pf::str("13800000000")}, {"KMPassword", pf::str("E10ADC3949BA59ABBE56E057F20F883E")}}));
        ASSERT_TRUE(driver.runMainUntil([&] { return signedIn.count("kLoginOK") == 1; }, 0));
    }
    void TearDown() override {
        if (center) closeLoopbackCentre(driver, center);
        ZRCoreServices::reset();
    }

    // The comment page the app's request facade asks for, as the client took it; null when it failed.
    std::shared_ptr<ZRPacketQueryRecordsRecv> commentPage(std::uint32_t videoId, int page) {
        const std::size_t before = pages.count();
        KXAPI::getVideoCommentsWithID(static_cast<std::int32_t>(videoId), page);
        EXPECT_TRUE(driver.runMainUntil([&] { return pages.count() > before; }, 0)) << "page " << page;
        auto last = pages.records().back();
        return last.name == ZRNotificationName::kVideoCommentsOK ? std::dynamic_pointer_cast<ZRPacketQueryRecordsRecv>(last.object)
                                                                  : nullptr;
    }

    pf::TempHome home;
    demo::DemoServers servers{KM_DEMO_SEED, KM_DEMO_MEDIA_DIR};
    pf::RunLoopDriver driver;
    RecordingServices services;
    CatalogueScope catalogue;
    std::shared_ptr<ScriptedPositionSource> position = std::make_shared<ScriptedPositionSource>();
    pf::NotificationRecorder signedIn{{"kLoginOK"}};
    pf::NotificationRecorder pages{{ZRNotificationName::kVideoCommentsOK, ZRNotificationName::kVideoCommentsFailed}};
    std::shared_ptr<NFNetworkCenter> center;
};

// 200 comments of some 4 KB on one video: its detail carries the first page of them and the count of all, and the
// comment pages bring every one once, newest first, the seed's own after them, each page saying the true totals.
TEST_F(DemoClientTest, TwoHundredLongCommentsComeOnceInOrderOverTheirPages) {
    constexpr int kWritten = 200;
    {
        FrameClient writer(servers.appServer.port());
        for (int n = 0; n < kWritten; ++n) {
            auto body = pf::PlatformJson::stringWithJSONObject(
                pf::dict({{"videoId", pf::num(kSunnyRoofs)}, {"content", pf::str(longComment(n))}}));
            ASSERT_EQ(responseOf(writer.ask(9, 1000 + n, *body)) ? 0 : 1, 0);
        }
    }

    auto detail = ZRActivityDetailModel::initWithMovieId(kSunnyRoofs);
    detail->loadFirstPage();
    ASSERT_TRUE(driver.runMainUntil([&] { return detail->hasData() && !detail->isLoading(); }, 0))
        << "the video's detail never came";
    auto owner = std::dynamic_pointer_cast<ZRUser>(detail->records().front());
    ASSERT_TRUE(owner && !owner->aryVideos().empty());
    const auto video = owner->aryVideos().front();
    const std::uint32_t total = video->commentCount();
    EXPECT_EQ(total, kWritten + 3u) << "the seed's three and the ones written here";

    std::vector<std::string> read;
    std::vector<std::string> firstPage;
    std::uint32_t totalPage = 0;
    for (int page = 1; page <= 100; ++page) {
        auto reply = commentPage(kSunnyRoofs, page);
        ASSERT_TRUE(reply) << "page " << page << " failed";
        const auto comments = ZRPacketQueryRecordsRecv::recordsOfClass<ZRComment>(reply);
        EXPECT_EQ(reply->totalCount(), total) << "page " << page;
        EXPECT_EQ(reply->pageIndex(), static_cast<std::uint32_t>(page));
        if (page == 1) totalPage = reply->totalPage();
        EXPECT_EQ(reply->totalPage(), totalPage) << "page " << page;
        if (comments.empty()) {
            EXPECT_EQ(page, static_cast<int>(totalPage) + 1) << "an empty page before the last";
            break;
        }
        EXPECT_LE(comments.size(), 10u) << "the app asks for 10 a page";
        for (const auto& comment : comments) {
            read.push_back(comment->content().value_or(""));
            if (page == 1) firstPage.push_back(read.back());
        }
    }
    ASSERT_EQ(read.size(), total);
    for (int n = 0; n < kWritten; ++n) {
        EXPECT_EQ(read[n], longComment(kWritten - 1 - n)) << "row " << n;
    }
    EXPECT_EQ(totalPage, (total + 9) / 10);

    // The detail carries the first page only, the same rows.
    std::vector<std::string> inDetail;
    for (const auto& comment : video->aryComments()) {
        inDetail.push_back(comment->content().value_or(""));
    }
    EXPECT_EQ(inDetail, firstPage);
}

// Every other list the app pages comes in the pages it asks for: a small page size gives the rows of the whole
// list, once each, in order, with the true totals, and the page after the last is empty.
TEST(DemoPaging, EveryListComesInThePagesAsked) {
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
    ASSERT_EQ(servers.loadError(), "");
    FrameClient client(servers.appServer.port());
    std::uint32_t rid = 1;
    ASSERT_NE(client.ask(1, rid++, R"({"userName":"13800000000","pwd":"E10ADC3949BA59ABBE56E057F20F883E"})"), nullptr);
    EXPECT_EQ(client.receive().command, 35u) << "the sign-in's push";

    struct Case {
        const char* name;
        std::uint32_t command;
        const char* fields; // the request's own, before the page keys
        const char* key;    // the list in the reply
    };
    const Case cases[] = {
        {"a person's videos", 6, R"("userId":7,)", "videoList"},
        {"a person's fans", 22, R"("userId":7,)", "userList"},
        {"whom a person follows", 19, R"("userId":7,)", "userList"},
        {"a video's likers", 8, R"("videoId":511,)", "flowerList"},
        {"a person's praisers", 75, R"("userId":7,)", "praiseList"},
        {"the followed feed", 23, R"("sex":0,)", "userList"},
        {"popular of the day", 74, R"("sex":0,)", "userList"},
        {"popular of the week", 83, R"("sex":0,)", "userList"},
        {"recommended videos", 92, "", "userList"},
        {"the local chart", 58, "", "videoList"},
        {"the global chart", 59, "", "videoList"},
        {"people nearby", 4, R"("sex":0,)", "userList"},
        {"the newest people", 90, "", "userList"},
        {"notices", 36, "", "dataList"},
        {"a video's comments", 7, R"("videoId":505,)", "replyList"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ask = [&](int page, int size) {
            return responseOf(client.ask(c.command, rid++,
                                         std::string("{") + c.fields + R"("currentPage":)" + std::to_string(page) +
                                             R"(,"pageSize":)" + std::to_string(size) + "}"));
        };
        auto rowsOf = [&](const std::shared_ptr<pf::Dictionary>& response) {
            std::vector<std::string> rows;
            auto list = response ? response->arrayForKey(c.key) : nullptr;
            for (std::size_t i = 0; list && i < list->count(); ++i) {
                rows.push_back(pf::PlatformJson::stringWithJSONObject(list->objectAtIndex(i)).value_or("?"));
            }
            return rows;
        };
        const auto whole = rowsOf(ask(1, 500));
        ASSERT_GE(whole.size(), 3u) << "a list of a few rows";
        constexpr std::size_t kSize = 2;
        const std::size_t pageCount = (whole.size() + kSize - 1) / kSize;
        std::vector<std::string> paged;
        for (std::size_t page = 1; page <= pageCount + 1; ++page) {
            auto response = ask(static_cast<int>(page), kSize);
            ASSERT_NE(response, nullptr);
            auto info = response->dictionaryForKey("pageInfo");
            ASSERT_NE(info, nullptr) << "page " << page;
            EXPECT_EQ(info->longLongForKey("currentPage"), static_cast<long long>(page));
            EXPECT_EQ(info->longLongForKey("totalPage"), static_cast<long long>(pageCount)) << "page " << page;
            EXPECT_EQ(info->longLongForKey("totalCount"), static_cast<long long>(whole.size())) << "page " << page;
            const auto rows = rowsOf(response);
            EXPECT_EQ(rows.size(), page <= pageCount ? std::min(kSize, whole.size() - (page - 1) * kSize) : 0u)
                << "page " << page;
            paged.insert(paged.end(), rows.begin(), rows.end());
        }
        EXPECT_EQ(paged, whole);
    }
}

// A seed whose popular list holds rows of some 20 KB and one of 70 KB, past any frame the app takes.
std::string largeRowsSeed() {
    std::string users;
    const std::pair<int, std::size_t> rows[] = {{101, 20000}, {102, 20000}, {103, 20000}, {104, 20000},
                                                {105, 20000}, {106, 70000}, {107, 10}};
    for (const auto& [id, bytes] : rows) {
        users += std::string(users.empty() ? "" : ",") + R"({"userId":)" + std::to_string(id) +
                 R"(,"petName":")" + std::string(bytes, 'n') + R"(","sex":1})";
    }
    return R"({"rules": [
      {"command": 1, "reply": {"response_header": {"status": 0, "errorInfo": ""},
                               "response": {"userInfo": {"userId": 7, "petName": "Demo"}}}},
      {"command": 74, "reply": {"response_header": {"status": 0, "errorInfo": ""},
                                "response": {"userList": [)" +
           users + "]}}}]}";
}

// Rows that would pass the frame together go on the next page, cut at a whole row, none repeated or skipped; a row
// that no frame holds is refused with a reason, and the log says so.
TEST(DemoPaging, APageIsCutAtAWholeRowAndARowNoFrameHoldsIsRefused) {
    pf::TempHome home;
    const std::string seed = home.file("seed.json");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(seed, largeRowsSeed()));
    demo::DemoServers servers(seed, home.file("media"));
    ASSERT_EQ(servers.loadError(), "");
    std::mutex linesLock;
    std::vector<std::string> lines;
    servers.serveBounded([&](const std::string& line) {
        std::lock_guard<std::mutex> guard(linesLock);
        lines.push_back(line);
    });
    FrameClient client(servers.appServer.port());

    const std::vector<std::vector<long long>> expected = {{101, 102}, {103, 104}, {105}, {}, {107}};
    for (std::size_t page = 1; page <= expected.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        client.send(74, static_cast<std::uint32_t>(page),
                    R"({"currentPage":)" + std::to_string(page) + R"(,"pageSize":21,"sex":0})");
        const auto frame = client.receive();
        ASSERT_EQ(frame.command, 74u);
        EXPECT_LE(frame.body.size() + 12, NFReadCache::kMaxPacketLength);
        auto reply = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(frame.body));
        ASSERT_NE(reply, nullptr);
        const long long status = reply->dictionaryForKey("response_header")->longLongForKey("status");
        if (expected[page - 1].empty()) {
            EXPECT_NE(status, 0) << "the page of a row too large for a frame is refused";
            EXPECT_NE(reply->dictionaryForKey("response_header")->textForKey("errorInfo"), "");
            continue;
        }
        ASSERT_EQ(status, 0);
        auto info = responseOf(reply)->dictionaryForKey("pageInfo");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->longLongForKey("totalPage"), 5);
        EXPECT_EQ(info->longLongForKey("totalCount"), 7);
        std::vector<long long> ids;
        auto list = responseOf(reply)->arrayForKey("userList");
        for (std::size_t i = 0; list && i < list->count(); ++i) {
            ids.push_back(pf::as<pf::Dictionary>(list->objectAtIndex(i))->longLongForKey("userId"));
        }
        EXPECT_EQ(ids, expected[page - 1]);
    }
    auto logged = [&] {
        std::lock_guard<std::mutex> guard(linesLock);
        for (const std::string& line : lines) {
            if (line.find("command 74") != std::string::npos && line.find("65536") != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(servers.appServer.waitFor(logged)) << ::testing::PrintToString(lines);
}

} // namespace
