/*
 * Drives the music manager through track lists, downloads and failures, checking states, progress
 * and files on disk. The fixture makes a manager inside a temporary home, and its helper feeds in
 * a one-track list and attaches a recording delegate. Downloads run against loopback servers while
 * the tests pump the main thread until a state or progress value appears. Across the tests a track
 * is in state 0 when it has no file, 1 while its download runs and 2 once the file is in the music
 * directory.
 */
#include "core/commands/ZRCommandCatalogue.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/services/ZRCoreServices.h"
#include "media/cache/ZRMusicManager.h"
#include "media/tests/CacheTestKit.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"

using namespace cachetest;

namespace {

// Everything a track's delegate hears.
struct ItemEvents : ZRMusicItemDelegate {
    // The state is read from the item during the callback, so the vector holds the transitions in
    // the order they were announced.
    void musicItemDidUpdateState(ZRMusicItem& item) override { states.push_back(item.state()); }
    void musicItemDidUpdateProgress(ZRMusicItem&, float progress) override { progress_.push_back(progress); }
    std::vector<int> states;
    std::vector<float> progress_;
};

// Null when the text parses to something other than an array, because of the dynamic cast.
std::shared_ptr<pf::Array> list(const std::string& text) {
    return std::dynamic_pointer_cast<pf::Array>(pf::PlatformJson::JSONObjectWithData(text));
}

class MusicTest : public CacheFixture {
protected:
    // The base fixture goes first because the manager's directory lies under the home's caches;
    // TearDown undoes this in reverse. Resetting a manager that a test has already dropped is
    // harmless.
    void SetUp() override {
        CacheFixture::SetUp();
        manager = ZRMusicManager::create();
    }
    void TearDown() override {
        manager.reset();
        CacheFixture::TearDown();
    }
    // One track of the server's list, with a delegate that records what it hears.
    std::shared_ptr<ZRMusicItem> track(unsigned mid, const std::string& url) {
        // Setting a list replaces the previous items, so the new track is at index 0. Attaching
        // the delegate makes the item report its current state and progress at once; clearing the
        // records afterwards leaves them with only what the test itself causes.
        manager->setExternalMusicListInfo(
            list(R"([{"mid":)" + std::to_string(mid) + R"(,"name":"Track","url":")" + url + R"("}])"));
        auto item = manager->externalMusicItems().at(0);
        item->setDelegate(events);
        events->states.clear();
        events->progress_.clear();
        return item;
    }
    std::string musicFile(unsigned mid) const { return manager->cacheDirectory() + "/" + std::to_string(mid) + ".mp3"; }
    std::vector<std::string> temporaries() const { return filesUnder(MCCacheTemporaries::directory()); }

    std::shared_ptr<ZRMusicManager> manager;
    std::shared_ptr<ItemEvents> events = std::make_shared<ItemEvents>();
};

TEST_F(MusicTest, TheListKeepsServerOrderAndATrackOnDiskStartsDownloaded) {
    EXPECT_EQ(manager->cacheDirectory(), home.caches() + "/musics");
    // Written before the list is set, so that track 7 finds its file when its item is made.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(musicFile(7), "tune"));
    manager->setExternalMusicListInfo(list(
        R"([{"mid":7,"name":"Seven","url":"http://example.test/7"},"not an entry",{"mid":"12","name":"Twelve","url":"u"}])"));
    const auto& items = manager->externalMusicItems();
    // Three entries go in and two items come out: the bare string is skipped, and the mid given as
    // the string "12" is still read as the number 12.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->musicId(), 7u);
    EXPECT_EQ(items[0]->displayName(), "Seven");
    EXPECT_EQ(items[0]->URLString(), "http://example.test/7");
    EXPECT_EQ(items[0]->filePath(), musicFile(7));
    EXPECT_EQ(items[0]->state(), 2);
    EXPECT_EQ(items[1]->musicId(), 12u);
    EXPECT_EQ(items[1]->state(), 0);

    // A delegate set later hears state 2 and progress 0 at once.
    items[0]->setDelegate(events);
    EXPECT_EQ(events->states, std::vector<int>{2});
    EXPECT_EQ(events->progress_, std::vector<float>{0.0f});
    // A track already in state 2 ignores the start: no further state is recorded.
    items[0]->startDownloading();
    EXPECT_EQ(events->states, std::vector<int>{2});
}

TEST_F(MusicTest, AMusicDirectoryThatIsAFileIsReplaced) {
    // The manager is let go first, so that the next create() is what meets the plain file standing
    // where its directory belongs.
    manager.reset();
    ASSERT_TRUE(pf::FileUtil::remove(home.caches() + "/musics"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(home.caches() + "/musics", "in the way"));
    manager = ZRMusicManager::create();
    EXPECT_TRUE(pf::FileUtil::isDirectory(home.caches() + "/musics"));
}

TEST_F(MusicTest, StartingTwiceDownloadsOnceIntoMidDotMp3) {
    pf::FakeHttpServer server;
    HeldReplies held(server, "ID3 tune at ");
    auto item = track(5, server.url("/tracks/5"));
    // The held reply keeps the first download open, so state 1 is certain here and the second call
    // meets a download in progress.
    item->startDownloading();
    item->startDownloading();
    EXPECT_EQ(item->state(), 1);
    ASSERT_TRUE(runUntil([&] { return held.arrived().size() == 1; }));
    held.releaseAll();
    ASSERT_TRUE(runUntil([&] { return item->state() == 2; }));
    // Waiting for idle before counting gives a wrongly started second request time to reach the
    // server and be seen.
    driver.waitUntilIdle();
    EXPECT_EQ(held.arrived().size(), 1u);
    EXPECT_EQ(events->states, (std::vector<int>{1, 2}));
    ASSERT_FALSE(events->progress_.empty());
    EXPECT_FLOAT_EQ(events->progress_.back(), 1.0f);
    EXPECT_EQ(pf::FileUtil::readFile(musicFile(5)).value_or(""), held.bodyFor("/tracks/5"));
    EXPECT_TRUE(temporaries().empty());
}

// Every way a download can go wrong leaves the track in state 0, no file in the music directory and no temporary.
TEST_F(MusicTest, FailedDownloadsGoBackToStateZeroAndLeaveNoFiles) {
    // 716,800 bytes, more than the 614,400 the failing writer accepts, so that case breaks after
    // part of the file is already on disk.
    const std::string longBody(700 * 1024, 'm');
    struct Case {
        const char* name;
        pf::FakeHttpServer::Response response;
        std::string url; // empty: the server's
        std::size_t failWritesAfter = SIZE_MAX;
        bool removeDirectory = false;
    };
    pf::FakeHttpServer::Response shortBody;
    shortBody.action = pf::FakeHttpServer::Action::Raw;
    // Announces 1,000 bytes but closes after 400, so the status is 200 and only the length shows
    // the body is incomplete.
    shortBody.raw = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + std::string(400, 's');
    pf::FakeHttpServer::Response reset;
    reset.action = pf::FakeHttpServer::Action::RawThenReset;
    reset.raw = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + longBody;
    const auto fine = pf::FakeHttpServer::Response::text(200, longBody);
    std::vector<Case> cases = {
        {"404", pf::FakeHttpServer::Response::text(404, "<html>not found</html>"), ""},
        {"500", pf::FakeHttpServer::Response::text(500, "<html>oops</html>"), ""},
        {"short body", shortBody, ""},
        {"reset mid-body", reset, ""},
        {"write failing part-way", fine, "", 600 * 1024},
        {"unusable URL", fine, "::nothing::", SIZE_MAX},
        {"move into a missing directory", fine, "", SIZE_MAX, true},
    };
    unsigned mid = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf::FakeHttpServer server;
        // A server and a mid of its own for each case (21 to 27), so no file or request of one
        // case can satisfy another.
        server.route("/track", c.response);
        auto item = track(++mid, c.url.empty() ? server.url("/track") : c.url);
        if (c.failWritesAfter != SIZE_MAX) {
            auto written = std::make_shared<std::size_t>(0);
            // The count sits behind a shared pointer so copies of the writer share it. The write
            // that crosses the limit is cut short, and the next one fails: with 614,000 bytes
            // written, a request for 1,024 writes 400, then -1 follows.
            item->setFileWriter([written, limit = c.failWritesAfter](int fd, const char* bytes, std::size_t size) -> long {
                if (*written >= limit) return -1;
                const long n = static_cast<long>(::write(fd, bytes, std::min(size, limit - *written)));
                if (n > 0) *written += static_cast<std::size_t>(n);
                return n;
            });
        }
        if (c.removeDirectory) {
            ASSERT_TRUE(pf::FileUtil::remove(manager->cacheDirectory()));
        }
        item->startDownloading();
        ASSERT_TRUE(runUntil([&] { return item->state() == 0; }));
        driver.waitUntilIdle();
        // State 0 is also where the track began, so the wait above could not tell a failure from a
        // start that did nothing; the recorded 1 then 0 does.
        EXPECT_EQ(events->states, (std::vector<int>{1, 0}));
        EXPECT_FALSE(pf::FileUtil::exists(musicFile(mid)));
        EXPECT_TRUE(temporaries().empty());
        // Put back so the restart below has its directory again.
        if (c.removeDirectory) ::mkdir(manager->cacheDirectory().c_str(), 0755);

        // The user may start it again.
        item->startDownloading();
        EXPECT_EQ(item->state(), 1);
    }
}

TEST_F(MusicTest, CallbacksOfAReleasedDownloaderChangeNothing) {
    pf::FakeHttpServer server;
    server.route("/track", pf::FakeHttpServer::Response::text(404, "gone"));
    auto item = track(3, server.url("/track"));
    // A download the item let go of: started once, now failed and released.
    item->startDownloading();
    ASSERT_TRUE(runUntil([&] { return item->state() == 0; }));
    // A downloader that names the item as its delegate but that the item never started itself, so
    // its callbacks must be ignored.
    auto stray = SDMusicDownloader::create(item, manager->cacheDirectory());
    const std::string orphan = MCCacheTemporaries::newFile();
    // A real file, so that a wrongly accepted finish would have something to move into the music
    // directory.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(orphan, "a tune"));
    events->states.clear();
    item->musicDownloaderDidUpdateProgress(*stray, 0.5f);
    item->musicDownloaderDidFinishWithFilePath(*stray, orphan);
    item->musicDownloaderDidFailWithError(*stray, nullptr);
    EXPECT_EQ(item->state(), 0);
    EXPECT_TRUE(events->states.empty());
    // Progress was not cleared with the states above, so this also shows that the 404 download
    // reported none.
    EXPECT_TRUE(events->progress_.empty());
    EXPECT_FALSE(pf::FileUtil::exists(musicFile(3)));
}

// A new list drops the old items; their running downloads end with them and leave nothing behind.
TEST_F(MusicTest, ANewListEndsTheOldItemsDownloads) {
    SteppedServer server;
    auto item = track(4, server.url("/tracks/4"));
    item->startDownloading();
    server.send("HTTP/1.1 200 OK\r\nContent-Length: 900000\r\n\r\n" + std::string(600000, 'm'));
    // Waits until all 600,000 bytes sent so far are counted: progress is then about 0.667, and the
    // threshold one byte lower leaves room for float rounding.
    ASSERT_TRUE(runUntil([&] { return !events->progress_.empty() && events->progress_.back() * 900000.0f > 599999.0f; }));
    ASSERT_EQ(temporaries().size(), 1u);
    std::weak_ptr<ZRMusicItem> old = item;
    // Drops the test's own reference; if the weak pointer still held after the new list, the
    // running download would be keeping the item alive.
    item.reset();
    manager->setExternalMusicListInfo(list(R"([{"mid":9,"name":"Nine","url":"http://example.test/9"}])"));
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(temporaries().empty());
    // Completes the announced 900,000 bytes, so a download that had survived could finish and
    // create the file checked below.
    server.send(std::string(300000, 'm'));
    server.end();
    driver.waitUntilIdle();
    EXPECT_FALSE(pf::FileUtil::exists(musicFile(4)));
    // Ending with its item is silent: the delegate hears neither a failure nor a return to state
    // 0.
    EXPECT_EQ(events->states, std::vector<int>{1});
}

TEST_F(MusicTest, ATemporaryFileLeftByACrashIsGoneOnceTheManagerIsMade) {
    manager.reset();
    pf::TempHome fresh;
    gCachesPath = pf::Paths::cachesDirectory();
    const std::string left = MCCacheTemporaries::directory() + "/left-by-a-crash.part";
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(left, "half a tune"));
    manager = ZRMusicManager::create();
    EXPECT_FALSE(pf::FileUtil::exists(left));
    // Released here because the local home ends with this scope, before TearDown runs.
    manager.reset();
}

// The sign-in replies hand their "musicList" to the registered manager; an empty list changes nothing.
TEST_F(MusicTest, ASignInReplysMusicListFillsTheList) {
    ZRCommandCatalogue::registerCommandCatalogue();
    ZRCoreServices::setMusicManager(manager);
    auto reply = [](const std::string& music) {
        // The music text is spliced in unquoted, so it must itself be valid JSON.
        auto dictionary = std::dynamic_pointer_cast<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(
            R"({"response_header":{"status":0},"response":{"userInfo":{},"musicList":)" + music + "}}"));
        return ZRPacketRegistry::replyWithDictionary(1, dictionary);
    };
    ASSERT_TRUE(reply(R"([{"mid":1,"name":"One","url":"http://example.test/1.mp3"},)"
                      R"({"mid":2,"name":"Two","url":"http://example.test/2.mp3"}])"));
    ASSERT_EQ(manager->externalMusicItems().size(), 2u);
    EXPECT_EQ(manager->externalMusicItems()[0]->displayName(), "One");
    EXPECT_EQ(manager->externalMusicItems()[1]->filePath(), musicFile(2));
    ASSERT_TRUE(reply("[]"));
    EXPECT_EQ(manager->externalMusicItems().size(), 2u);
    // Unregistered so the services do not go on holding this test's manager after it ends.
    ZRCoreServices::setMusicManager(nullptr);
}

} // namespace
