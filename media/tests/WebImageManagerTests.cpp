#include "media/cache/MCCacheTemporaries.h"
#include "media/tests/WebImageCacheKit.h"
#include "platform/base/Clock.h"
#include "platform/crypto/Digest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>

using namespace imagecachetest;
using pf::FakeHttpServer;

namespace {

// What sha224sum prints for the text.
std::string sha224sum(const std::string& text) {
    std::string out;
    if (FILE* pipe = ::popen(("printf '%s' '" + text + "' | sha224sum").c_str(), "r")) {
        char buffer[256];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out.substr(0, out.find(' '));
}

using Events = std::vector<std::string>;

TEST_F(ImageCacheTest, ASecondURLFromTheSameDelegateDropsTheFirst) {
    makeManager();
    pictures.servePicture("/1.png", 11);
    pictures.servePicture("/2.png", 12);
    pictures.hold("/1.png");
    pictures.hold("/2.png");
    auto view = delegate();
    EXPECT_FALSE(manager->loadImageWithURLString(pictures.url("/1.png"), view, 0));
    EXPECT_FALSE(manager->loadImageWithURLString(pictures.url("/2.png"), view, 0));
    pictures.releaseAll();
    ASSERT_TRUE(runUntil([&] { return !view->events.empty(); }));
    settle();
    EXPECT_EQ(view->events, Events{"image 12"});
    EXPECT_FALSE(view->offMain);
}

TEST_F(ImageCacheTest, TheSameURLAndDelegateTwiceGiveOneAnswer) {
    makeManager();
    pictures.servePicture("/1.png", 11);
    pictures.hold("/1.png");
    auto view = delegate();
    EXPECT_FALSE(manager->loadImageWithURLString(pictures.url("/1.png"), view, 0));
    EXPECT_FALSE(manager->loadImageWithURLString(pictures.url("/1.png"), view, 0));
    ASSERT_TRUE(pictures.waitForArrivals(1));
    pictures.releaseAll();
    ASSERT_TRUE(runUntil([&] { return !view->events.empty(); }));
    settle();
    EXPECT_EQ(view->events, Events{"image 11"});
    EXPECT_EQ(pictures.arrived(), 1u);
}

TEST_F(ImageCacheTest, TwoDelegatesOnOneURLShareOneDownloadAndOneImage) {
    makeManager();
    pictures.servePicture("/1.png", 11);
    pictures.hold("/1.png");
    auto first = delegate(), second = delegate();
    manager->loadImageWithURLString(pictures.url("/1.png"), first, 0);
    manager->loadImageWithURLString(pictures.url("/1.png"), second, 0);
    ASSERT_TRUE(pictures.waitForArrivals(1));
    settle();
    pictures.releaseAll();
    ASSERT_TRUE(runUntil([&] { return !first->events.empty() && !second->events.empty(); }));
    settle();
    EXPECT_EQ(first->events, Events{"image 11"});
    EXPECT_EQ(second->events, Events{"image 11"});
    EXPECT_EQ(first->image, second->image);
    EXPECT_EQ(pictures.arrived(), 1u);
    // The length was announced: progress went up to the whole.
    ASSERT_FALSE(first->progress.empty());
    EXPECT_FLOAT_EQ(first->progress.back(), 1.0f);
    EXPECT_EQ(first->progress, second->progress);
}

TEST_F(ImageCacheTest, ProgressGoesOnlyToDelegatesThatAnswerIt) {
    makeManager();
    pictures.servePicture("/1.png", 11);
    pictures.hold("/1.png");
    auto listening = delegate(), silent = delegate();
    silent->answersProgress = false;
    manager->loadImageWithURLString(pictures.url("/1.png"), listening, 0);
    manager->loadImageWithURLString(pictures.url("/1.png"), silent, 0);
    ASSERT_TRUE(pictures.waitForArrivals(1));
    settle();
    pictures.releaseAll();
    ASSERT_TRUE(runUntil([&] { return !listening->events.empty() && !silent->events.empty(); }));
    settle();
    EXPECT_EQ(silent->events, Events{"image 11"});
    ASSERT_FALSE(listening->progress.empty());
    EXPECT_FLOAT_EQ(listening->progress.back(), 1.0f);
    EXPECT_TRUE(silent->progress.empty());
}

TEST_F(ImageCacheTest, OfSixURLsFiveDownloadAndTheSixthStartsWhenOneEnds) {
    makeManager();
    std::vector<std::shared_ptr<RecordingDelegate>> views;
    for (int i = 1; i <= 6; ++i) {
        const std::string path = "/" + std::to_string(i) + ".png";
        pictures.servePicture(path, 10 + i);
        pictures.hold(path);
        views.push_back(delegate());
        manager->loadImageWithURLString(pictures.url(path), views.back(), 0);
    }
    ASSERT_TRUE(pictures.waitForArrivals(5));
    settle();
    // Every load has reached the read thread (the process is idle): five downloads run, the sixth waits unstarted.
    EXPECT_EQ(manager->waitingLoads(), 6u);
    EXPECT_EQ(manager->runningDownloads(), 5u);
    EXPECT_EQ(pictures.arrived(), 5u);
    EXPECT_EQ(pictures.requestsFor("/6.png"), 0u);

    pictures.release("/3.png");
    ASSERT_TRUE(runUntil([&] { return !views[2]->events.empty(); }));
    ASSERT_TRUE(pictures.waitForArrivals(6));
    EXPECT_EQ(pictures.requestsFor("/6.png"), 1u);
    pictures.releaseAll();
    ASSERT_TRUE(runUntil(
        [&] { return std::all_of(views.begin(), views.end(), [](const auto& v) { return !v->events.empty(); }); }));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(views[i]->events, Events{"image " + std::to_string(11 + i)});
    EXPECT_EQ(pictures.arrived(), 6u);
    EXPECT_EQ(pictures.server.requestCount(), 6u);
}

// A failed URL is refused at once afterwards without bit 0; with bit 0 it is tried again, and a failure then does not
// mark it.
TEST_F(ImageCacheTest, AFailedURLIsRefusedUnlessRetried) {
    makeManager();
    pictures.serve("/bad.png", actionReply(FakeHttpServer::Action::Reset));
    pictures.serve("/flaky.png", actionReply(FakeHttpServer::Action::Reset));
    auto load = [&](const std::string& path, int options) {
        auto view = delegate();
        manager->loadImageWithURLString(pictures.url(path), view, options);
        EXPECT_TRUE(runUntil([&] { return !view->events.empty(); }));
        settle();
        return view;
    };
    auto first = load("/bad.png", 0);
    ASSERT_EQ(first->events.size(), 1u);
    EXPECT_NE(first->events[0], "error -"); // the connection's error
    EXPECT_EQ(load("/bad.png", 0)->events, Events{"error -"});
    EXPECT_EQ(pictures.requestsFor("/bad.png"), 1u);
    EXPECT_NE(load("/bad.png", kMCWebImageRetryFailed)->events, Events{"error -"});
    EXPECT_EQ(pictures.requestsFor("/bad.png"), 2u);

    // Failing under bit 0 leaves the URL unmarked: the next plain load asks the server again, and succeeds.
    EXPECT_NE(load("/flaky.png", kMCWebImageRetryFailed)->events, Events{"error -"});
    pictures.servePicture("/flaky.png", 13);
    EXPECT_EQ(load("/flaky.png", 0)->events, Events{"image 13"});
    EXPECT_EQ(pictures.requestsFor("/flaky.png"), 2u);
}

TEST_F(ImageCacheTest, AMemoryHitIsAnsweredInsideTheCall) {
    makeManager();
    pictures.servePicture("/1.png", 11);
    auto first = delegate();
    EXPECT_FALSE(manager->loadImageWithURLString(pictures.url("/1.png"), first, 0));
    ASSERT_TRUE(runUntil([&] { return !first->events.empty(); }));

    auto second = delegate();
    EXPECT_TRUE(manager->loadImageWithURLString(pictures.url("/1.png"), second, 0));
    EXPECT_EQ(second->events, Events{"image 11"});
    EXPECT_EQ(second->image, first->image);
    settle();
    EXPECT_EQ(pictures.arrived(), 1u);
    EXPECT_FALSE(manager->loadImageWithURLString("", second, 0));
    EXPECT_FALSE(manager->loadImageWithURLString(pictures.url("/1.png"), nullptr, 0));
}

TEST_F(ImageCacheTest, TheDiskFileBearsTheSHA224NameAndServesAfterTheMemoryIsCleared) {
    makeManager();
    const std::string bytes = pngOfWidth(11);
    pictures.serve("/pictures/1.png", reply(200, bytes));
    auto first = delegate();
    manager->loadImageWithURLString(pictures.url("/pictures/1.png"), first, 0);
    ASSERT_TRUE(runUntil([&] { return !first->events.empty(); }));
    settle();

    const std::string name = sha224sum(pictures.url("/pictures/1.png"));
    ASSERT_EQ(name.size(), 56u);
    EXPECT_EQ(cachedFiles(), std::vector<std::string>{name});
    EXPECT_EQ(manager->cachePathForKey(pictures.url("/pictures/1.png")), home.caches() + "/WebImageCache/" + name);
    EXPECT_EQ(pf::FileUtil::readFile(home.caches() + "/WebImageCache/" + name), bytes); // the bytes as downloaded

    manager->clearMemoryCache();
    pictures.serve("/pictures/1.png", FakeHttpServer::Response::text(500, "gone"));
    auto second = delegate();
    EXPECT_FALSE(manager->loadImageWithURLString(pictures.url("/pictures/1.png"), second, 0));
    ASSERT_TRUE(runUntil([&] { return !second->events.empty(); }));
    EXPECT_EQ(second->events, Events{"image 11"});
    EXPECT_EQ(pictures.arrived(), 1u);
    // Back in memory.
    auto third = delegate();
    EXPECT_TRUE(manager->loadImageWithURLString(pictures.url("/pictures/1.png"), third, 0));
}

// A cancelled delegate hears nothing; the download goes on and fills the cache.
TEST_F(ImageCacheTest, ACancelledLoadStillFillsTheCache) {
    makeManager();
    pictures.servePicture("/1.png", 11);
    pictures.hold("/1.png");
    auto view = delegate();
    manager->loadImageWithURLString(pictures.url("/1.png"), view, 0);
    ASSERT_TRUE(pictures.waitForArrivals(1));
    manager->cancelForDelegate(view);
    pictures.releaseAll();
    ASSERT_TRUE(runUntil([&] { return cachedFiles().size() == 1; }));
    settle();
    EXPECT_TRUE(view->events.empty());
    EXPECT_TRUE(manager->loadImageWithURLString(pictures.url("/1.png"), delegate(), 0));
}

// The counts say what is still out: a load waits until answered or dropped; a download runs until it has handed its
// answers to the main thread, also when nobody waits for it any more.
TEST_F(ImageCacheTest, TheCountsTellWhichLoadsWaitAndWhichDownloadsRun) {
    makeManager();
    pictures.servePicture("/1.png", 11);
    pictures.serve("/bad.png", actionReply(FakeHttpServer::Action::Reset));
    pictures.hold("/1.png");
    pictures.hold("/bad.png");
    EXPECT_EQ(manager->waitingLoads(), 0u);
    EXPECT_EQ(manager->runningDownloads(), 0u);
    auto kept = delegate(), dropped = delegate(), failing = delegate();
    manager->loadImageWithURLString(pictures.url("/1.png"), kept, 0);
    manager->loadImageWithURLString(pictures.url("/1.png"), dropped, 0);
    manager->loadImageWithURLString(pictures.url("/bad.png"), failing, 0);
    EXPECT_EQ(manager->waitingLoads(), 3u);
    ASSERT_TRUE(pictures.waitForArrivals(2));
    settle();
    EXPECT_EQ(manager->runningDownloads(), 2u);
    manager->cancelForDelegate(dropped);
    EXPECT_EQ(manager->waitingLoads(), 2u);

    pictures.release("/bad.png");
    ASSERT_TRUE(runUntil([&] { return !failing->events.empty(); }));
    EXPECT_EQ(manager->waitingLoads(), 1u);
    settle();
    EXPECT_EQ(manager->runningDownloads(), 1u);

    // Nobody waits for the picture but its view: the download goes on until the answer is on its way.
    manager->cancelForDelegate(kept);
    EXPECT_EQ(manager->waitingLoads(), 0u);
    settle();
    EXPECT_EQ(manager->runningDownloads(), 1u);
    pictures.releaseAll();
    ASSERT_TRUE(runUntil([&] { return manager->runningDownloads() == 0; }));
    settle();
    EXPECT_EQ(manager->waitingLoads(), 0u);
    EXPECT_TRUE(kept->events.empty());
    EXPECT_TRUE(manager->loadImageWithURLString(pictures.url("/1.png"), delegate(), 0));
}

// A delegate (a view, mostly) that its caller let go while its load was under way goes with the load's last
// holder: always on the main thread, whether the load was answered from the network or the disk, refused at once,
// or cancelled while queued behind five downloads.
TEST_F(ImageCacheTest, ALoadLetsItsDelegateGoOnTheMainThread) {
    struct Case {
        const char* name;
        const char* path;
        bool cancel; // while queued behind five held downloads
    };
    const Case cases[] = {
        {"downloaded", "/new.png", false},
        {"from the disk", "/stored.png", false},
        {"refused as failed before", "/bad.png", false},
        {"cancelled while queued", "/queued.png", true},
    };
    makeManager();
    pictures.servePicture("/new.png", 11);
    pictures.servePicture("/stored.png", 12);
    pictures.servePicture("/queued.png", 13);
    pictures.serve("/bad.png", actionReply(FakeHttpServer::Action::Reset));
    for (const char* path : {"/stored.png", "/bad.png"}) {
        auto earlier = delegate();
        manager->loadImageWithURLString(pictures.url(path), earlier, 0);
        ASSERT_TRUE(runUntil([&] { return !earlier->events.empty(); }));
    }
    settle();
    manager->clearMemoryCache();

    struct Noting : RecordingDelegate {
        std::shared_ptr<std::atomic<int>> ended; // 1 on the main thread, 2 elsewhere
        ~Noting() override { ended->store(pf::Thread::isMainThread() ? 1 : 2); }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<RecordingDelegate>> holders;
        if (c.cancel) {
            const std::size_t before = pictures.arrived();
            for (int i = 0; i < 5; ++i) {
                const std::string path = "/held" + std::to_string(i) + ".png";
                pictures.servePicture(path, 20 + i);
                pictures.hold(path);
                holders.push_back(delegate());
                manager->loadImageWithURLString(pictures.url(path), holders.back(), 0);
            }
            ASSERT_TRUE(pictures.waitForArrivals(before + 5));
        }
        auto ended = std::make_shared<std::atomic<int>>(0);
        {
            auto view = std::make_shared<Noting>();
            view->ended = ended;
            manager->loadImageWithURLString(pictures.url(c.path), view, 0);
            if (c.cancel) {
                settle();
                manager->cancelForDelegate(view);
            }
        }
        ASSERT_TRUE(runUntil([&] { return ended->load() != 0; }));
        EXPECT_EQ(ended->load(), 1);
        pictures.releaseAll();
        settle();
    }
}

// Replies that are no picture of the URL: each a failure, nothing cached, the next load asks again.
TEST_F(ImageCacheTest, BadRepliesFailAndCacheNothing) {
    const std::string picture = pngOfWidth(11);
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(picture.size()) + "\r\n\r\n";
    struct Case {
        const char* name;
        FakeHttpServer::Response reply;
        bool withError;
    } cases[] = {
        {"404", reply(404, picture), false},
        {"500", FakeHttpServer::Response::text(500, "server error"), false},
        {"short body", actionReply(FakeHttpServer::Action::Raw, head + picture.substr(0, picture.size() / 2)), true},
        {"reset mid-body",
         actionReply(FakeHttpServer::Action::RawThenReset, head + picture.substr(0, picture.size() / 2)), true},
        {"not an image", FakeHttpServer::Response::text(200, "<html>hello</html>"), false},
    };
    makeManager();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/bad" + std::to_string(++n) + ".png";
        pictures.serve(path, c.reply);
        auto view = delegate();
        // Failures with an error are tried under bit 0 so that they stay unmarked; a reply that is no picture (an
        // error page too) is never marked, bit 0 or not.
        manager->loadImageWithURLString(pictures.url(path), view, c.withError ? kMCWebImageRetryFailed : 0);
        ASSERT_TRUE(runUntil([&] { return !view->events.empty(); }));
        settle();
        ASSERT_EQ(view->events.size(), 1u);
        EXPECT_EQ(view->events[0] != "error -", c.withError) << view->events[0];
        EXPECT_TRUE(cachedFiles().empty());
        // Nothing in memory either: the same URL is asked of the server again.
        pictures.servePicture(path, 11);
        auto again = delegate();
        EXPECT_FALSE(manager->loadImageWithURLString(pictures.url(path), again, 0));
        ASSERT_TRUE(runUntil([&] { return !again->events.empty(); }));
        EXPECT_EQ(again->events, Events{"image 11"});
        EXPECT_EQ(pictures.requestsFor(path), 2u);
        settle();
        manager->clearMemoryCache();
        onReadThread([&] { manager->clearDisk(); });
    }
}

// An error page says nothing lasting about the picture: it fails without an error, nothing is kept, and the next
// load asks the server again, whether a plain load or a prefetch (options 2). A transport failure marks the URL:
// later loads are refused without a request until one carries bit 0.
TEST_F(ImageCacheTest, AnErrorPageNeverBlocksThePicture) {
    auto pageOf = [](int status) {
        auto page = reply(status, "<html><body><h1>Sorry</h1></body></html>");
        page.headers.set("Content-Type", "text/html; charset=utf-8");
        return page;
    };
    struct Case {
        const char* name;
        FakeHttpServer::Response first;
        int options;
        bool marks; // the URL is refused afterwards without bit 0
    } cases[] = {
        {"404 page", pageOf(404), 0, false},
        {"500 page", pageOf(500), 0, false},
        {"500 page to a prefetch", pageOf(500), kMCWebImageCommonRunLoopModes, false},
        {"reset", actionReply(FakeHttpServer::Action::Reset), 0, true},
    };
    makeManager();
    int n = 0;
    auto load = [&](const std::string& path, int options) {
        auto view = delegate();
        EXPECT_FALSE(manager->loadImageWithURLString(pictures.url(path), view, options));
        EXPECT_TRUE(runUntil([&] { return !view->events.empty(); }));
        settle();
        return view->events;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/p" + std::to_string(++n) + ".png";
        pictures.serve(path, c.first);
        const Events first = load(path, c.options);
        ASSERT_EQ(first.size(), 1u);
        // A page fails without an error; a reset with the connection's.
        EXPECT_EQ(first[0] != "error -", c.marks) << first[0];
        EXPECT_TRUE(cachedFiles().empty());

        pictures.servePicture(path, 11);
        if (c.marks) {
            EXPECT_EQ(load(path, c.options), Events{"error -"});
            EXPECT_EQ(pictures.requestsFor(path), 1u);
            EXPECT_EQ(load(path, c.options | kMCWebImageRetryFailed), Events{"image 11"});
        } else {
            EXPECT_EQ(load(path, c.options), Events{"image 11"});
        }
        EXPECT_EQ(pictures.requestsFor(path), 2u);
        EXPECT_EQ(cachedFiles().size(), 1u);
        manager->clearMemoryCache();
        onReadThread([&] { manager->clearDisk(); });
    }
}

TEST_F(ImageCacheTest, AMalformedURLFailsWithoutErrorOnTheNextPass) {
    makeManager();
    auto view = delegate();
    EXPECT_FALSE(manager->loadImageWithURLString("http://[bad", view, 0));
    ASSERT_TRUE(runUntil([&] { return !view->events.empty(); }));
    EXPECT_EQ(view->events, Events{"error -"});
}

// A corrupt file on disk is a miss: the picture is downloaded again and replaces it.
TEST_F(ImageCacheTest, ACorruptDiskFileIsAMiss) {
    makeManager();
    const std::string bytes = pngOfWidth(11);
    pictures.serve("/1.png", reply(200, bytes));
    const std::string path = manager->cachePathForKey(pictures.url("/1.png"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, bytes.substr(0, 40)));
    auto view = delegate();
    manager->loadImageWithURLString(pictures.url("/1.png"), view, 0);
    ASSERT_TRUE(runUntil([&] { return !view->events.empty(); }));
    settle();
    EXPECT_EQ(view->events, Events{"image 11"});
    EXPECT_EQ(pictures.arrived(), 1u);
    EXPECT_EQ(pf::FileUtil::readFile(path), bytes);
}

TEST_F(ImageCacheTest, CleaningRemovesFilesSevenDaysOldAndKeepsYoungerOnes) {
    makeManager();
    const double now = pf::Clock::currentTime();
    const std::map<std::string, double> ages = {{"old", 604800}, {"older", 604800 * 2}, {"young", 604799}, {"new", 0}};
    for (const auto& [name, age] : ages) {
        const std::string path = home.caches() + "/WebImageCache/" + name;
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, "12345"));
        const double unix = now - age + pf::kTimeIntervalBetween1970AndReferenceDate;
        const struct timespec times[2] = {{time_t(unix), 0}, {time_t(unix), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    uint64_t size = 0;
    onReadThread([&] { size = manager->cacheSize(); });
    EXPECT_EQ(size, 20u);
    onReadThread([&] { manager->cleanDisk(); });
    auto files = cachedFiles();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"new", "young"}));
    onReadThread([&] { size = manager->cacheSize(); });
    EXPECT_EQ(size, 10u);
    onReadThread([&] { manager->clearDisk(); });
    onReadThread([&] { size = manager->cacheSize(); });
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(pf::FileUtil::isDirectory(home.caches() + "/WebImageCache"));
}

// The store writes the bytes unchanged, or the picture as JPEG; nothing without a key or without either.
TEST_F(ImageCacheTest, TheStoreWritesTheBytesOrAJPEG) {
    makeManager();
    const std::string bytes = pngOfWidth(11);
    manager->storeKeyWithDataToDisk({"k-data", bytes, flatPicture(5, 5), true});
    manager->storeKeyWithDataToDisk({"k-image", std::nullopt, flatPicture(7, 4), false});
    manager->storeKeyWithDataToDisk({"k-none", std::nullopt, nullptr, true});
    manager->storeKeyWithDataToDisk({"", bytes, nullptr, true});
    EXPECT_EQ(pf::FileUtil::readFile(manager->cachePathForKey("k-data")), bytes);
    auto jpeg = pf::FileUtil::readFile(manager->cachePathForKey("k-image"));
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(jpeg->substr(0, 2), "\xFF\xD8");
    auto image = pf::UIImage::imageWithContentsOfFile(manager->cachePathForKey("k-image"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 7);
    EXPECT_EQ(cachedFiles().size(), 2u);
}

// Making a cache removes the old cache folder and what an earlier run left among the temporaries.
TEST_F(ImageCacheTest, MakingTheCacheClearsLeftovers) {
    ASSERT_TRUE(pf::FileUtil::createDirectories(home.caches() + "/ImageCache"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(home.caches() + "/ImageCache/x", "old"));
    const std::string stray = MCCacheTemporaries::directory() + "/download-left-by-a-crash";
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(stray, "part"));
    // A store cut short by a crash, beside a picture stored whole.
    const std::string cut =
        home.caches() + "/WebImageCache/." + pf::sha224Hex("http://example.test/a.png") + ".tmp-0123456789ab";
    const std::string whole = home.caches() + "/WebImageCache/" + pf::sha224Hex("http://example.test/b.png");
    ASSERT_TRUE(pf::FileUtil::createDirectories(home.caches() + "/WebImageCache"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(cut, "pa"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(whole, "picture"));
    makeManager();
    EXPECT_FALSE(pf::FileUtil::exists(home.caches() + "/ImageCache"));
    EXPECT_TRUE(pf::FileUtil::isDirectory(home.caches() + "/WebImageCache"));
    EXPECT_FALSE(pf::FileUtil::exists(stray));
    backgroundThread->perform([] {}, true);
    EXPECT_FALSE(pf::FileUtil::exists(cut));
    EXPECT_EQ(pf::FileUtil::readFile(whole), "picture");

    // Only once: a temporary made afterwards survives a second cache.
    const std::string fresh = MCCacheTemporaries::newFile();
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(fresh.rfind(MCCacheTemporaries::directory() + "/", 0), 0u);
    EXPECT_NE(MCCacheTemporaries::newFile(), fresh);
    MCWebImageManager::create(webThread, backgroundThread);
    EXPECT_TRUE(pf::FileUtil::exists(fresh));
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace

namespace {

// Whatever the URL's last component, the file is named by the digest inside the cache folder.
TEST_F(ImageCacheTest, URLsEndingInEmptyOrDotComponentsWriteOnlyInsideTheCache) {
    makeManager();
    const std::vector<std::string> paths = {"/pictures/", "/pictures/.", "/pictures/.."};
    for (const auto& path : paths)
        pictures.servePicture(path, 11);
    for (const auto& path : paths) {
        auto view = delegate();
        manager->loadImageWithURLString(pictures.url(path), view, 0);
        ASSERT_TRUE(runUntil([&] { return !view->events.empty(); }));
    }
    settle();
    auto files = cachedFiles();
    EXPECT_EQ(files.size(), std::set<std::string>(files.begin(), files.end()).size());
    for (const auto& name : files)
        EXPECT_EQ(name.size(), 56u) << name;
    std::vector<std::string> inCaches;
    if (auto* dir = ::opendir(home.caches().c_str())) {
        while (auto* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') inCaches.push_back(entry->d_name);
        ::closedir(dir);
    }
    EXPECT_EQ(inCaches, std::vector<std::string>{"WebImageCache"});
}

} // namespace

namespace {

// A server that never answers fails the download after 30 s without progress, by the fake clock.
TEST_F(ImageCacheTest, AStalledDownloadTimesOutAfterThirtySeconds) {
    makeManager();
    pictures.serve("/stalled.png", actionReply(FakeHttpServer::Action::Stall));
    auto view = delegate();
    manager->loadImageWithURLString(pictures.url("/stalled.png"), view, 0);
    ASSERT_TRUE(pictures.waitForArrivals(1));
    settle();
    driver.advance(29.5);
    EXPECT_TRUE(view->events.empty());
    driver.advance(1);
    ASSERT_TRUE(runUntil([&] { return !view->events.empty(); }));
    EXPECT_EQ(view->events, Events{"error -1001"});
    EXPECT_TRUE(cachedFiles().empty());
}

} // namespace
