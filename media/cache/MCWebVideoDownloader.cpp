#include "media/cache/MCWebVideoDownloader.h"

#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/crypto/Digest.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLErrors.h"
#include "platform/net/URLRequest.h"

#include <cctype>

namespace {

// The extension of a URL's last path component when it is a plain one: letters and digits, at most 8.
std::string plainExtension(const std::string& URLString) {
    auto url = pf::URL::create(URLString);
    if (!url) return {};
    const std::string& path = url->path();
    const std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const auto dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    const std::string extension = last.substr(dot + 1);
    if (extension.empty() || extension.size() > 8) return {};
    for (unsigned char c : extension)
        if (!std::isalnum(c)) return {};
    return "." + extension;
}

} // namespace

// Hands the connection's calls to the downloader while it lives, and only those of its current connection.
class MCWebVideoDownloader::ConnectionDelegate : public pf::URLConnectionDelegate {
public:
    ConnectionDelegate(std::weak_ptr<MCWebVideoDownloader> owner, uint64_t generation)
        : mOwner(std::move(owner)), mGeneration(generation) {}

    void connectionDidReceiveResponse(pf::URLConnection&, const std::shared_ptr<pf::HTTPURLResponse>& r) override {
        if (auto d = current()) d->didReceiveResponse(r->statusCode(), r->expectedContentLength());
    }
    void connectionDidReceiveData(pf::URLConnection&, const std::string& data) override {
        if (auto d = current()) d->didReceiveData(data);
    }
    void connectionDidFinishLoading(pf::URLConnection&) override {
        if (auto d = current()) d->didFinishLoading();
    }
    void connectionDidFailWithError(pf::URLConnection&, const std::shared_ptr<pf::Error>& error) override {
        if (auto d = current()) d->fail(error);
    }

private:
    std::shared_ptr<MCWebVideoDownloader> current() const {
        auto owner = mOwner.lock();
        return owner && owner->mGeneration == mGeneration ? owner : nullptr;
    }
    std::weak_ptr<MCWebVideoDownloader> mOwner;
    uint64_t mGeneration;
};

std::shared_ptr<MCWebVideoDownloader> MCWebVideoDownloader::create(std::weak_ptr<MCWebVideoDownloaderDelegate> delegate,
                                                                   std::string cacheDirectory) {
    return std::shared_ptr<MCWebVideoDownloader>(new MCWebVideoDownloader(std::move(delegate), std::move(cacheDirectory)));
}

MCWebVideoDownloader::MCWebVideoDownloader(std::weak_ptr<MCWebVideoDownloaderDelegate> delegate,
                                           std::string cacheDirectory)
    : _cacheDirectory(std::move(cacheDirectory)), _delegate(std::move(delegate)) {}

MCWebVideoDownloader::~MCWebVideoDownloader() {
    cancel();
}

std::string MCWebVideoDownloader::cachedFileName(const std::string& URLString) {
    return pf::sha224Hex(URLString) + plainExtension(URLString);
}

void MCWebVideoDownloader::startWithURLString(const std::string& URLString, int option) {
    if (_connection) return;
    const uint64_t generation = ++mGeneration;
    _URLString = URLString;
    mFile.discard();
    _receivedSize = _totalSize = 0;
    mReceivedBytes = 0;
    mExpectedLength = -1;

    auto url = pf::URL::create(URLString);
    if (url && (url->scheme() == "http" || url->scheme() == "https") && url->hasHost()) {
        pf::URLRequest request(url, pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeoutInterval);
        _connection = pf::URLConnection::create(
            request, std::make_shared<ConnectionDelegate>(weak_from_this(), generation), false);
    }
    if (!_connection) {
        std::weak_ptr<MCWebVideoDownloader> weak = weak_from_this();
        pf::performOnThread(
            pf::Thread::current(),
            [weak, generation] {
                auto self = weak.lock();
                if (self && self->mGeneration == generation) self->fail(nullptr);
            },
            false);
        return;
    }
    if (option & kOptionCommonModes) _connection->scheduleInRunLoop(pf::RunLoop::current(), pf::kRunLoopCommonModes);
    _connection->start();
}

void MCWebVideoDownloader::cancel() {
    ++mGeneration;
    mFile.discard();
    if (_connection) _connection->cancel();
    _connection.reset();
    _URLString.clear();
}

void MCWebVideoDownloader::didReceiveResponse(int status, long long expectedLength) {
    if (status < 200 || status > 299) {
        // An error page is no video.
        fail(pf::Error::createWithDescription(pf::kURLErrorDomain, pf::kURLErrorBadServerResponse,
                                              "The server answered with status " + std::to_string(status)));
        return;
    }
    _receivedSize = 0;
    mReceivedBytes = 0;
    mExpectedLength = expectedLength;
    _totalSize = static_cast<uint32_t>(expectedLength);
    if (!mFile.open())
        fail(pf::Error::createWithDescription(pf::kURLErrorDomain, MCDownloadFile::kErrorCannotCreateFile,
                                              "The download's temporary file cannot be made"));
}

void MCWebVideoDownloader::didReceiveData(const std::string& chunk) {
    if (!mFile.isOpen()) return;
    _receivedSize += static_cast<uint32_t>(chunk.size());
    mReceivedBytes += chunk.size();
    if (!mFile.append(chunk, mReceivedBytes)) {
        fail(pf::Error::createWithDescription(pf::kURLErrorDomain, MCDownloadFile::kErrorCannotWriteToFile,
                                              "The download cannot be written"));
        return;
    }
    if (_totalSize != 0) {
        auto delegate = _delegate.lock();
        if (delegate) delegate->videoDownloaderDidUpdateProgress(*this, float(_receivedSize) / float(_totalSize));
    }
}

void MCWebVideoDownloader::didFinishLoading() {
    _connection.reset();
    if (mExpectedLength >= 0 && mReceivedBytes != static_cast<uint64_t>(mExpectedLength)) {
        fail(pf::Error::createWithDescription(pf::kURLErrorDomain, pf::kURLErrorNetworkConnectionLost,
                                              "The download ended before its announced length"));
        return;
    }
    if (!mFile.finish()) {
        fail(pf::Error::createWithDescription(pf::kURLErrorDomain, MCDownloadFile::kErrorCannotWriteToFile,
                                              "The download cannot be written"));
        return;
    }
    const std::string cachedPath = pf::FileUtil::join(_cacheDirectory, cachedFileName(_URLString));
    if (!pf::FileUtil::move(mFile.path(), cachedPath)) {
        fail(nullptr);
        return;
    }
    mFile.keep();
    if (auto delegate = _delegate.lock())
        delegate->videoDownloaderDidFinishWithFileURL(*this, pf::URL::fileURLWithPath(cachedPath));
}

void MCWebVideoDownloader::fail(const std::shared_ptr<pf::Error>& error) {
    mFile.discard();
    if (_connection) _connection->cancel();
    _connection.reset();
    if (auto delegate = _delegate.lock()) delegate->videoDownloaderDidFailWithError(*this, error);
}
