#include "app/globals/ZRGlobals.h"
#include "core/model/KMCampaign.h"
#include "core/services/ZRCoreServices.h"
#include "media/cache/MCWebCacheManager.h"
#include "media/cache/UIButton+WebCache.h"
#include "media/cache/UIImageView+WebCache.h"
#include "media/cache/ZRWebImageCacheAdapter.h"
#include "platform/base/Clock.h"
#include "platform/base/Thread.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/testing/ServerGate.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIWindow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

using pf::CGRectMake;

// A flat picture w x h pixels of one grey, as PNG bytes and as a picture.
pf::UIImageRef flat(int w, int h, std::uint8_t grey) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, grey);
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0xFF;
    return pf::UIImage::imageWithCGImage(pf::CGImage::adopt(w, h, std::move(pixels), false));
}

std::string bytesOf(const std::shared_ptr<pf::Data>& data) {
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

std::string pngOf(int w, int h, std::uint8_t grey) {
    return bytesOf(pf::UIImagePNGRepresentation(flat(w, h, grey)));
}

using Gate = pf::ServerGate;

struct Recorder : MCWebCacheManagerDelegate {
    std::vector<uint64_t> sizes;
    int cleared = 0;
    bool onMain = true;
    void webCacheManagerDidRetrieveCacheSize(MCWebCacheManager&, uint64_t size) override {
        onMain = onMain && pf::Thread::isMainThread();
        sizes.push_back(size);
    }
    void webCacheManagerDidClearDisk(MCWebCacheManager&) override {
        onMain = onMain && pf::Thread::isMainThread();
        ++cleared;
    }
};

struct ImageAnswers : MCWebImageManagerDelegate {
    std::vector<pf::UIImageRef> images;
    int failures = 0;
    void webImageManagerDidFinishWithImage(MCWebImageManager&, const pf::UIImageRef& image) override {
        images.push_back(image);
    }
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>&) override {
        ++failures;
    }
};

std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(directory.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

// The app's start-up globals in a home of the test's own, a facade of its own on the client core's threads, and a
// picture server on loopback: "/a.png" (40 x 30) and "/b.png" (20 x 10) at once, "/held.png" once the gate opens.
class WebCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::unsetProxyEnvironment();
        ZRCoreServices::reset();
        pf::DeviceProfile profile;
        profile.machine = "iPhone6,1";
        profile.multitaskingSupported = true;
        pf::DeviceProfile::setCurrent(profile);
        ZRSetUpGlobals();
        server.route("/a.png", pf::FakeHttpServer::Response::text(200, pngOf(40, 30, 200)));
        server.route("/b.png", pf::FakeHttpServer::Response::text(200, pngOf(20, 10, 90)));
        server.route("GET", "/held.png", [this](const pf::FakeHttpServer::Request&) {
            ++heldArrivals;
            gate.wait();
            return pf::FakeHttpServer::Response::text(200, pngOf(16, 16, 30));
        });
        cache = MCWebCacheManager::create();
        MCWebCacheManager::setSharedManager(cache);
    }
    void TearDown() override {
        gate.open();
        settle();
        MCWebCacheManager::setSharedManager(nullptr);
        cache.reset();
        settle();
        pf::DeviceProfile::resetCurrent();
        ZRCoreServices::reset();
    }
    // Lets the read and write threads finish and the answers arrive on the main thread.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            driver.waitUntilIdle();
            driver.drainMain();
        }
    }
    bool runUntil(const std::function<bool()>& condition) { return driver.runMainUntil(condition, 0); }
    uint64_t querySize() {
        auto recorder = std::make_shared<Recorder>();
        cache->queryCacheSizeWithDelegate(recorder);
        EXPECT_TRUE(runUntil([&] { return !recorder->sizes.empty(); }));
        EXPECT_TRUE(recorder->onMain);
        return recorder->sizes.empty() ? ~0ull : recorder->sizes[0];
    }
    // Loads the URL and waits for the answer.
    std::shared_ptr<ImageAnswers> load(const std::string& path) {
        auto answers = std::make_shared<ImageAnswers>();
        cache->loadImageWithURLString(server.url(path), answers);
        EXPECT_TRUE(runUntil([&] { return answers->images.size() + answers->failures > 0; }));
        settle();
        return answers;
    }

    pf::RunLoopDriver driver;
    pf::TempHome home;
    // Declared before the server, which may still be running a held handler as it stops.
    Gate gate;
    std::atomic<int> heldArrivals{0}; // the server records a request once it is answered
    pf::FakeHttpServer server;
    std::shared_ptr<MCWebCacheManager> cache;
};

// The size is 0 with both caches empty, grows with a stored picture, and is 0 again after clearing, which its
// delegate hears of on the main thread; a query without a delegate tells nobody and changes nothing.
TEST_F(WebCacheTest, SizeIsZeroWhenEmptyAndAfterClearing) {
    EXPECT_EQ(querySize(), 0u);
    cache->queryCacheSizeWithDelegate({});
    settle();
    ASSERT_EQ(load("/a.png")->images.size(), 1u);
    const std::string file = cache->imageManager()->cachePathForKey(server.url("/a.png"));
    EXPECT_EQ(querySize(), pngOf(40, 30, 200).size());
    EXPECT_EQ(pf::FileUtil::readFile(file).value_or(""), pngOf(40, 30, 200));

    auto recorder = std::make_shared<Recorder>();
    cache->clearDiskWithDelegate(recorder);
    ASSERT_TRUE(runUntil([&] { return recorder->cleared == 1; }));
    EXPECT_TRUE(recorder->onMain);
    EXPECT_EQ(querySize(), 0u);
    EXPECT_FALSE(pf::FileUtil::exists(file));
    EXPECT_TRUE(pf::FileUtil::isDirectory(cache->imageManager()->cacheDirectory()));
    EXPECT_TRUE(pf::FileUtil::isDirectory(cache->videoManager()->cacheDirectory()));
    cache->clearDiskWithDelegate({});
    settle();
    EXPECT_EQ(recorder->cleared, 1);
}

// The store's forms: no picture stores nothing; data is written as it is; without data the picture is written as
// JPEG at quality 1.0. The memory is left alone.
TEST_F(WebCacheTest, StoreImageForms) {
    auto picture = flat(12, 8, 140);
    struct Case {
        const char* key;
        pf::UIImageRef image;
        std::optional<std::string> data;
        std::optional<std::string> file;
    };
    const std::string png = pngOf(5, 5, 10);
    const std::string jpeg = bytesOf(pf::UIImageJPEGRepresentation(picture, 1.0));
    ASSERT_FALSE(jpeg.empty());
    for (const Case& c : {Case{"nil-image", nullptr, std::string("bytes"), std::nullopt},
                          Case{"with-data", picture, png, png}, Case{"without-data", picture, std::nullopt, jpeg}}) {
        SCOPED_TRACE(c.key);
        cache->storeImage(c.image, c.data, c.key, true);
        cache->backgroundThread()->perform([] {}, true);
        const std::string file = cache->imageManager()->cachePathForKey(c.key);
        EXPECT_EQ(pf::FileUtil::readFile(file), c.file);
    }
    cache->storeImage(picture, "", true); // no key
    cache->storeImage(picture, "short-form");
    cache->backgroundThread()->perform([] {}, true);
    EXPECT_EQ(pf::FileUtil::readFile(cache->imageManager()->cachePathForKey("short-form")), jpeg);
    // Stored, not remembered: a load of the key reads the disk.
    auto answers = std::make_shared<ImageAnswers>();
    EXPECT_FALSE(cache->loadImageWithURLString("short-form", answers));
}

// A memory warning, or the move to the background, empties the memory: the next load of the URL reads the disk file
// (no new request reaches the server), then memory serves again.
TEST_F(WebCacheTest, MemoryWarningAndBackgroundEmptyTheMemory) {
    ASSERT_EQ(load("/a.png")->images.size(), 1u);
    for (const char* notification :
         {pf::UIApplicationDidReceiveMemoryWarningNotification, pf::UIApplicationDidEnterBackgroundNotification}) {
        SCOPED_TRACE(notification);
        auto hit = std::make_shared<ImageAnswers>();
        EXPECT_TRUE(cache->loadImageWithURLString(server.url("/a.png"), hit));
        EXPECT_EQ(hit->images.size(), 1u);
        pf::NotificationCenter::defaultCenter().postNotification(notification);
        settle();
        const size_t requests = server.requestCount();
        auto miss = std::make_shared<ImageAnswers>();
        EXPECT_FALSE(cache->loadImageWithURLString(server.url("/a.png"), miss));
        ASSERT_TRUE(runUntil([&] { return miss->images.size() == 1; }));
        EXPECT_EQ(miss->images[0]->size().width, 40);
        EXPECT_EQ(server.requestCount(), requests);
        settle();
    }
}

// At termination both caches delete their files a week old or older; younger files stay.
TEST_F(WebCacheTest, TerminationCleansBothCaches) {
    const double now = pf::Clock::currentTime();
    auto age = [&](const std::string& path, double seconds) {
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, "x"));
        // File times count from 1970, the clock from the reference date.
        const double unix = now - seconds + pf::kTimeIntervalBetween1970AndReferenceDate;
        const struct timespec times[2] = {{time_t(unix), 0}, {time_t(unix), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const std::string images = cache->imageManager()->cacheDirectory(), videos = cache->videoManager()->cacheDirectory();
    age(images + "/old", 604800);
    age(images + "/young", 604799);
    age(videos + "/old.mp4", 700000);
    age(videos + "/young.mp4", 10);
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIApplicationWillTerminateNotification);
    settle();
    EXPECT_EQ(filesIn(images), std::vector<std::string>{"young"});
    EXPECT_EQ(filesIn(videos), std::vector<std::string>{"young.mp4"});
}

// An image view taken off its window before its picture arrives never shows it, and is let go; the download still
// completes and fills the cache (memory and disk).
TEST_F(WebCacheTest, AnImageViewOffItsWindowNeverShowsItsPicture) {
    auto window = pf::UIView::create<pf::UIWindow>(CGRectMake(0, 0, 320, 480));
    auto placeholder = flat(4, 4, 0);
    auto view = pf::UIView::create<pf::UIImageView>(CGRectMake(10, 10, 50, 50));
    window->addSubview(view);
    UIImageView_WebCache::setImageWithURLString(*view, server.url("/held.png"), placeholder);
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_TRUE(UIImageView_WebCache::isLoading(*view));
    ASSERT_TRUE(runUntil([&] { return heldArrivals == 1; }));
    std::weak_ptr<pf::UIImageView> weak = view;
    view->removeFromSuperview();
    EXPECT_FALSE(UIImageView_WebCache::isLoading(*view));
    gate.open();
    ASSERT_TRUE(runUntil([&] {
        return pf::FileUtil::exists(cache->imageManager()->cachePathForKey(server.url("/held.png")));
    }));
    settle();
    EXPECT_EQ(view->image(), placeholder);
    view.reset();
    EXPECT_TRUE(weak.expired()); // nothing keeps it once its load is dropped
    auto hit = std::make_shared<ImageAnswers>();
    EXPECT_TRUE(cache->loadImageWithURLString(server.url("/held.png"), hit));
    EXPECT_EQ(server.requestCount(), 1u);
}

// A facade whose last holder is a closure on the read thread (the app let it go meanwhile) ends there with the loads
// still waiting for their downloads: their delegates, views mostly, still end on the main thread.
TEST_F(WebCacheTest, AFacadeEndingOnTheReadThreadLetsItsLoadsDelegatesGoOnTheMainThread) {
    struct NotingImage : ImageAnswers {
        std::shared_ptr<std::atomic<int>> ended; // 1 on the main thread, 2 elsewhere
        ~NotingImage() override { ended->store(pf::Thread::isMainThread() ? 1 : 2); }
    };
    struct NotingVideo : MCWebVideoManagerDelegate {
        std::shared_ptr<std::atomic<int>> ended;
        ~NotingVideo() override { ended->store(pf::Thread::isMainThread() ? 1 : 2); }
    };
    server.route("GET", "/held.mp4", [this](const pf::FakeHttpServer::Request&) {
        ++heldArrivals;
        gate.wait();
        return pf::FakeHttpServer::Response::text(200, "movie");
    });
    auto imageEnded = std::make_shared<std::atomic<int>>(0), videoEnded = std::make_shared<std::atomic<int>>(0);
    {
        auto image = std::make_shared<NotingImage>();
        image->ended = imageEnded;
        auto video = std::make_shared<NotingVideo>();
        video->ended = videoEnded;
        cache->loadImageWithURLString(server.url("/held.png"), image);
        cache->loadVideoWithURLString(server.url("/held.mp4"), video);
        ASSERT_TRUE(runUntil([&] { return heldArrivals == 2; }));
    }
    auto busy = std::make_shared<Gate>(); // holds the read thread while the facade is let go
    cache->webThread()->perform([busy] { busy->wait(); });
    cache->cleanDisk(); // queued behind it, holding the facade
    MCWebCacheManager::setSharedManager(nullptr);
    cache.reset();
    busy->open();
    ASSERT_TRUE(runUntil([&] { return imageEnded->load() != 0 && videoEnded->load() != 0; }));
    EXPECT_EQ(imageEnded->load(), 1);
    EXPECT_EQ(videoEnded->load(), 1);
}

// Image views and buttons show the placeholder, then the picture; a view that asks again shows only its latest
// picture, also when the latest comes from memory first; a failure keeps the placeholder.
TEST_F(WebCacheTest, ViewsShowTheirLatestPicture) {
    auto window = pf::UIView::create<pf::UIWindow>(CGRectMake(0, 0, 320, 480));
    auto placeholder = flat(4, 4, 0);
    auto view = pf::UIView::create<pf::UIImageView>(CGRectMake(0, 0, 50, 50));
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    window->addSubview(view);
    window->addSubview(button);
    ASSERT_EQ(load("/b.png")->images.size(), 1u); // b in memory
    // The view asks for the held picture, then for b (a memory hit): b stays when the held one arrives.
    UIImageView_WebCache::setImageWithURLString(*view, server.url("/held.png"), placeholder);
    UIImageView_WebCache::setImageWithURLString(*view, server.url("/b.png"), placeholder);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size().width, 20);
    // The button asks for the held picture, then for a: only a shows.
    UIButton_WebCache::setImageWithURLString(*button, server.url("/held.png"), placeholder);
    EXPECT_EQ(button->imageForState(pf::UIControlStateNormal), placeholder);
    UIButton_WebCache::setImageWithURLString(*button, server.url("/a.png"));
    EXPECT_EQ(button->imageForState(pf::UIControlStateNormal), nullptr);
    ASSERT_TRUE(runUntil([&] { return button->imageForState(pf::UIControlStateNormal) != nullptr; }));
    gate.open();
    settle();
    EXPECT_EQ(view->image()->size().width, 20);
    EXPECT_EQ(button->imageForState(pf::UIControlStateNormal)->size().width, 40);
    // A URL nobody serves: the placeholder stays.
    UIImageView_WebCache::setImageWithURLString(*view, server.url("/missing.png"), placeholder);
    ASSERT_TRUE(runUntil([&] { return !UIImageView_WebCache::isLoading(*view); }));
    EXPECT_EQ(view->image(), placeholder);
    UIButton_WebCache::setImageWithURLString(*button, server.url("/missing.png"), placeholder);
    ASSERT_TRUE(runUntil([&] { return !UIButton_WebCache::isLoading(*button); }));
    EXPECT_EQ(button->imageForState(pf::UIControlStateNormal), placeholder);
}

// The client core's campaign gets its picture through the adapter; the adapter keeps no campaign alive.
TEST_F(WebCacheTest, ACampaignsPictureComesThroughTheAdapter) {
    ZRWebImageCacheAdapter::registerService();
    auto campaign = KMCampaign::initWithDictionary(pf::dict({{"themeId", pf::num(3)},
                                                             {"url", pf::str(server.url("/a.png"))},
                                                             {"description", pf::str("Spring")}}));
    ASSERT_TRUE(campaign);
    campaign->snapshot(); // asks the cache; the default picture meanwhile
    ASSERT_TRUE(runUntil([&] { return campaign->snapshot().size.width == 40; }));
    const ZRPicture picture = campaign->snapshot();
    auto image = std::dynamic_pointer_cast<const pf::UIImage>(picture.image);
    ASSERT_TRUE(image);
    EXPECT_EQ(picture.size.width, 40);
    EXPECT_EQ(picture.size.height, 30);
    EXPECT_GT(campaign->snapshotHeight(), 0);
    // A campaign gone before its picture arrives is not kept and hears nothing.
    auto other = KMCampaign::initWithDictionary(
        pf::dict({{"themeId", pf::num(4)}, {"url", pf::str(server.url("/held.png"))}}));
    other->snapshot();
    ASSERT_TRUE(runUntil([&] { return heldArrivals == 1; }));
    std::weak_ptr<KMCampaign> weak = other;
    other.reset();
    EXPECT_TRUE(weak.expired());
    gate.open();
    settle();
}

} // namespace
