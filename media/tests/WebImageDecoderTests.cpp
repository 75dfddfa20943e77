#include "media/cache/MCWebImageDecoder.h"
#include "media/cache/MCWebImageLoader.h"
#include "media/cache/MCWebImagePrefetcher.h"
#include "media/cache/UIImage_ForceDecode.h"
#include "media/tests/WebImageCacheKit.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/String.h"

using namespace imagecachetest;
using pf::FakeHttpServer;

namespace {

// A picture with an alpha ramp, so that premultiplication and the rows' order show.
pf::UIImageRef rampPicture(int width, int height, double scale) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const std::uint8_t alpha = std::uint8_t(255 - 20 * y);
            p[0] = std::uint8_t(alpha * x / width); // blue, premultiplied
            p[1] = 0;
            p[2] = std::uint8_t(alpha / 2);
            p[3] = alpha;
        }
    return pf::UIImage::imageWithCGImage(pf::CGImage::adopt(width, height, std::move(pixels), true), scale);
}

TEST(ForceDecodeTest, ADecodedPictureKeepsThePixelSizeAndThePixels) {
    for (double scale : {1.0, 2.0}) {
        auto image = rampPicture(7, 5, scale);
        auto decoded = UIImage_ForceDecode::decodedImageWithImage(image);
        ASSERT_TRUE(decoded);
        EXPECT_NE(decoded, image);
        EXPECT_EQ(decoded->CGImage()->width(), 7);
        EXPECT_EQ(decoded->CGImage()->height(), 5);
        EXPECT_EQ(decoded->scale(), 1.0);
        EXPECT_EQ(decoded->imageOrientation(), pf::UIImageOrientationUp);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(decoded->CGImage()->pixel(x, y), image->CGImage()->pixel(x, y)) << x << "," << y;
    }
    EXPECT_FALSE(UIImage_ForceDecode::decodedImageWithImage(nullptr));
}

struct DecodedLog : MCWebImageDecoderDelegate {
    struct Heard {
        pf::UIImageRef image;
        std::shared_ptr<pf::Object> userInfo;
        std::shared_ptr<pf::Thread> thread;
    };
    std::mutex mutex;
    std::vector<Heard> heard;
    void imageDecoderDidFinishDecodingImage(MCWebImageDecoder&, const pf::UIImageRef& image,
                                            const std::shared_ptr<pf::Object>& userInfo) override {
        std::lock_guard<std::mutex> guard(mutex);
        heard.push_back({image, userInfo, pf::Thread::current()});
    }
    std::size_t count() {
        std::lock_guard<std::mutex> guard(mutex);
        return heard.size();
    }
};

// Results come back on the thread that made the decoder, on a later pass of its run loop, with the user info.
TEST(ImageDecoderTest, DeliversOnTheMakingThreadWithTheUserInfo) {
    pf::RunLoopDriver driver;
    auto decoder = MCWebImageDecoder::create();
    auto log = std::make_shared<DecodedLog>();
    auto info = pf::str("cell 3");
    auto image = rampPicture(4, 3, 2);
    decoder->decodeImage(image, log, info);
    decoder->decodeImage(nullptr, log, info); // no picture: nobody is told
    EXPECT_EQ(log->count(), 0u);
    ASSERT_TRUE(driver.runMainUntil([&] { return log->count() == 1; }, 0));
    driver.waitUntilIdle();
    driver.drainMain();
    ASSERT_EQ(log->count(), 1u);
    EXPECT_EQ(log->heard[0].userInfo, info);
    EXPECT_EQ(log->heard[0].thread, pf::Thread::main());
    ASSERT_TRUE(log->heard[0].image);
    EXPECT_NE(log->heard[0].image, image);
    EXPECT_EQ(log->heard[0].image->CGImage()->width(), 4);

    // A decoder made on a worker thread delivers there.
    auto worker = pf::Thread::createRunLoopThread();
    worker->start();
    std::shared_ptr<MCWebImageDecoder> workerDecoder;
    worker->runLoop()->performAndWait([&] { workerDecoder = MCWebImageDecoder::create(); });
    workerDecoder->decodeImage(image, log, nullptr);
    ASSERT_TRUE(driver.runMainUntil([&] { return log->count() == 2; }, 0));
    EXPECT_EQ(log->heard[1].thread, worker);
    EXPECT_FALSE(log->heard[1].userInfo);
    worker->cancel();
    worker->join();
    EXPECT_EQ(MCWebImageDecoder::sharedImageDecoder(), MCWebImageDecoder::sharedImageDecoder());
}

// A picture read from JPEG bytes (as the caches answer it) is decompressed at its first use: the decoder does it on
// its queue, so the thread it answers gets the picture with its pixels made.
TEST(ImageDecoderTest, DecompressesAJpegOffTheAnsweredThread) {
    pf::RunLoopDriver driver;
    auto decoder = MCWebImageDecoder::create();
    auto log = std::make_shared<DecodedLog>();
    auto image = pf::UIImage::imageWithData(pf::UIImageJPEGRepresentation(rampPicture(16, 8, 1), 0.9f));
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->CGImage()->hasPixels());
    decoder->decodeImage(image, log, nullptr);
    ASSERT_TRUE(driver.runMainUntil([&] { return log->count() == 1; }, 0));
    ASSERT_TRUE(log->heard[0].image);
    EXPECT_TRUE(log->heard[0].image->CGImage()->hasPixels());
    EXPECT_TRUE(image->CGImage()->hasPixels()) << "decompressed on the queue, drawn there";
    EXPECT_EQ(log->heard[0].image->CGImage()->pixel(15, 7), image->CGImage()->pixel(15, 7));
}

// The prefetcher against the image cache on loopback, the cache as the shared loader.
class PrefetcherTest : public ImageCacheTest {
protected:
    void SetUp() override {
        ImageCacheTest::SetUp();
        MCWebImageLoader::setShared(makeManager());
        prefetcher = std::make_shared<MCWebImagePrefetcher>();
        for (int i = 1; i <= 5; ++i)
            pictures.servePicture(path(i), 10 + i);
    }
    void TearDown() override {
        MCWebImageLoader::setShared(nullptr);
        ImageCacheTest::TearDown();
    }
    static std::string path(int i) { return "/" + std::to_string(i) + ".png"; }
    std::vector<std::string> urls(int count) {
        std::vector<std::string> list;
        for (int i = 1; i <= count; ++i)
            list.push_back(pictures.url(path(i)));
        return list;
    }

    std::shared_ptr<MCWebImagePrefetcher> prefetcher;
};

TEST_F(PrefetcherTest, NothingStartsForAnEmptyListOrNoConcurrentDownloads) {
    prefetcher->prefetchURLs({});
    prefetcher->setMaxConcurrentDownloads(0);
    prefetcher->prefetchURLs(urls(3));
    settle();
    EXPECT_EQ(pictures.arrived(), 0u);
    EXPECT_EQ(prefetcher->requestedCount(), 0u);
    EXPECT_EQ(prefetcher->prefetchURLs().size(), 3u);
    EXPECT_EQ(MCWebImagePrefetcher::sharedImagePrefetcher()->maxConcurrentDownloads(), 3u);
}

// Three loads start together and replace one another: only the third answers; the prefetcher then goes on one URL
// at a time. Every URL still reaches the server and the cache.
TEST_F(PrefetcherTest, LoadsStartedTogetherReplaceOneAnother) {
    pictures.serve(path(4), reply(404, "missing"));
    prefetcher->prefetchURLs(urls(5));
    EXPECT_EQ(prefetcher->requestedCount(), 3u);
    ASSERT_TRUE(runUntil([&] { return prefetcher->requestedCount() == 5 && prefetcher->finishedCount() == 3; }));
    // The two replaced loads are not waited for by the prefetcher: their requests and files may still be on their
    // way when the third answers.
    ASSERT_TRUE(pictures.waitForArrivals(5));
    ASSERT_TRUE(runUntil([&] { return cachedFiles().size() == 4; }));
    settle();
    EXPECT_EQ(prefetcher->finishedCount(), 3u);
    EXPECT_EQ(prefetcher->skippedCount(), 1u);
    EXPECT_EQ(pictures.arrived(), 5u);
    EXPECT_EQ(cachedFiles().size(), 4u);
    EXPECT_EQ(prefetcher->startedTime(), driver.now());
}

TEST_F(PrefetcherTest, CancellingForgetsTheListAndStartsNothingMore) {
    for (int i = 1; i <= 5; ++i)
        pictures.hold(path(i));
    prefetcher->prefetchURLs(urls(5));
    ASSERT_TRUE(pictures.waitForArrivals(3));
    prefetcher->cancelPrefetching();
    EXPECT_TRUE(prefetcher->prefetchURLs().empty());
    EXPECT_EQ(prefetcher->requestedCount(), 0u);
    pictures.releaseAll();
    ASSERT_TRUE(runUntil([&] { return cachedFiles().size() == 3; }));
    settle();
    EXPECT_EQ(pictures.arrived(), 3u);
    EXPECT_EQ(prefetcher->finishedCount(), 0u);
}

} // namespace
