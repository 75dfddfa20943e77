// The demo's lists come in pages as the app asks for them, each page a frame the app takes and every page but the
// last full: the longest values the demo takes on many videos and comments read through the app's own list models to
// the end; the other lists paged the same way; a text or address that would let a full page pass the frame refused
// at the change and left out of a kept state; a seed's page past the frame refused whole, never cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/model/ZRActivityDetailModel.h"
#include "core/model/ZRComment.h"
#include "core/model/ZRFollowingActivityModel.h"
#include "core/model/ZRModelRegistration.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/model/ZRUserCenterModel.h"
#include "core/network/NFReadCache.h"
#include "core/tests/commands/CommandTestKit.h"
#include "core/tests/model/ModelTestKit.h"
#include "demo/servers/DemoAppServer.h"
#include "demo/servers/DemoServers.h"
#include "demo/state/DemoState.h"
#include "demo/state/PageBounds.h"
#include "demo/tests/FrameReplies.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/TempHome.h"

// The frame's limits the demo serves by are the ones the app's read cache takes.
static_assert(pf::AppFrame::kHeaderLength == NFReadCache::kMinPacketLength);
static_assert(pf::AppFrame::kLargestLength == NFReadCache::kMaxPacketLength);

namespace {

using pf::FrameClient;
using Bounds = demo::PageBounds;

constexpr std::uint32_t kSunnyRoofs = 505; // "Rooftop garden": three comments in the seed

using demotest::responseOf;

// The n-th comment written here: a few thousand bytes, within what a comment may hold.
std::string longComment(int n) {
    std::string text = "Comment " + std::to_string(n) + " ";
    text.resize(3990, static_cast<char>('a' + n % 26));
    return text;
}

// A text that takes `bytes` bytes as a reply writes it, the longest of its kind when `bytes` is its bound: it starts
// with characters written as escapes or taking more than a byte (`tag` after them), then `fill` to the length.
std::string writtenText(std::size_t bytes, const std::string& tag = {}, char fill = 'x') {
    std::string text = "\"\\\n\x01\xc3\xa9\xf0\x9f\x98\x80" + tag; // written as 2 + 2 + 2 + 6 + 2 + 4 bytes
    const std::size_t written = 18 + tag.size();
    EXPECT_LE(written, bytes);
    text.append(bytes - written, fill);
    return text;
}

std::string bodyOf(std::initializer_list<std::pair<std::string_view, pf::Id>> values) {
    return pf::PlatformJson::stringWithJSONObject(pf::dict(values)).value_or("");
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

    // The account's name, signature and picture, each the longest the demo takes.
    void writeLongestAccount(FrameClient& writer) {
        auto reply = writer.ask(26, 1,
                                bodyOf({{"petName", pf::str(writtenText(Bounds::kName))},
                                        {"signature", pf::str(longestSignature())},
                                        {"pic", pf::str(writtenText(Bounds::kAddress))}}));
        ASSERT_NE(responseOf(reply), nullptr);
        ASSERT_EQ(reply->dictionaryForKey("response_header")->longLongForKey("status"), 0)
            << reply->dictionaryForKey("response_header")->textForKey("errorInfo");
    }
    static std::string longestSignature() { return writtenText(Bounds::kSignature, "signature"); }
    // Publishes `count` videos whose title, address and cover are the longest the demo takes; their ids.
    std::vector<std::uint32_t> publishLongest(FrameClient& writer, int count) {
        std::vector<std::uint32_t> ids;
        for (int n = 0; n < count; ++n) {
            auto reply =
                responseOf(writer.ask(24, 100 + n,
                                      bodyOf({{"title", pf::str(writtenText(Bounds::kName, std::to_string(n)))},
                                              {"url", pf::str(writtenText(Bounds::kAddress, "url"))},
                                              {"frame", pf::num(2147483647)},
                                              {"pic", pf::str(writtenText(Bounds::kAddress, "pic"))}})));
            EXPECT_NE(reply ? reply->longLongForKey("videoId") : 0, 0) << "publish " << n;
            if (reply) ids.push_back(static_cast<std::uint32_t>(reply->longLongForKey("videoId")));
        }
        return ids;
    }

    // Reads the list model's pages as a screen does, the next while the model offers one: the rows of each page;
    // stops at a failure, which *failure tells.
    std::vector<std::uint32_t> readEveryPage(const std::shared_ptr<KMRecordModel>& model, std::string* failure) {
        std::vector<std::uint32_t> counts;
        model->loadFirstPage();
        for (int page = 1; page <= 100; ++page) {
            EXPECT_TRUE(driver.runMainUntil([&] { return !model->isLoading(); }, 0, 60)) << "page " << page;
            if (model->failureText()) {
                *failure = *model->failureText();
                break;
            }
            counts.push_back(model->lastRecordsCount());
            if (!model->nextPageIsAvailable()) break;
            EXPECT_TRUE(model->loadNextPage());
        }
        return counts;
    }
};

// Every page but the last holds the rows the model asked for: a page shorter than that is its last to the app.
void expectFullPagesBeforeTheLast(const std::vector<std::uint32_t>& counts, std::uint32_t pageSize, std::size_t rows) {
    ASSERT_FALSE(counts.empty());
    for (std::size_t page = 0; page + 1 < counts.size(); ++page) {
        EXPECT_EQ(counts[page], pageSize) << "page " << page + 1;
    }
    EXPECT_EQ(counts.size(), rows / pageSize + 1) << "the last page is the one shorter than a page";
    EXPECT_EQ(counts.back(), rows % pageSize);
}

// 300 videos with the longest title, address and cover the demo takes, published by an account with the longest
// name, signature and picture: the followed feed's model and the account's own page read every one of them, once
// each, every page full but the last.
TEST_F(DemoClientTest, ThreeHundredVideosOfTheLongestValuesAreEachReadOnceInFullPages) {
    std::vector<std::uint32_t> published;
    {
        FrameClient writer(servers.appServer.port());
        writeLongestAccount(writer);
        published = publishLongest(writer, 300);
    }
    ASSERT_EQ(published.size(), 300u);

    auto feed = ZRFollowingActivityModel::init();
    std::string failure;
    const auto feedPages = readEveryPage(feed, &failure);
    EXPECT_EQ(failure, "");
    std::multiset<std::uint32_t> rows;
    std::size_t withSignature = 0;
    for (const auto& record : feed->records()) {
        auto user = std::dynamic_pointer_cast<ZRUser>(record);
        ASSERT_TRUE(user && !user->aryVideos().empty());
        rows.insert(user->aryVideos().front()->movieId());
        withSignature += user->signature() == longestSignature();
    }
    const std::size_t seedRows = rows.size() - std::count_if(rows.begin(), rows.end(), [](std::uint32_t id) {
                                     return id >= demo::DemoState::kFirstPublishedVideoId;
                                 });
    EXPECT_GT(seedRows, 0u) << "the followed people's videos come after the account's";
    for (std::uint32_t id : published) {
        EXPECT_EQ(rows.count(id), 1u) << "video " << id;
    }
    EXPECT_EQ(std::set<std::uint32_t>(rows.begin(), rows.end()).size(), rows.size()) << "a row twice";
    EXPECT_EQ(withSignature, published.size()) << "each of the account's rows carries its whole signature";
    expectFullPagesBeforeTheLast(feedPages, Bounds::kFeedPage, rows.size());

    auto own = ZRUserCenterModel::initWithUserId(7);
    const auto ownPages = readEveryPage(own, &failure);
    EXPECT_EQ(failure, "");
    std::multiset<std::uint32_t> videos;
    for (const auto& record : own->records()) {
        auto movie = std::dynamic_pointer_cast<ZRMovie>(record);
        ASSERT_TRUE(movie);
        videos.insert(movie->movieId());
    }
    for (std::uint32_t id : published) {
        EXPECT_EQ(videos.count(id), 1u) << "video " << id;
    }
    EXPECT_EQ(std::set<std::uint32_t>(videos.begin(), videos.end()).size(), videos.size()) << "a video twice";
    expectFullPagesBeforeTheLast(ownPages, Bounds::kVideosPage, videos.size());
}

// 200 comments of the longest text the demo takes on a video of the longest values, by an account of the longest
// values: the video's detail (its model, as the comment screen loads it) carries the first page, and the comment
// pages the screen asks for then bring every other one, once each, newest first, every page full but the last.
TEST_F(DemoClientTest, TwoHundredCommentsOfTheLongestValuesAreEachReadOnceInFullPages) {
    constexpr int kWritten = 200;
    auto comment = [](int n) { return writtenText(Bounds::kComment, "comment " + std::to_string(n) + " "); };
    std::uint32_t video = 0;
    {
        FrameClient writer(servers.appServer.port());
        writeLongestAccount(writer);
        const auto ids = publishLongest(writer, 1);
        ASSERT_EQ(ids.size(), 1u);
        video = ids.front();
        for (int n = 0; n < kWritten; ++n) {
            auto reply =
                writer.ask(9, 1000 + n, bodyOf({{"videoId", pf::num(video)}, {"content", pf::str(comment(n))}}));
            ASSERT_EQ(reply ? reply->dictionaryForKey("response_header")->longLongForKey("status") : -1, 0);
        }
    }

    auto detail = ZRActivityDetailModel::initWithMovieId(video);
    std::string failure;
    const auto detailPages = readEveryPage(detail, &failure);
    EXPECT_EQ(failure, "");
    ASSERT_EQ(detailPages.size(), 1u) << "the detail is one page";
    auto owner = std::dynamic_pointer_cast<ZRUser>(detail->records().front());
    ASSERT_TRUE(owner && !owner->aryVideos().empty());
    EXPECT_EQ(owner->signature(), longestSignature());
    const auto movie = owner->aryVideos().front();
    ASSERT_EQ(movie->commentCount(), static_cast<std::uint32_t>(kWritten));

    std::vector<std::string> read;
    std::vector<std::uint32_t> counts{static_cast<std::uint32_t>(movie->aryComments().size())};
    for (const auto& shown : movie->aryComments())
        read.push_back(shown->content().value_or(""));
    // As the comment screen does: the next page while fewer are shown than the video counts.
    for (int page = 2; read.size() < movie->commentCount() && page <= 100; ++page) {
        auto reply = commentPage(video, page);
        ASSERT_TRUE(reply) << "page " << page << " failed";
        const auto comments = ZRPacketQueryRecordsRecv::recordsOfClass<ZRComment>(reply);
        ASSERT_FALSE(comments.empty()) << "page " << page;
        counts.push_back(static_cast<std::uint32_t>(comments.size()));
        for (const auto& shown : comments)
            read.push_back(shown->content().value_or(""));
    }
    ASSERT_EQ(read.size(), static_cast<std::size_t>(kWritten));
    for (int n = 0; n < kWritten; ++n) {
        EXPECT_EQ(read[n], comment(kWritten - 1 - n)) << "row " << n;
    }
    for (std::size_t page = 0; page < counts.size(); ++page) {
        EXPECT_EQ(counts[page], Bounds::kCommentPage) << "page " << page + 1;
    }
}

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
        users += std::string(users.empty() ? "" : ",") + R"({"userId":)" + std::to_string(id) + R"(,"petName":")" +
                 std::string(bytes, 'n') + R"(","sex":1})";
    }
    return R"({"rules": [
      {"command": 1, "reply": {"response_header": {"status": 0, "errorInfo": ""},
                               "response": {"userInfo": {"userId": 7, "petName": "Demo"}}}},
      {"command": 74, "reply": {"response_header": {"status": 0, "errorInfo": ""},
                                "response": {"userList": [)" +
           users + "]}}}]}";
}

// A page is never cut short to fit the frame (the app would take it as the last): a seed's page whose rows pass the
// frame is refused whole with a reason, and the log says so; the pages that fit come whole, none repeated or skipped.
TEST(DemoPaging, ASeedPagePastTheFrameIsRefusedWholeNeverCutShort) {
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

    struct Case {
        int page;
        int size;
        std::vector<long long> rows; // empty: refused
    };
    const Case cases[] = {
        {1, 21, {}}, {1, 2, {101, 102}}, {2, 2, {103, 104}}, {3, 2, {}}, {4, 2, {107}}, {5, 2, {}},
    };
    std::uint32_t rid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + " of " + std::to_string(c.size));
        client.send(74, ++rid,
                    R"({"currentPage":)" + std::to_string(c.page) + R"(,"pageSize":)" + std::to_string(c.size) +
                        R"(,"sex":0})");
        const auto frame = client.receive();
        ASSERT_EQ(frame.command, 74u);
        EXPECT_LE(frame.body.size() + 12, NFReadCache::kMaxPacketLength);
        auto reply = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(frame.body));
        ASSERT_NE(reply, nullptr);
        const long long status = reply->dictionaryForKey("response_header")->longLongForKey("status");
        const bool pastTheList = c.page > 4;
        if (c.rows.empty() && !pastTheList) {
            EXPECT_NE(status, 0) << "a page past the frame is refused";
            EXPECT_EQ(reply->dictionaryForKey("response_header")->textForKey("errorInfo"),
                      demo::DemoAppServer::kTooLargeText);
            continue;
        }
        ASSERT_EQ(status, 0);
        auto info = responseOf(reply)->dictionaryForKey("pageInfo");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->longLongForKey("totalPage"), 4);
        EXPECT_EQ(info->longLongForKey("totalCount"), 7);
        std::vector<long long> ids;
        auto list = responseOf(reply)->arrayForKey("userList");
        for (std::size_t i = 0; list && i < list->count(); ++i) {
            ids.push_back(pf::as<pf::Dictionary>(list->objectAtIndex(i))->longLongForKey("userId"));
        }
        EXPECT_EQ(ids, c.rows);
    }
    auto logged = [&] {
        std::lock_guard<std::mutex> guard(linesLock);
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                   return line.find("command 74") != std::string::npos && line.find("65536") != std::string::npos;
               }) == 2;
    };
    EXPECT_TRUE(servers.appServer.waitFor(logged)) << ::testing::PrintToString(lines);
}

// What a person writes is held to the bounds that keep a full page of every list showing it in a frame, counted in
// bytes as a reply writes it (escapes included): the longest is taken, a byte more is refused with a sentence that
// says why and changes nothing, and a kept state holding it leaves it out with its line, the rest taken.
TEST(DemoPaging, ATextOrAddressThatWouldLetAPagePassTheFrameIsRefusedAndLeftOut) {
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
    ASSERT_EQ(servers.loadError(), "");
    FrameClient client(servers.appServer.port());
    struct Case {
        const char* key; // as the request names it
        std::size_t bound;
        std::uint32_t command;
        const char* others; // the request's other values
        // A kept state holding the value: its part, the value's place in it, the words of its line.
        const char* keptPart;
        const char* keptLine;
    };
    const Case cases[] = {
        {"petName", Bounds::kName, 26, "", "account", R"(the account's "petName")"},
        {"signature", Bounds::kSignature, 26, "", "account", R"(the account's "signature")"},
        {"pic", Bounds::kAddress, 26, "", "account", R"(the account's "pic")"},
        {"title", Bounds::kName, 24, R"("url":"u","frame":1,"pic":"p",)", "published", R"(601's "title")"},
        {"url", Bounds::kAddress, 24, R"("title":"t","frame":1,"pic":"p",)", "published", R"(601's "url")"},
        {"pic", Bounds::kAddress, 24, R"("title":"t","url":"u","frame":1,)", "published", R"(601's "videoPic")"},
        {"content", Bounds::kComment, 9, R"("videoId":505,)", "comments", "a comment left out"},
        {"url", Bounds::kAddress, 66, R"("frame":1,)", "profileVideo", "the profile video left out"},
    };
    std::uint32_t rid = 0;
    auto ask = [&](const Case& c, const std::string& value) {
        const std::string quoted = pf::PlatformJson::stringWithJSONObject(pf::arr({pf::str(value)})).value_or("[]");
        return client.ask(c.command, ++rid,
                          std::string("{") + c.others + "\"" + c.key + "\":" + quoted.substr(1, quoted.size() - 2) +
                              "}");
    };
    auto statusOf = [](const std::shared_ptr<pf::Dictionary>& reply) {
        return reply ? reply->dictionaryForKey("response_header")->longLongForKey("status") : -1;
    };
    // A kept state with the one value: the whole state's parts, the value under its place.
    auto keptState = [](const Case& c, const std::string& value) {
        const std::string kept = pf::PlatformJson::stringWithJSONObject(pf::arr({pf::str(value)})).value_or("[]");
        const std::string text = kept.substr(1, kept.size() - 2);
        const std::string place = c.keptPart;
        const std::string key = std::string(c.command == 24 && std::string(c.key) == "pic" ? "videoPic" : c.key);
        const std::string account = place == "account" ? "{\"" + key + "\":" + text + "}" : "{}";
        const std::string published = place == "published"
                                          ? R"([{"videoId":601,"title":"t","url":"u","videoPic":"p","frame":1,)"
                                            R"("update_time":"2014-01-01 00:00:00",")" +
                                                key + "\":" + text + "}]"
                                          : "[]";
        const std::string comments = place == "comments"
                                         ? R"([{"videoId":505,"comments":[{"userId":7,"petName":"Demo","content":)" +
                                               text + R"(,"update_time":"2014-01-01 00:00:00"}]}])"
                                         : "[]";
        const std::string profile = place == "profileVideo" ? R"({"frame":1,"url":)" + text + "}" : "{}";
        return R"({"format":1,"followed":[25],"liked":[],"blocked":[],"charmed":[],"deletedVideos":[],)"
               R"("deletedNotices":[],"comments":)" +
               comments + R"(,"account":)" + account + R"(,"profileVideo":)" + profile + R"(,"published":)" +
               published + "}";
    };
    // A state as a start reads a kept one (the seed's users and videos are what its entries name).
    demo::DemoState kept(pf::FileUtil::readFile(KM_DEMO_SEED).value_or(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.key);
        const std::string longest = writtenText(c.bound, c.key), over = writtenText(c.bound + 1, c.key);
        EXPECT_LT(over.size(), c.bound) << "its bytes are fewer than its bound: the escapes count as written";

        const std::string before = servers.state()->snapshot();
        auto refused = ask(c, over);
        EXPECT_EQ(statusOf(refused), 1);
        EXPECT_EQ(refused ? refused->dictionaryForKey("response_header")->textForKey("errorInfo") : "",
                  std::string("This text is too long: ") + c.key + " takes " + std::to_string(c.bound + 1) +
                      " bytes as a reply writes it, at most " + std::to_string(c.bound) +
                      ", so that a full page of the lists showing it fits in one reply");
        EXPECT_EQ(servers.state()->snapshot(), before) << "a refused change changes nothing";
        EXPECT_EQ(statusOf(ask(c, longest)), 0) << "the longest is taken";

        for (const auto& [value, leftOut] : {std::pair(longest, false), std::pair(over, true)}) {
            SCOPED_TRACE(leftOut ? "kept past the bound" : "kept at the bound");
            std::string error;
            std::vector<std::string> skipped;
            std::vector<demo::DemoState::LeftOut> entries;
            ASSERT_TRUE(kept.restore(pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(keptState(c, value))),
                                     &error, &skipped, &entries))
                << error;
            EXPECT_EQ(skipped.size(), leftOut ? 1u : 0u) << ::testing::PrintToString(skipped);
            ASSERT_EQ(entries.size(), leftOut ? 1u : 0u) << "what is left out is kept to be written back";
            if (leftOut) {
                EXPECT_NE(skipped[0].find(c.keptLine), std::string::npos) << skipped[0];
                EXPECT_EQ(entries[0].place, c.keptPart);
                EXPECT_NE(pf::PlatformJson::stringWithJSONObject(entries[0].value).value_or("").find(c.key),
                          std::string::npos)
                    << "the entry holds the value";
            }
            EXPECT_TRUE(kept.follows(25)) << "the rest of the state is taken";
        }
    }

    // A kept comment whose writer's values take more than its row's room is left out as well.
    const std::string name =
        pf::PlatformJson::stringWithJSONObject(pf::arr({pf::str(std::string(Bounds::kCommentWriter, 'n'))}))
            .value_or("[]");
    std::vector<std::string> skipped;
    ASSERT_TRUE(kept.restore(
        R"({"format":1,"followed":[25],"liked":[],"blocked":[],"charmed":[],"deletedVideos":[],"deletedNotices":[],)"
        R"("comments":[{"videoId":505,"comments":[{"userId":7,"petName":)" +
            name.substr(1, name.size() - 2) + R"(,"content":"c"}]}],"account":{},"profileVideo":{},"published":[]})",
        nullptr, &skipped));
    ASSERT_EQ(skipped.size(), 1u) << ::testing::PrintToString(skipped);
    EXPECT_NE(skipped[0].find("a comment left out"), std::string::npos) << skipped[0];
}

} // namespace
