#include "platform/net/URLConnection.h"

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/Error.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/InputStream.h"
#include "platform/net/URL.h"
#include "platform/net/URLErrors.h"

#include <deque>
#include <map>
#include <utility>

namespace pf {
namespace {

constexpr int kMaxRedirects = 16;

bool isHTTPURL(const std::shared_ptr<URL>& url) {
    if (!url || url->host().empty()) return false;
    std::string scheme = asciiLowercase(url->scheme());
    return scheme == "http" || scheme == "https";
}

// Collects a synchronous load.
class SynchronousLoad : public URLConnectionDelegate {
public:
    void connectionDidReceiveResponse(URLConnection&, const std::shared_ptr<HTTPURLResponse>& r) override {
        response = r;
        data.clear();
    }
    void connectionDidReceiveData(URLConnection&, const std::string& bytes) override { data += bytes; }
    void connectionDidFinishLoading(URLConnection&) override { done = true; }
    void connectionDidFailWithError(URLConnection&, const std::shared_ptr<Error>& e) override {
        error = e;
        done = true;
    }
    std::shared_ptr<HTTPURLResponse> response;
    std::string data;
    std::shared_ptr<Error> error;
    bool done = false;
};

// Idle kept-alive connections of this thread, each held by the stream of its last exchange, by scheme, host and
// port. A stream taken from here lends its stream id to the next stream, which takes its connection over.
class IdleConnections {
public:
    static constexpr size_t kPerHost = 6;

    static IdleConnections& current() {
        thread_local IdleConnections pool;
        return pool;
    }

    // The id of a new stream to `key`: one whose connection is idle (its stream to be closed once the new stream
    // has opened), or a fresh one.
    long take(const std::string& key, std::shared_ptr<HTTPReadStream>* idle) {
        auto found = mIdle.find(key);
        while (found != mIdle.end() && !found->second.empty()) {
            Entry entry = std::move(found->second.back());
            found->second.pop_back();
            if (entry.stream->canCarryAnotherExchange()) {
                *idle = std::move(entry.stream);
                return entry.id;
            }
            entry.stream->close();
        }
        return nextID();
    }

    // Keeps the ended exchange's connection for a later load, when it can carry one.
    // The stream's client stays (it may be the caller): it ignores a stream it no longer holds.
    void put(const std::string& key, std::shared_ptr<HTTPReadStream> stream) {
        if (!stream->canCarryAnotherExchange()) {
            stream->close();
            return;
        }
        stream->parkUnwatched();
        auto& entries = mIdle[key];
        // When the host's place is full, connections the peer closed meanwhile go first, then the oldest. (Below
        // the limit a closed one waits: taking a connection looks at it anyway.)
        if (entries.size() >= kPerHost) {
            for (auto it = entries.begin(); it != entries.end();) {
                if (it->stream->canCarryAnotherExchange()) {
                    ++it;
                } else {
                    it->stream->close();
                    it = entries.erase(it);
                }
            }
        }
        if (entries.size() >= kPerHost) {
            entries.front().stream->close();
            entries.pop_front();
        }
        entries.push_back({stream->streamID(), std::move(stream)});
    }

private:
    struct Entry {
        long id;
        std::shared_ptr<HTTPReadStream> stream;
    };
    ~IdleConnections() {
        for (auto& [key, entries] : mIdle)
            for (auto& entry : entries)
                entry.stream->close();
    }
    // Negative, apart from the ids other users of persistent streams give out.
    long nextID() { return --mLastID; }

    std::map<std::string, std::deque<Entry>> mIdle;
    long mLastID = 0;
};

// The pool's key of a load, or "" when its connection is not to be kept: plain HTTP, loaded in the run loop's
// usual modes (not a synchronous load's).
std::string idleKey(const std::shared_ptr<URL>& url, const std::string& mode) {
    if (mode != kDefaultRunLoopMode && mode != kRunLoopCommonModes) return {};
    if (!url || asciiLowercase(url->scheme()) != "http") return {};
    return asciiLowercase(url->host()) + ":" + std::to_string(url->effectivePort());
}

} // namespace

URLConnection::URLConnection(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate)
    : mOriginal(request), mCurrent(request), mDelegate(std::move(delegate)) {}

URLConnection::~URLConnection() {
    stopStream();
}

std::shared_ptr<URLConnection> URLConnection::connectionWithRequest(const URLRequest& request,
                                                                    std::shared_ptr<URLConnectionDelegate> delegate) {
    return create(request, std::move(delegate), true);
}

std::shared_ptr<URLConnection> URLConnection::create(const URLRequest& request,
                                                     std::shared_ptr<URLConnectionDelegate> delegate,
                                                     bool startImmediately) {
    if (!request.url()) return nullptr;
    std::shared_ptr<URLConnection> connection(new URLConnection(request, std::move(delegate)));
    if (startImmediately) connection->start();
    return connection;
}

std::optional<std::string> URLConnection::sendSynchronousRequest(const URLRequest& request,
                                                                 std::shared_ptr<HTTPURLResponse>* response,
                                                                 std::shared_ptr<Error>* error) {
    auto load = std::make_shared<SynchronousLoad>();
    auto runLoop = RunLoop::current();
    if (auto connection = create(request, load, false)) {
        connection->scheduleInRunLoop(runLoop, kSynchronousRunLoopMode);
        connection->start();
        while (!load->done) {
            if (runLoop->runMode(kSynchronousRunLoopMode, kDistantFuture) == RunLoop::RunResult::Finished) break;
        }
        if (!load->done) connection->cancel();
    }
    if (!load->done && !load->error) load->error = urlError(kURLErrorBadURL, "unsupported URL");
    if (response) *response = load->response;
    if (error) *error = load->error;
    if (load->error) return std::nullopt;
    return std::move(load->data);
}

void URLConnection::scheduleInRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& mode) {
    if (mStarted || !runLoop) return;
    mRunLoop = runLoop;
    mMode = mode;
}

void URLConnection::start() {
    if (mStarted) return;
    mStarted = true;
    mSelf = shared_from_this();
    if (!mRunLoop) {
        mRunLoop = RunLoop::current();
        mMode = kDefaultRunLoopMode;
    }
    double timeout = mCurrent.timeoutInterval() > 0 ? mCurrent.timeoutInterval() : URLRequest::kDefaultTimeoutInterval;
    std::weak_ptr<URLConnection> weak = mSelf;
    mTimer = Timer::create(Clock::currentTime() + timeout, timeout, false, [weak](Timer&) {
        if (auto self = weak.lock())
            self->fail(urlError(kURLErrorTimedOut, "The request timed out.", self->mCurrent.url()->absoluteString()));
    });
    mRunLoop->addTimer(mTimer, mMode);
    if (!isHTTPURL(mCurrent.url())) {
        // Reported on a later pass, as every other outcome.
        mRunLoop->perform(
            [weak] {
                if (auto self = weak.lock())
                    self->fail(
                        urlError(kURLErrorUnsupportedURL, "unsupported URL", self->mCurrent.url()->absoluteString()));
            },
            {mMode});
        return;
    }
    startHop();
}

void URLConnection::startHop(bool mayReuse) {
    stopStream();
    auto message = HTTPMessage::createRequest(mCurrent.httpMethod(), mCurrent.url(), HTTPMessage::kHTTPVersion1_1);
    if (!message) {
        fail(urlError(kURLErrorBadURL, "bad URL", mCurrent.url()->absoluteString()));
        return;
    }
    for (const auto& field : mCurrent.allHTTPHeaderFields())
        message->setHeaderField(field.first, field.second);
    const std::string& body = mCurrent.httpBody();
    std::shared_ptr<InputStream> bodyStream;
    std::string method = asciiLowercase(mCurrent.httpMethod());
    if (!body.empty() || method == "post" || method == "put") {
        if (!body.empty() && method == "post" && !message->allHeaderFields().has("Content-Type"))
            message->setHeaderField("Content-Type", "application/x-www-form-urlencoded");
        message->setHeaderField("Content-Length", std::to_string(body.size()));
        if (!body.empty()) bodyStream = DataInputStream::create(std::make_shared<const std::string>(body));
    }
    mBytesWritten = 0;
    mStream = HTTPReadStream::create(message, bodyStream);
    TLSSettings tls;
    tls.validatesCertificateChain = mValidates;
    mStream->setTLSSettings(tls);
    std::shared_ptr<HTTPReadStream> idle;
    if (const std::string key = idleKey(mCurrent.url(), mMode); !key.empty()) {
        mStream->setPersistent(true);
        mStream->setStreamID(IdleConnections::current().take(mayReuse ? key : std::string(), &idle));
    }
    std::weak_ptr<URLConnection> weak = shared_from_this();
    mStream->setClient(HTTPReadStream::kEventHasBytesAvailable | HTTPReadStream::kEventErrorOccurred |
                           HTTPReadStream::kEventEndEncountered | HTTPReadStream::kEventResponseHeaderReceived |
                           HTTPReadStream::kEventBodyBytesWritten,
                       [weak](HTTPReadStream& stream, HTTPReadStream::Event event) {
                           if (auto self = weak.lock()) self->handleEvent(stream, event);
                       });
    mStream->scheduleInRunLoop(mRunLoop, mMode);
    const bool opened = mStream->open();
    // The new stream has taken the idle connection over, or found it unfit: either way its old stream is done.
    if (idle) idle->close();
    if (!opened) fail(urlError(kURLErrorBadURL, "bad URL", mCurrent.url()->absoluteString()));
}

void URLConnection::touch() {
    if (mTimer) mTimer->setFireDate(Clock::currentTime() + mTimer->timeInterval());
}

void URLConnection::handleEvent(HTTPReadStream& stream, unsigned event) {
    if (mEnded || &stream != mStream.get()) return;
    auto self = shared_from_this();
    auto delegate = mDelegate;
    touch();
    switch (event) {
    case HTTPReadStream::kEventBodyBytesWritten: {
        uint64_t written = stream.requestBytesWritten();
        auto step = static_cast<long long>(written - mBytesWritten);
        mBytesWritten = written;
        if (delegate)
            delegate->connectionDidSendBodyData(*this, step, static_cast<long long>(written),
                                                static_cast<long long>(mCurrent.httpBody().size()));
        break;
    }
    case HTTPReadStream::kEventResponseHeaderReceived:
        handleHead(stream);
        break;
    case HTTPReadStream::kEventHasBytesAvailable: {
        // The stream's buffer itself is handed on, and the spare one given back to it: no copy, and no more than
        // the two buffers for the whole body. (A delegate running this loop again meanwhile finds no spare.)
        std::string data = std::exchange(mSpareBuffer, std::string());
        stream.readAvailable(data);
        if (!data.empty() && delegate) delegate->connectionDidReceiveData(*this, data);
        if (!mEnded) {
            data.clear();
            mSpareBuffer = std::move(data);
        }
        break;
    }
    case HTTPReadStream::kEventEndEncountered:
        finish();
        break;
    case HTTPReadStream::kEventErrorOccurred:
        handleStreamError(stream);
        break;
    default:
        break;
    }
}

void URLConnection::handleHead(HTTPReadStream& stream) {
    auto head = stream.responseHeader();
    if (!head) return;
    auto response = std::make_shared<HTTPURLResponse>(mCurrent.url(), head->statusCode(), head->allHeaderFields());
    if (followRedirect(*response)) return;
    if (auto delegate = mDelegate) delegate->connectionDidReceiveResponse(*this, response);
}

// Starts the next hop when the reply is a redirect that is to be followed.
bool URLConnection::followRedirect(const HTTPURLResponse& response) {
    int status = response.statusCode();
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return false;
    const std::string* location = response.allHeaderFields().find("Location");
    if (!location) return false;
    auto target = URL::create(*location, mCurrent.url());
    if (!isHTTPURL(target)) return false;
    if (++mRedirects > kMaxRedirects) {
        fail(urlError(kURLErrorHTTPTooManyRedirects, "too many HTTP redirects", mCurrent.url()->absoluteString()));
        return true;
    }
    URLRequest next = mCurrent;
    next.setURL(target);
    std::string method = asciiLowercase(mCurrent.httpMethod());
    if ((status == 303 && method != "head") || ((status == 301 || status == 302) && method == "post")) {
        next.setHTTPMethod("GET");
        next.setHTTPBody({});
        HTTPHeaders fields = next.allHTTPHeaderFields();
        fields.remove("Content-Type");
        fields.remove("Content-Length");
        next.setAllHTTPHeaderFields(fields);
    }
    if (mRedirectHook) {
        auto self = shared_from_this();
        bool follow = mRedirectHook(*this, next, response);
        if (mEnded) return true;
        if (!follow) return false;
    }
    mCurrent = next;
    startHop();
    return true;
}

void URLConnection::handleStreamError(HTTPReadStream& stream) {
    if (stream.reusedConnection() && !stream.receivedResponseBytes() && stream.closedByPeerBeforeReply() &&
        !mRetried) {
        // The server closed the kept-alive connection as this load went out: once more, on a new connection. (A
        // reset is the server's answer to the load itself, and stands.)
        mRetried = true;
        startHop(false);
        return;
    }
    std::string failing = mCurrent.url()->absoluteString();
    auto error = urlErrorFromStreamError(stream.error(), failing);
    if (mValidates && isServerTrustError(error->code()) && mTrustHook) {
        auto self = shared_from_this();
        bool trusted = mTrustHook(*this, mCurrent.url()->host(), mCurrent.url()->effectivePort());
        if (mEnded) return;
        if (trusted) {
            // Nothing was sent yet: the same hop again, without validation.
            mValidates = false;
            startHop();
            return;
        }
    }
    fail(error);
}

// The stream may be the one calling us: it is closed (so it delivers nothing more) but its client stays in place.
void URLConnection::stopStream() {
    if (!mStream) return;
    mStream->close();
    mStream.reset();
}

// Everything stops; the connection lets go of its delegate and of itself.
void URLConnection::end() {
    mEnded = true;
    stopStream();
    mSpareBuffer = std::string();
    if (mTimer) {
        mTimer->invalidate();
        mTimer.reset();
    }
    mDelegate.reset();
    mSelf.reset();
}

void URLConnection::fail(std::shared_ptr<Error> error) {
    if (mEnded) return;
    auto self = shared_from_this();
    auto delegate = mDelegate;
    end();
    if (delegate) delegate->connectionDidFailWithError(*this, error);
}

void URLConnection::finish() {
    if (mEnded) return;
    auto self = shared_from_this();
    auto delegate = mDelegate;
    if (const std::string key = idleKey(mCurrent.url(), mMode); !key.empty() && mStream)
        IdleConnections::current().put(key, std::move(mStream));
    end();
    if (delegate) delegate->connectionDidFinishLoading(*this);
}

void URLConnection::cancel() {
    if (mEnded) return;
    auto self = shared_from_this();
    end();
}

} // namespace pf
