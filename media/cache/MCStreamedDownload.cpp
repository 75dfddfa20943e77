/*
 * Runs one HTTP or HTTPS download on a connection and passes its body to an MCDownloadFile. The
 * response opens the file, data is counted and appended, and the end of loading checks the length
 * and finishes the file before downloadDidFinish(). Failures go through fail(). Start, cancel and
 * failure raise mGeneration, so calls from an older connection are ignored. The object must be
 * owned by a shared_ptr: the connection's delegate reaches it through weak_from_this(), which is
 * empty otherwise.
 */
#include "media/cache/MCStreamedDownload.h"

#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Error.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLErrors.h"
#include "platform/net/URLRequest.h"

// Hands the connection's calls to the download while it lives, and only those of its current connection.
class MCStreamedDownload::ConnectionDelegate : public pf::URLConnectionDelegate {
public:
    ConnectionDelegate(std::weak_ptr<MCStreamedDownload> owner, uint64_t generation)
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
    // Held for the whole call: the owner may let the download go from inside its hooks.
    std::shared_ptr<MCStreamedDownload> current() const {
        auto owner = mOwner.lock();
        // The first start makes the generation 1 and its delegate keeps that number. After a
        // cancel() the download is at 2, so a late call carrying 1 gets null here and is dropped.
        return owner && owner->mGeneration == mGeneration ? owner : nullptr;
    }
    std::weak_ptr<MCStreamedDownload> mOwner;
    uint64_t mGeneration;
};

MCStreamedDownload::MCStreamedDownload() = default;

MCStreamedDownload::~MCStreamedDownload() {
    // cancel() calls none of the hooks, which matters here: the subclass part is already destroyed
    // by now.
    cancel();
}

void MCStreamedDownload::startWithURLString(const std::string& URLString, int option) {
    if (_connection) return;
    const uint64_t generation = ++mGeneration;
    _URLString = URLString;
    // A finished download whose file was not kept still has it on disk, and it goes now.
    mFile.discard();
    _receivedSize = _totalSize = 0;
    mReceivedBytes = 0;
    mExpectedLength = -1;

    auto url = pf::URL::create(URLString);
    // Other schemes and URLs without a host leave _connection null and take the failure path
    // below.
    if (url && (url->scheme() == "http" || url->scheme() == "https") && url->hasHost()) {
        pf::URLRequest request(url, pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeoutInterval);
        _connection = pf::URLConnection::create(
            request, std::make_shared<ConnectionDelegate>(weak_from_this(), generation), false);
    }
    if (!_connection) {
        std::weak_ptr<MCStreamedDownload> weak = weak_from_this();
        // Failing directly would call downloadDidFail() before this method returned to its caller.
        // The block runs later, and its generation check drops the failure if the download was
        // cancelled or started again in the meantime.
        pf::performOnThread(
            pf::Thread::current(),
            [weak, generation] {
                auto self = weak.lock();
                if (self && self->mGeneration == generation) self->fail(nullptr);
            },
            false);
        return;
    }
    // Done before start(), so the connection has its modes before it begins to deliver.
    if (option & kOptionCommonModes) _connection->scheduleInRunLoop(pf::RunLoop::current(), pf::kRunLoopCommonModes);
    _connection->start();
}

void MCStreamedDownload::cancel() {
    // Raised first, so a call set off by the steps below is already out of date.
    ++mGeneration;
    mFile.discard();
    if (_connection) _connection->cancel();
    _connection.reset();
    _URLString.clear();
}

float MCStreamedDownload::progress() const {
    // The zero check covers both the time before a response and an announced length of zero, and
    // avoids dividing by it.
    return _totalSize == 0 ? 0.0f : float(_receivedSize) / float(_totalSize);
}

void MCStreamedDownload::didReceiveResponse(int status, long long expectedLength) {
    if (status < 200 || status > 299) {
        // An error page is not the file asked for.
        fail(pf::Error::createWithDescription(pf::kURLErrorDomain, pf::kURLErrorBadServerResponse,
                                              "The server answered with status " + std::to_string(status)));
        return;
    }
    // Should the same connection give another response, counting starts again, and open() drops
    // the earlier file along with its bytes.
    _receivedSize = 0;
    mReceivedBytes = 0;
    mExpectedLength = expectedLength;
    _totalSize = static_cast<uint32_t>(expectedLength);
    if (!mFile.open())
        fail(pf::Error::createWithDescription(pf::kURLErrorDomain, MCDownloadFile::kErrorCannotCreateFile,
                                              "The download's temporary file cannot be made"));
}

void MCStreamedDownload::didReceiveData(const std::string& chunk) {
    // Without an accepted response there is no open file, and the data is ignored.
    if (!mFile.isOpen()) return;
    _receivedSize += static_cast<uint32_t>(chunk.size());
    // The 64-bit count serves the gathering limit and the length check, which need the exact
    // number of bytes; the 32-bit one serves the progress.
    mReceivedBytes += chunk.size();
    if (!mFile.append(chunk, mReceivedBytes)) {
        fail(pf::Error::createWithDescription(pf::kURLErrorDomain, MCDownloadFile::kErrorCannotWriteToFile,
                                              "The download cannot be written"));
        return;
    }
    if (_totalSize != 0) downloadDidUpdateProgress(float(_receivedSize) / float(_totalSize));
}

void MCStreamedDownload::didFinishLoading() {
    // Let go before any hook runs: startWithURLString() does nothing while a connection exists, so
    // this lets a hook start the next download at once.
    _connection.reset();
    // A negative length means none was announced, and the check is skipped. With 1000 announced,
    // 900 received bytes fail the download, and so would 1100.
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
    // The file is closed but still belongs to this object. A subclass that moves it away calls
    // keepFile(); otherwise the next start, a cancel or the destructor removes it.
    downloadDidFinish();
}

void MCStreamedDownload::fail(const std::shared_ptr<pf::Error>& error) {
    ++mGeneration; // the connection's remaining calls, if any, are not this download's any more
    mFile.discard();
    if (_connection) _connection->cancel();
    _connection.reset();
    // Comes last, with the file and connection already gone, so the hook may start a new download.
    // The error is null for an unusable URL.
    downloadDidFail(error);
}
