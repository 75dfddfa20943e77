#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/URLConnection.h"

class MCWebImageDownloaderDelegate;
namespace pf {
class UIImage;
}

// One image download: the body gathered in memory and made an image once it is complete (a PNG or GIF decoded, a
// JPEG's header read and its pixels left to their first use), off the thread on a shared queue of decoders (so the
// downloads of one thread decode side by side). A reply whose status is not 2xx makes no picture. Used on one
// thread, whose run loop runs the connection; the delegate hears on that thread.
class MCWebImageDownloader : public pf::URLConnectionDelegate,
                             public std::enable_shared_from_this<MCWebImageDownloader> {
public:
    // Seconds without progress before a download fails.
    static constexpr double kTimeoutInterval = 30;

    static std::shared_ptr<MCWebImageDownloader> initWithDelegate(std::weak_ptr<MCWebImageDownloaderDelegate> delegate);

    // Starts the download (nothing while one runs). Option bit 1 runs it in the run loop's common modes.
    void startWithURLString(const std::string& URLString, int options);
    // Stops the download without a word to the delegate, and forgets the URL and the bytes.
    void cancel();

    std::shared_ptr<MCWebImageDownloaderDelegate> delegate() const { return mDelegate.lock(); }
    const std::string& URLString() const { return mURLString; }
    const std::string& cacheData() const { return mCacheData; }

    explicit MCWebImageDownloader(std::weak_ptr<MCWebImageDownloaderDelegate> delegate);

private:
    void connectionDidReceiveResponse(pf::URLConnection&, const std::shared_ptr<pf::HTTPURLResponse>&) override;
    void connectionDidReceiveData(pf::URLConnection&, const std::string&) override;
    void connectionDidFinishLoading(pf::URLConnection&) override;
    void connectionDidFailWithError(pf::URLConnection&, const std::shared_ptr<pf::Error>&) override;
    void fail(const std::shared_ptr<pf::Error>& error);
    void decoded(const std::shared_ptr<std::string>& data, const std::shared_ptr<const pf::UIImage>& image);

    std::string mURLString;
    std::weak_ptr<MCWebImageDownloaderDelegate> mDelegate;
    std::shared_ptr<pf::URLConnection> mConnection;
    std::string mCacheData;
    uint32_t mReceivedSize = 0;
    uint32_t mTotalSize = 0;
    int mStatusCode = 0;
    long long mExpectedLength = pf::HTTPURLResponse::kUnknownLength;
    uint64_t mGeneration = 0; // tells a start's deferred failure from a later start's
};
