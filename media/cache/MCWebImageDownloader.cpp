#include "media/cache/MCWebImageDownloader.h"

#include "media/cache/MCWebImageDownloaderDelegate.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Error.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIImage.h"

namespace {

constexpr std::size_t kInitialCapacity = 131072;
constexpr const char* kErrorDomain = "MCWebImageErrorDomain";

// Decodes downloaded pictures, one per processor this process may run on: more decoders than processors only
// take turns on them, each change of turn costing a switch and cold caches.
const std::shared_ptr<pf::OperationQueue>& decodeQueue() {
    static const auto queue = [] {
        auto made = pf::OperationQueue::create();
        made->setName("MCWebImageDownloader.decode");
        made->setMaxConcurrentOperationCount(pf::Thread::availableProcessorCount());
        return made;
    }();
    return queue;
}

} // namespace

std::shared_ptr<MCWebImageDownloader>
MCWebImageDownloader::initWithDelegate(std::weak_ptr<MCWebImageDownloaderDelegate> delegate) {
    return std::make_shared<MCWebImageDownloader>(std::move(delegate));
}

MCWebImageDownloader::MCWebImageDownloader(std::weak_ptr<MCWebImageDownloaderDelegate> delegate)
    : mDelegate(std::move(delegate)) {
    mCacheData.reserve(kInitialCapacity);
}

void MCWebImageDownloader::startWithURLString(const std::string& URLString, int options) {
    if (mConnection) return;
    mURLString = URLString;
    mCacheData.clear();
    mReceivedSize = mTotalSize = 0;
    mStatusCode = 0;
    mExpectedLength = pf::HTTPURLResponse::kUnknownLength;
    const uint64_t generation = ++mGeneration;
    auto url = pf::URL::create(URLString);
    if (url) {
        pf::URLRequest request(url, pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeoutInterval);
        mConnection = pf::URLConnection::create(request, shared_from_this(), false);
    }
    if (!mConnection) {
        // Told on the next pass, as a connection's own failure would be.
        std::weak_ptr<MCWebImageDownloader> weak = shared_from_this();
        pf::RunLoop::current()->perform([weak, generation] {
            auto self = weak.lock();
            if (self && self->mGeneration == generation && !self->mConnection && !self->mURLString.empty())
                self->fail(nullptr);
        });
        return;
    }
    if (options & 2) mConnection->scheduleInRunLoop(pf::RunLoop::current(), pf::kRunLoopCommonModes);
    mConnection->start();
}

void MCWebImageDownloader::cancel() {
    mCacheData.clear();
    ++mGeneration;
    if (auto connection = std::move(mConnection)) connection->cancel();
    mURLString.clear();
}

void MCWebImageDownloader::connectionDidReceiveResponse(pf::URLConnection&,
                                                        const std::shared_ptr<pf::HTTPURLResponse>& response) {
    mCacheData.clear();
    mReceivedSize = 0;
    mStatusCode = response ? response->statusCode() : 0;
    mExpectedLength = response ? response->expectedContentLength() : pf::HTTPURLResponse::kUnknownLength;
    // An unknown length gives no progress.
    mTotalSize = mExpectedLength > 0 ? uint32_t(mExpectedLength) : 0;
}

void MCWebImageDownloader::connectionDidReceiveData(pf::URLConnection&, const std::string& data) {
    mCacheData.append(data);
    mReceivedSize += uint32_t(data.size());
    if (mTotalSize != 0) {
        auto delegate = mDelegate.lock();
        if (delegate) delegate->imageDownloaderDidUpdateProgress(*this, float(mReceivedSize) / float(mTotalSize));
    }
}

void MCWebImageDownloader::connectionDidFinishLoading(pf::URLConnection&) {
    mConnection.reset();
    // An error page is no picture of the URL: the download ends without one, as for any body that is not a picture,
    // and the page is not kept. The server answered, so nothing holds the URL back from being asked again.
    if (mStatusCode < 200 || mStatusCode > 299) {
        mCacheData.clear();
        auto self = shared_from_this();
        if (auto delegate = mDelegate.lock()) delegate->imageDownloaderDidFinishWithImage(*this, nullptr);
        return;
    }
    // A body cut short is no whole picture: the transfer failed.
    if (mExpectedLength >= 0 && static_cast<unsigned long long>(mExpectedLength) > mCacheData.size()) {
        fail(pf::Error::createWithDescription(kErrorDomain, -1, "the body ended before its announced length"));
        return;
    }
    // The bytes travel with the decoding and come back with the picture; a cancel or a new start meanwhile drops
    // the result.
    auto data = std::make_shared<std::string>(std::move(mCacheData));
    mCacheData.clear();
    std::weak_ptr<MCWebImageDownloader> weak = shared_from_this();
    const uint64_t generation = mGeneration;
    auto runLoop = pf::RunLoop::current();
    decodeQueue()->addOperationWithBlock([weak, generation, runLoop, data] {
        std::shared_ptr<const pf::UIImage> image =
            pf::UIImage::imageWithData(reinterpret_cast<const uint8_t*>(data->data()), data->size());
        runLoop->perform([weak, generation, data, image] {
            auto self = weak.lock();
            if (self && self->mGeneration == generation && !self->mURLString.empty()) self->decoded(data, image);
        });
    });
}

void MCWebImageDownloader::decoded(const std::shared_ptr<std::string>& data,
                                   const std::shared_ptr<const pf::UIImage>& image) {
    mCacheData = std::move(*data);
    auto self = shared_from_this();
    if (auto delegate = mDelegate.lock()) delegate->imageDownloaderDidFinishWithImage(*this, image);
}

void MCWebImageDownloader::connectionDidFailWithError(pf::URLConnection&, const std::shared_ptr<pf::Error>& error) {
    mConnection.reset();
    fail(error);
}

void MCWebImageDownloader::fail(const std::shared_ptr<pf::Error>& error) {
    auto self = shared_from_this();
    if (auto delegate = mDelegate.lock()) delegate->imageDownloaderDidFailWithError(*this, error);
}
