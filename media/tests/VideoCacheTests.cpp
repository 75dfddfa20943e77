/*
 * Exercises the on-disk video cache against test HTTP servers and judges it by what a delegate
 * hears, which requests reach the server and which files are left on disk. A test starts a load,
 * pumps with runUntil until the expected answer or request has come, and then looks at the cache
 * directory and the temporaries. Where nothing more may happen, waitUntilIdle comes before the
 * check, so that a late answer or request would show. The manager runs its connections on the
 * fixture's read thread and is released there, also by tests that replace it half-way.
 */
#include "media/cache/MCWebVideoManager.h"
#include "media/tests/CacheTestKit.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/net/URL.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>

using namespace cachetest;

namespace {

// Everything a video delegate hears, on the main thread.
struct VideoEvents : MCWebVideoManagerDelegate {
    // A null URL is recorded as an empty path, so it still counts as an answer and then fails the
    // comparison with the expected path.
    void webVideoManagerDidFinishWithFileURL(MCWebVideoManager&, const std::shared_ptr<pf::URL>& url) override {
        files.push_back(url ? url->path() : "");
    }
    // The pointer is kept even when null: a failure without an error is an outcome of its own,
    // which tests tell apart by comparing the entry with nullptr.
    void webVideoManagerDidFailWithError(MCWebVideoManager&, const std::shared_ptr<pf::Error>& error) override {
        failures.push_back(error);
    }
    void webVideoManagerDidUpdateProgress(MCWebVideoManager&, float fraction) override { progress.push_back(fraction); }
    // Successes and failures together, so a test can wait for the load to end either way and then
    // check which of the two lists grew. A wait on files alone would run to its time limit when a
    // load fails.
    std::size_t answers() const { return files.size() + failures.size(); }

    std::vector<std::string> files;
    std::vector<std::shared_ptr<pf::Error>> failures;
    std::vector<float> progress;
};

// Counts the writes a download makes, and can make one fail part-way.
struct WriteLog {
    // Guards sizes, which the writer appends to while a test may be reading it through snapshot().
    std::mutex mutex;
    std::vector<std::size_t> sizes;
    std::size_t failAfter = SIZE_MAX; // bytes accepted before writes fail

    // The returned function holds a plain pointer to this log, so the log has to stay alive for as
    // long as the manager can still write. Set failAfter before a download starts, because the
    // function reads it on each write.
    MCDownloadFile::Writer writer() {
        return [this](int fd, const char* bytes, std::size_t size) -> long {
            std::lock_guard<std::mutex> guard(mutex);
            // The bytes accepted so far are summed anew from sizes, so there is no second counter
            // that could disagree with the list.
            std::size_t written = 0;
            for (auto s : sizes)
                written += s;
            if (written >= failAfter) return -1;
            // Cuts the write that crosses the limit instead of refusing it whole. With failAfter
            // 614400 and 600000 bytes written, a chunk of 20000 becomes a short write of 14400,
            // and the next call returns -1.
            size = std::min(size, failAfter - written);
            const long n = static_cast<long>(::write(fd, bytes, size));
            // A failed or empty write leaves no entry, so the sum of sizes is the number of bytes
            // that went to the descriptor.
            if (n > 0) sizes.push_back(static_cast<std::size_t>(n));
            return n;
        };
    }
    std::vector<std::size_t> snapshot() {
        std::lock_guard<std::mutex> guard(mutex);
        return sizes;
    }
};

// Gives each test a manager whose connections run on the fixture's read thread, and lists the two
// places where its files may turn up: the finished ones in the cache directory and the unfinished
// ones among the temporaries.
class VideoCacheTest : public CacheFixture {
protected:
    // The base goes first, because the manager is created with the read thread that the base
    // provides.
    void SetUp() override {
        CacheFixture::SetUp();
        manager = MCWebVideoManager::create(readThread);
    }
    void TearDown() override {
        // Downloaders end on the thread their connections run on.
        onReadThread([this] { manager.reset(); });
        // Comes after the release above, which still needs the read thread to run on.
        CacheFixture::TearDown();
    }
    // Gives paths relative to the cache directory, which is why a test can compare them with a
    // bare file name. It asks the manager for the directory, so the manager must not be null here.
    std::vector<std::string> cached() const { return filesUnder(manager->cacheDirectory()); }
    std::vector<std::string> temporaries() const { return filesUnder(MCCacheTemporaries::directory()); }

    std::shared_ptr<MCWebVideoManager> manager;
};

// The file is planted where the manager itself would look for this URL. The answer is checked
// straight after the call, without pumping, so a hit that was delivered later would fail.
TEST_F(VideoCacheTest, ACachedFileAnswersInsideTheCallWithoutARequest) {
    pf::FakeHttpServer server;
    const std::string url = server.url("/v/clip.mp4");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(manager->cachePathForURLString(url), "movie"));
    auto events = std::make_shared<VideoEvents>();
    manager->loadVideoWithURLString(url, events, 1);
    ASSERT_EQ(events->files.size(), 1u);
    EXPECT_EQ(events->files[0], manager->cachePathForURLString(url));
    // Gives a stray request or a second answer time to show up before both are ruled out.
    driver.waitUntilIdle();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(events->answers(), 1u);
}

// The digest covers the whole URL with its query, while the extension comes from the path:
// "clip.mp4?size=large" is stored as the digest followed by ".mp4". Two queries on one path are
// therefore two cached videos.
TEST_F(VideoCacheTest, ADownloadIsCachedUnderTheSHA224OfItsURLWithItsExtension) {
    pf::FakeHttpServer server;
    const std::string body(3000, 'v');
    // Registered without a query, this route answers both the "?size=large" and the "?common"
    // request below.
    server.route("/v/clip.mp4", pf::FakeHttpServer::Response::text(200, body));
    const std::string url = server.url("/v/clip.mp4?size=large");
    auto events = std::make_shared<VideoEvents>();
    manager->loadVideoWithURLString(url, events, 1);
    ASSERT_TRUE(runUntil([&] { return events->answers() == 1; }));
    ASSERT_EQ(events->files.size(), 1u);
    const std::string name = sha224sum(url) + ".mp4";
    EXPECT_EQ(events->files[0], manager->cacheDirectory() + "/" + name);
    // The comparison is with the full listing, so a leftover or a second copy in the cache
    // directory would fail it too.
    EXPECT_EQ(cached(), std::vector<std::string>{name});
    EXPECT_EQ(pf::FileUtil::readFile(events->files[0]).value_or(""), body);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_FALSE(events->progress.empty());
    EXPECT_FLOAT_EQ(events->progress.back(), 1.0f);

    // Now a cache hit: no second request.
    auto again = std::make_shared<VideoEvents>();
    manager->loadVideoWithURLString(url, again, 1);
    EXPECT_EQ(again->files.size(), 1u);
    EXPECT_EQ(server.requestCount(), 1u);

    // Option bit 1 runs the connection in the common modes: the download is the same.
    auto common = std::make_shared<VideoEvents>();
    // Options 3 sets bits 0 and 1. The different query makes this a new URL, so the load really
    // goes to the server instead of hitting the file cached above.
    manager->loadVideoWithURLString(server.url("/v/clip.mp4?common"), common, 3);
    ASSERT_TRUE(runUntil([&] { return common->answers() == 1; }));
    ASSERT_EQ(common->files.size(), 1u);
    EXPECT_EQ(pf::FileUtil::readFile(common->files[0]).value_or(""), body);
}

// A delegate stands for one load at a time. Its second load takes the delegate away from the
// first, but the first download goes on and its file is kept for later.
TEST_F(VideoCacheTest, ADelegatesSecondVideoDetachesTheFirstWhichStillFillsTheCache) {
    pf::FakeHttpServer server;
    HeldReplies held(server, "movie at ");
    auto events = std::make_shared<VideoEvents>();
    manager->loadVideoWithURLString(server.url("/first.mp4"), events, 1);
    // The first request has to be at the server before the second load starts, so that a running
    // download is detached and not one still waiting.
    ASSERT_TRUE(runUntil([&] { return held.arrived().size() == 1; }));
    manager->loadVideoWithURLString(server.url("/second.mp4"), events, 1);
    ASSERT_TRUE(runUntil([&] { return held.arrived().size() == 2; }));
    held.release("/first.mp4");
    ASSERT_TRUE(runUntil([&] { return cached().size() == 1; }));
    // The first file is in the cache by now. Idling lets an answer wrongly sent to the detached
    // delegate arrive before the count of 0 is checked.
    driver.waitUntilIdle();
    EXPECT_EQ(events->answers(), 0u);
    held.release("/second.mp4");
    ASSERT_TRUE(runUntil([&] { return events->answers() == 1; }));
    ASSERT_EQ(events->files.size(), 1u);
    EXPECT_EQ(events->files[0], manager->cachePathForURLString(server.url("/second.mp4")));
    EXPECT_EQ(pf::FileUtil::readFile(manager->cachePathForURLString(server.url("/first.mp4"))).value_or(""),
              held.bodyFor("/first.mp4"));
    // Again waits for stragglers: the delegate must end with one answer in total, although two
    // videos were stored.
    driver.waitUntilIdle();
    EXPECT_EQ(events->answers(), 1u);
}

// The replies are held, so the number of requests that arrived equals the number of downloads
// running, and the limit of two can be read from it.
TEST_F(VideoCacheTest, TwoDownloadsAtATimeTheThirdAfterOneEnds) {
    pf::FakeHttpServer server;
    HeldReplies held(server, "movie at ");
    std::vector<std::shared_ptr<VideoEvents>> delegates;
    for (const char* path : {"/a.mp4", "/b.mp4", "/c.mp4"}) {
        // One delegate for each load, since a second load for the same delegate would detach its
        // first.
        delegates.push_back(std::make_shared<VideoEvents>());
        manager->loadVideoWithURLString(server.url(path), delegates.back(), 1);
    }
    ASSERT_TRUE(runUntil([&] { return held.arrived().size() == 2; }));
    // Two arrivals alone prove little, as the third could be just behind; after idling the count
    // must still be 2.
    driver.waitUntilIdle();
    EXPECT_EQ(held.arrived().size(), 2u);
    // Ending one download frees its place, and the third arrival has to be "/c.mp4", the load that
    // was queued.
    held.release("/a.mp4");
    ASSERT_TRUE(runUntil([&] { return held.arrived().size() == 3; }));
    EXPECT_EQ(held.arrived()[2], "/c.mp4");
    held.releaseAll();
    ASSERT_TRUE(runUntil([&] {
        return std::all_of(delegates.begin(), delegates.end(), [](auto& d) { return d->files.size() == 1; });
    }));
    EXPECT_EQ(cached().size(), 3u);
}

// The second load joins the download already asked for. Both delegates are then answered with the
// same path from a single request.
TEST_F(VideoCacheTest, DelegatesOfOneURLShareOneDownload) {
    pf::FakeHttpServer server;
    HeldReplies held(server, "movie at ");
    auto one = std::make_shared<VideoEvents>(), two = std::make_shared<VideoEvents>();
    manager->loadVideoWithURLString(server.url("/same.mp4"), one, 1);
    manager->loadVideoWithURLString(server.url("/same.mp4"), two, 1);
    // The reply is held until here, so both loads were made before the download could end;
    // otherwise the second might simply have been a cache hit.
    ASSERT_TRUE(runUntil([&] { return held.arrived().size() == 1; }));
    held.releaseAll();
    ASSERT_TRUE(runUntil([&] { return one->files.size() == 1 && two->files.size() == 1; }));
    driver.waitUntilIdle();
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(one->files, two->files);
}

// A delegate (a view, mostly) that its caller let go while its load was under way goes with the load's last holder:
// always on the main thread, whether the load was downloaded or refused as failed before, or cancelled on the read
// thread while downloading or while queued behind two downloads.
TEST_F(VideoCacheTest, ALoadLetsItsDelegateGoOnTheMainThread) {
    // The point at which the load is cancelled, if it is. It also decides below which downloads
    // have to be started, awaited and released.
    enum class Cancel { No, WhileDownloading, WhileQueued };
    struct Case {
        const char* name;
        const char* path;
        Cancel cancel;
    };
    const Case cases[] = {
        {"downloaded", "/new.mp4", Cancel::No},
        {"refused as failed before", "/gone.mp4", Cancel::No},
        {"cancelled while downloading", "/running.mp4", Cancel::WhileDownloading},
        {"cancelled while queued", "/queued.mp4", Cancel::WhileQueued},
    };
    pf::FakeHttpServer server;
    HeldReplies held(server, "movie at ");
    // Released ahead of its request, so the "downloaded" case runs through without a further
    // release.
    held.release("/new.mp4");
    server.route("/gone.mp4", pf::FakeHttpServer::Response::text(404, "gone"));
    auto earlier = std::make_shared<VideoEvents>();
    // Options 0 lets this failure mark the URL. The later load of "/gone.mp4", again with options
    // 0, is then refused instead of asking the server.
    manager->loadVideoWithURLString(server.url("/gone.mp4"), earlier, 0);
    ASSERT_TRUE(runUntil([&] { return earlier->answers() == 1; }));

    // Notes in its destructor which thread dropped the last reference to it.
    struct Noting : VideoEvents {
        // Shared with the test, because the value is read after the delegate itself is gone.
        std::shared_ptr<std::atomic<int>> ended; // 1 on the main thread, 2 elsewhere
        ~Noting() override { ended->store(pf::Thread::isMainThread() ? 1 : 2); }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arrivals add up over the cases, so each case waits for a count relative to this one.
        const std::size_t before = held.arrived().size();
        std::vector<std::shared_ptr<VideoEvents>> busy;
        std::vector<std::string> downloads; // held until the delegate has ended
        // Two downloads fill both places, which keeps the case's own load in the queue. Its path
        // is left out of downloads, since it never gets as far as the server and never fills the
        // cache.
        if (c.cancel == Cancel::WhileQueued) {
            for (const char* path : {"/busy1.mp4", "/busy2.mp4"}) {
                busy.push_back(std::make_shared<VideoEvents>());
                manager->loadVideoWithURLString(server.url(path), busy.back(), 1);
                downloads.push_back(path);
            }
        } else if (c.cancel == Cancel::WhileDownloading) {
            downloads.push_back(c.path);
        }
        auto ended = std::make_shared<std::atomic<int>>(0);
        auto view = std::make_shared<Noting>();
        view->ended = ended;
        // Taken before the reference is given up. It serves as the identity passed to
        // cancelForDelegate, and the test does not read through it.
        const MCWebVideoManagerDelegate* key = view.get();
        manager->loadVideoWithURLString(server.url(c.path), view, c.path == std::string("/gone.mp4") ? 0 : 1);
        // From here on the load is what keeps the delegate alive, so its end shows where the load
        // let go.
        view.reset();
        if (c.cancel != Cancel::No) {
            // Makes sure the cancel hits the intended stage. In the queued case both blocking
            // downloads are at the server, so before + 2 requests have arrived.
            ASSERT_TRUE(runUntil([&] { return held.arrived().size() == before + downloads.size(); }));
            onReadThread([&] { manager->cancelForDelegate(key); });
        }
        ASSERT_TRUE(runUntil([&] { return ended->load() != 0; }));
        EXPECT_EQ(ended->load(), 1);
        // Released only after the delegate has ended, so its end came from the cancel and not from
        // a finished download. Cancelling drops the delegate, not the download: "/running.mp4"
        // must still reach the cache.
        for (const auto& path : downloads)
            held.release(path);
        ASSERT_TRUE(runUntil([&] {
            return std::all_of(downloads.begin(), downloads.end(), [&](const std::string& path) {
                return pf::FileUtil::isRegularFile(manager->cachePathForURLString(server.url(path)));
            });
        }));
        driver.waitUntilIdle();
    }
}

// The first 512 KiB are gathered in memory; from then on every chunk is written as it arrives.
TEST_F(VideoCacheTest, ABodyOf600KiBWritesNothingBeforeHalfAMebibyteThenEveryChunk) {
    WriteLog log;
    manager->setFileWriter(log.writer());
    SteppedServer server;
    // 614400 bytes, that is 524288 for the part gathered in memory and 90112 beyond it, so both
    // ways of handling the body are passed.
    constexpr std::size_t kTotal = 600 * 1024;
    std::string body(kTotal, '\0');
    // A pattern with a period of 23 does not line up with powers of two: the byte at 524288 is
    // 'd', not 'a'. A block written twice or at the wrong offset therefore shows in the final
    // comparison.
    for (std::size_t i = 0; i < kTotal; ++i)
        body[i] = static_cast<char>('a' + i % 23);
    auto events = std::make_shared<VideoEvents>();
    manager->loadVideoWithURLString(server.url("/big.mp4"), events, 1);
    // Turns the last reported fraction back into bytes and waits for an exact count. A float keeps
    // 24 significant bits, enough to tell 524287 from 524288 out of 614400, and the added 0.5
    // rounds instead of truncating.
    auto receivedIs = [&](std::size_t bytes) {
        return runUntil([&] {
            return !events->progress.empty() &&
                   static_cast<std::size_t>(events->progress.back() * float(kTotal) + 0.5f) == bytes;
        });
    };
    auto sum = [](const std::vector<std::size_t>& sizes) {
        std::size_t total = 0;
        for (auto s : sizes)
            total += s;
        return total;
    };
    server.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kTotal) + "\r\n\r\n" + body.substr(0, 300000));
    ASSERT_TRUE(receivedIs(300000));
    // Stops one byte short of 512 KiB, the last point at which nothing may have been written.
    server.send(body.substr(300000, 524287 - 300000));
    ASSERT_TRUE(receivedIs(524287));
    EXPECT_TRUE(log.snapshot().empty());
    // This single byte completes the 524288, and the whole gathered part has to be written at
    // once.
    server.send(body.substr(524287, 1));
    ASSERT_TRUE(receivedIs(524288));
    EXPECT_EQ(sum(log.snapshot()), 524288u);
    // 40000 more bytes make 564288. They must be on disk already, while the download is still
    // running, and not held back for a second block.
    server.send(body.substr(524288, 40000));
    ASSERT_TRUE(receivedIs(564288));
    EXPECT_EQ(sum(log.snapshot()), 564288u);
    server.send(body.substr(564288));
    server.end();
    ASSERT_TRUE(runUntil([&] { return events->answers() == 1; }));
    ASSERT_EQ(events->files.size(), 1u);
    EXPECT_EQ(sum(log.snapshot()), kTotal);
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print two bodies of 600 KiB.
    EXPECT_TRUE(pf::FileUtil::readFile(events->files[0]) == body);
}

// Replies that must never become a cached video: each is a failure, leaves no file in the cache and no temporary.
TEST_F(VideoCacheTest, BadRepliesAndFailedWritesCacheNothing) {
    // 716800 bytes, more than the 512 KiB kept in memory, so the cases using it as a good reply
    // have started a file on disk before they fail.
    const std::string longBody(700 * 1024, 'x');
    struct Case {
        const char* name;
        pf::FakeHttpServer::Response response;
        std::size_t failWritesAfter = SIZE_MAX;
        bool withError = true;
    };
    std::vector<Case> cases;
    cases.push_back({"404", pf::FakeHttpServer::Response::text(404, "<html>not found</html>")});
    cases.push_back({"500", pf::FakeHttpServer::Response::text(500, "<html>oops</html>")});
    // Promises 1000 bytes, sends 400 and closes in an orderly way. The end of the connection alone
    // must not pass for the end of the video.
    pf::FakeHttpServer::Response shortBody;
    shortBody.action = pf::FakeHttpServer::Action::Raw;
    shortBody.raw = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + std::string(400, 's');
    cases.push_back({"short body", shortBody});
    pf::FakeHttpServer::Response reset;
    reset.action = pf::FakeHttpServer::Action::RawThenReset;
    reset.raw = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + longBody;
    cases.push_back({"reset mid-body", reset});
    // The limit of 614400 lies past the first 524288 bytes and before the end at 716800, so the
    // first block is written and a later write fails.
    cases.push_back({"write failing part-way", pf::FakeHttpServer::Response::text(200, longBody), 600 * 1024});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLog log;
        log.failAfter = c.failWritesAfter;
        // Each case gets its own manager with its own writer. The old one is released on the read
        // thread, as in TearDown.
        onReadThread([this] { manager.reset(); });
        manager = MCWebVideoManager::create(readThread);
        manager->setFileWriter(log.writer());
        pf::FakeHttpServer server;
        server.route("/video.mp4", c.response);
        auto events = std::make_shared<VideoEvents>();
        manager->loadVideoWithURLString(server.url("/video.mp4"), events, 1);
        ASSERT_TRUE(runUntil([&] { return events->answers() == 1; }));
        ASSERT_EQ(events->failures.size(), 1u);
        // A real failure carries an error in each case here; a null one would mean the load was
        // refused without being tried.
        EXPECT_EQ(events->failures[0] != nullptr, c.withError);
        driver.waitUntilIdle();
        EXPECT_TRUE(cached().empty());
        EXPECT_TRUE(temporaries().empty());
    }
}

// Options 0 both respects the mark and sets it: the first load fails with an error, the second
// gets a null error and no request goes out. The request count is what tells a refusal from a
// second 404.
TEST_F(VideoCacheTest, AFailedURLIsRefusedWithoutAnErrorUnlessRetried) {
    pf::FakeHttpServer server;
    server.route("/gone.mp4", pf::FakeHttpServer::Response::text(404, "gone"));
    const std::string url = server.url("/gone.mp4");
    auto events = std::make_shared<VideoEvents>();
    manager->loadVideoWithURLString(url, events, 0);
    ASSERT_TRUE(runUntil([&] { return events->answers() == 1; }));
    ASSERT_NE(events->failures[0], nullptr);

    // Marked failed: refused without a request and without an error.
    manager->loadVideoWithURLString(url, events, 0);
    ASSERT_TRUE(runUntil([&] { return events->answers() == 2; }));
    EXPECT_EQ(events->failures[1], nullptr);
    EXPECT_EQ(server.requestCount(), 1u);

    // Option bit 0 asks again, and its failure does not mark the URL (it is marked already).
    manager->loadVideoWithURLString(url, events, 1);
    ASSERT_TRUE(runUntil([&] { return events->answers() == 3; }));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(VideoCacheTest, AFailureUnderOptionBitZeroDoesNotMarkTheURL) {
    pf::FakeHttpServer server;
    server.route("/flaky.mp4", pf::FakeHttpServer::Response::text(500, "busy"));
    const std::string url = server.url("/flaky.mp4");
    auto events = std::make_shared<VideoEvents>();
    // With bit 0 set, this failure must leave no mark. The proof is the next load, which uses
    // options 0 and would be refused if there were one.
    manager->loadVideoWithURLString(url, events, 1);
    ASSERT_TRUE(runUntil([&] { return events->answers() == 1; }));
    server.route("/flaky.mp4", pf::FakeHttpServer::Response::text(200, "movie"));
    manager->loadVideoWithURLString(url, events, 0);
    ASSERT_TRUE(runUntil([&] { return events->answers() == 2; }));
    ASSERT_EQ(events->files.size(), 1u);
    EXPECT_EQ(server.requestCount(), 2u);
}

// Unlike a cache hit, this failure is not delivered inside the call: the count is still 0 right
// after it and becomes 1 once the loop is pumped.
TEST_F(VideoCacheTest, AnUnusableURLFailsWithoutAnErrorOnALaterPass) {
    auto events = std::make_shared<VideoEvents>();
    manager->loadVideoWithURLString("not a url at all", events, 1);
    EXPECT_EQ(events->answers(), 0u);
    ASSERT_TRUE(runUntil([&] { return events->answers() == 1; }));
    ASSERT_EQ(events->failures.size(), 1u);
    EXPECT_EQ(events->failures[0], nullptr);
}

// Last path components "", "." and ".." name nothing: each URL gets a file of its own inside the cache directory and
// nothing is written anywhere else in the home.
TEST_F(VideoCacheTest, URLsWithoutAPlainLastComponentStayInsideTheCache) {
    pf::FakeHttpServer server;
    // Each path is answered with its own request target, so no route has to be registered for
    // these odd paths.
    server.setDefaultHandler(
        [](const pf::FakeHttpServer::Request& request) { return pf::FakeHttpServer::Response::text(200, request.target); });
    const auto before = filesUnder(home.path());
    std::vector<std::string> urls = {server.url("/videos/"), server.url("/videos/."), server.url("/videos/.."),
                                     server.url("/..")};
    std::set<std::string> names;
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        auto events = std::make_shared<VideoEvents>();
        manager->loadVideoWithURLString(url, events, 1);
        ASSERT_TRUE(runUntil([&] { return events->answers() == 1; }));
        ASSERT_EQ(events->files.size(), 1u);
        EXPECT_EQ(pf::FileUtil::directoryOf(events->files[0]), manager->cacheDirectory());
        // With no plain last component there is no extension either, and the file is named by the
        // bare digest of the URL as it was given.
        EXPECT_EQ(pf::FileUtil::directoryOf(events->files[0]) + "/" + sha224sum(url), events->files[0]);
        names.insert(events->files[0]);
    }
    // A set of four paths from four URLs: had two URLs shared a file, the set would be smaller.
    EXPECT_EQ(names.size(), urls.size());
    std::vector<std::string> after = filesUnder(home.path());
    std::vector<std::string> added;
    // Needs both listings sorted, which filesUnder has to provide. The result is what the four
    // loads added under the home, wherever it lies.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), urls.size());
    // rfind with position 0 can match at the start only, so this is a test for the prefix.
    for (const auto& file : added)
        EXPECT_EQ(file.rfind("Library/Caches/WebVideoCache/", 0), 0u) << file;
}

// A download under way when its cache goes away takes its temporary file with it.
TEST_F(VideoCacheTest, ReleasingTheCacheMidDownloadRemovesItsTemporaryFile) {
    SteppedServer server;
    auto events = std::make_shared<VideoEvents>();
    manager->loadVideoWithURLString(server.url("/long.mp4"), events, 1);
    // 600000 bytes are beyond the 524288 kept in memory, so a temporary file exists, and the
    // 900000 promised keep the download unfinished.
    server.send("HTTP/1.1 200 OK\r\nContent-Length: 900000\r\n\r\n" + std::string(600000, 'v'));
    // Compares with 599999 instead of testing for 600000, because 600000 / 900000 is not exact as
    // a float.
    ASSERT_TRUE(runUntil([&] { return !events->progress.empty() && events->progress.back() * 900000.0f > 599999.0f; }));
    ASSERT_EQ(temporaries().size(), 1u);
    onReadThread([this] { manager.reset(); });
    EXPECT_TRUE(temporaries().empty());
    server.end();
    // cached() asks the manager for its directory, so a new one is needed before the cache can be
    // listed.
    manager = MCWebVideoManager::create(readThread);
    EXPECT_TRUE(cached().empty());
}

TEST_F(VideoCacheTest, ATemporaryFileLeftByACrashIsGoneOnceTheCacheIsMade) {
    // The fixture's manager goes first, so that the one created further down is the first for the
    // fresh home.
    onReadThread([this] { manager.reset(); });
    pf::TempHome fresh; // a home whose temporaries were never cleared in this process
    // Points the kit's path at the fresh home, which has replaced the fixture's as the place for
    // caches.
    gCachesPath = pf::Paths::cachesDirectory();
    const std::string left = MCCacheTemporaries::directory() + "/left-by-a-crash.part";
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(left, "half a movie"));
    manager = MCWebVideoManager::create(readThread);
    EXPECT_FALSE(pf::FileUtil::exists(left));
    // Only the first cache made clears: a later one leaves running downloads' files alone.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(left, "a running download"));
    auto second = MCWebVideoManager::create(readThread);
    EXPECT_TRUE(pf::FileUtil::exists(left));
    // Both managers are released while the fresh home still exists. TearDown then resets a pointer
    // that is already empty.
    onReadThread([&] { manager.reset(); second.reset(); });
}

TEST_F(VideoCacheTest, DiskUpkeepBySizeAgeAndClearing) {
    const std::string dir = manager->cacheDirectory();
    // The driver's clock counts from the reference date, while file times count from 1970; the
    // constant converts one to the other.
    const double now = driver.now() + pf::kTimeIntervalBetween1970AndReferenceDate;
    // 604800 seconds are seven days. The limit itself belongs to the files removed: "week" at
    // exactly 604800 goes, "younger" at 604799 stays.
    struct File {
        const char* name;
        std::size_t size;
        double age;
        bool stays;
    } files[] = {{"week", 10, 604800, false}, {"older", 20, 700000, false}, {"younger", 30, 604799, true},
                 {"new", 40, 0, true}};
    for (const auto& f : files) {
        const std::string path = dir + "/" + f.name;
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, std::string(f.size, 'f')));
        // Access and modification time are set alike. The cast drops the fraction, which makes a
        // file less than a second older than its age says.
        const timespec times[2] = {{static_cast<time_t>(now - f.age), 0}, {static_cast<time_t>(now - f.age), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    uint64_t size = 0;
    onReadThread([&] { size = manager->cacheSize(); });
    // 10 + 20 + 30 + 40 bytes; the distinct sizes would show which file was left out of the sum.
    EXPECT_EQ(size, 100u);
    onReadThread([&] { manager->cleanDisk(); });
    for (const auto& f : files)
        EXPECT_EQ(pf::FileUtil::exists(dir + "/" + f.name), f.stays) << f.name;
    onReadThread([&] {
        manager->clearDisk();
        size = manager->cacheSize();
    });
    EXPECT_EQ(size, 0u);
    // Clearing empties the cache but keeps its directory.
    EXPECT_TRUE(pf::FileUtil::isDirectory(dir));
}

} // namespace
