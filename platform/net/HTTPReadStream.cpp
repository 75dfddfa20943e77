/*
 * Runs one HTTP exchange over a non-blocking socket, driven by run loop events. After open picks
 * or makes a connection and queues the request head, the socket's source and mSignal both lead to
 * drive, which moves the connection through its stages, writes the request, feeds what it reads to
 * the HTTP parser and then lets deliverPending call the client. Proxy and TLS settings must be in
 * place before open, and without a run loop nothing is written or reported. A finished connection
 * stays with its stream until a later stream with the same ID takes it over in open.
 */
#include "platform/net/HTTPReadStream.h"

#include "platform/base/FdSource.h"
#include "platform/base/RunLoop.h"
#include "platform/base/RunLoopSource.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/Error.h"
#include "platform/net/HTTPConnection.h"
#include "platform/net/HTTPRefusalReader.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/InputStream.h"
#include "platform/net/NameResolver.h"
#include "platform/net/NetErrors.h"
#include "platform/net/TLSContext.h"
#include "platform/net/URL.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <http_parser.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pf {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kBodyChunk = 512 * 1024;
// Body bytes held for the reader before the socket is left unread: a reader that takes them at every pass gets a
// large body in steps of about this size, and the stream's buffer never needs more than this and one read.
constexpr size_t kMaxBuffered = 256 * 1024;
// 262144 + 65536 = 327680 bytes: driveRead starts a read only while fewer than 262144 bytes are
// unread, and one read adds at most 65536.
constexpr size_t kBodyBufferCapacity = kMaxBuffered + kReadChunk;

// Guards gStreamsByID, which streams opened on different threads share.
std::mutex gRegistryMutex;
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::map<long, std::weak_ptr<HTTPReadStream>>& gStreamsByID = *new std::map<long, std::weak_ptr<HTTPReadStream>>;
std::atomic<long> gConnectionsOpened{0};

} // namespace

// Collects the callbacks of http_parser into a response head and body. Text may arrive in pieces,
// so field, value and reason are appended to, and a header line is stored only once the next one
// starts or the head ends. The response and the body bytes go straight into the owning stream.
struct HTTPReadStream::Parser {
    http_parser parser;
    http_parser_settings settings;
    HTTPReadStream* owner = nullptr;
    std::string field;
    std::string value;
    bool lastWasValue = false;
    std::string reason;
    HTTPHeaders lines;
    bool isHead = false;
    bool interim = false;

    static Parser& of(http_parser* p) { return *static_cast<Parser*>(p->data); }

    Parser() {
        http_parser_init(&parser, HTTP_RESPONSE);
        // The callbacks are plain function pointers without captures and find their object through
        // this pointer, so a Parser must not move once it is made; the stream holds it by
        // unique_ptr.
        parser.data = this;
        http_parser_settings_init(&settings);
        settings.on_message_begin = [](http_parser* p) {
            auto& self = of(p);
            self.field.clear();
            self.value.clear();
            self.lastWasValue = false;
            self.reason.clear();
            self.lines.clear();
            self.interim = false;
            return 0;
        };
        settings.on_status = [](http_parser* p, const char* at, size_t len) {
            of(p).reason.append(at, len);
            return 0;
        };
        settings.on_header_field = [](http_parser* p, const char* at, size_t len) {
            auto& self = of(p);
            // A name that follows a value starts a new line, so the finished one is stored first.
            // With "A: 1" and "B: 2", the pair A/1 is added when the name B arrives, and B/2 in
            // on_headers_complete. Using add rather than set keeps repeated lines.
            if (self.lastWasValue) {
                self.lines.add(self.field, self.value);
                self.field.clear();
                self.value.clear();
                self.lastWasValue = false;
            }
            self.field.append(at, len);
            return 0;
        };
        settings.on_header_value = [](http_parser* p, const char* at, size_t len) {
            auto& self = of(p);
            self.value.append(at, len);
            self.lastWasValue = true;
            return 0;
        };
        settings.on_headers_complete = [](http_parser* p) {
            auto& self = of(p);
            if (!self.field.empty()) self.lines.add(self.field, self.value);
            self.field.clear();
            self.value.clear();
            self.lastWasValue = false;
            // An interim answer such as 100 is dropped and the parser goes on to the next head on
            // the same connection. 101 counts as final, since no further HTTP response follows it.
            if (p->status_code >= 100 && p->status_code < 200 && p->status_code != 101) {
                self.interim = true;
                return 0;
            }
            self.owner->mResponse =
                HTTPResponse::create(p->status_code, self.reason, p->http_major, p->http_minor, self.lines);
            // Returning 1 tells the parser that no body follows. The answer to HEAD may carry a
            // Content-Length, and without this the parser would wait for bytes that never come.
            return self.isHead ? 1 : 0;
        };
        settings.on_body = [](http_parser* p, const char* at, size_t len) {
            auto& self = of(p);
            // Capacity at least doubles up to the limit: when 65536 bytes are full and 1000 more
            // arrive, it becomes 131072, not 66536, which saves a copy on each small piece.
            auto& buffer = self.owner->mBodyBuffer;
            // Grown as a string grows, but never past what the reading limit lets it hold.
            if (buffer.size() + len > buffer.capacity() && buffer.size() + len <= kBodyBufferCapacity)
                buffer.reserve(std::min(kBodyBufferCapacity, std::max(buffer.size() + len, 2 * buffer.capacity())));
            buffer.append(at, len);
            return 0;
        };
        settings.on_message_complete = [](http_parser* p) {
            auto& self = of(p);
            if (self.interim) return 0;
            self.owner->messageComplete();
            // Pausing makes http_parser_execute return right after this message, so driveRead can
            // compare the parsed count with the bytes it read and notice any that are left over.
            http_parser_pause(p, 1);
            return 0;
        };
    }
};

std::shared_ptr<HTTPReadStream> HTTPReadStream::create(std::shared_ptr<HTTPMessage> message,
                                                       std::shared_ptr<InputStream> body) {
    if (!message) return nullptr;
    // A peer that closes while TLS writes must give an error, not end the process.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
    std::shared_ptr<HTTPReadStream> s(new HTTPReadStream());
    s->mMessage = std::move(message);
    s->mBody = std::move(body);
    return s;
}

// The sources go first, so that none of them still watches the descriptor when the connection is
// released.
HTTPReadStream::~HTTPReadStream() {
    detachSources();
    mConn.reset();
}

long HTTPReadStream::connectionsOpened() {
    return gConnectionsOpened.load();
}

void HTTPReadStream::addTrustedRootCertificate(const std::string& pem) {
    addTLSTrustedRoot(pem);
}

void HTTPReadStream::removeTrustedRootCertificates() {
    removeTLSTrustedRoots();
}

// open puts these settings into the connection's key and driveTLS reads them again at the
// handshake, so they must not change in between; otherwise the key would describe another
// connection than the one made.
void HTTPReadStream::setTLSSettings(const TLSSettings& settings) {
    mTLS = settings;
}
void HTTPReadStream::setProxy(const ProxySettings& proxy) {
    // Needed before open, which derives the key, the form of the request and the first handshake
    // bytes from it; driveConnect looks at the type once more when the socket is connected.
    mProxy = proxy;
}

void HTTPReadStream::setClient(unsigned events, Client client) {
    // Without a client the mask is 0, which lets deliverPending test just the mask before some of
    // its calls to mClient.
    mClientEvents = client ? events : 0;
    mClient = std::move(client);
}

void HTTPReadStream::scheduleInRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& mode) {
    if (!runLoop) return;
    if (mRunLoop) removeFromRunLoop();
    mRunLoop = runLoop;
    mMode = mode;
    attachSources();
    // A stream opened before it had a loop, or moved from another one, may hold an error, a
    // response or body bytes that were not reported yet; the signal brings drive round to deliver
    // them.
    if (mStatus != Status::NotOpen && mSignal) mSignal->signal();
}

void HTTPReadStream::removeFromRunLoop() {
    detachSources();
    mRunLoop.reset();
}

// Creates whichever source is still missing, so it can be called again at each step. While a name
// is being looked up there is no descriptor yet, so just mSignal is made; connectResolved calls
// this again once the socket exists.
void HTTPReadStream::attachSources() {
    if (!mRunLoop) return;
    // Both sources hold the stream weakly, so a scheduled source does not keep a dropped stream
    // alive.
    std::weak_ptr<HTTPReadStream> weak = shared_from_this();
    if (!mSignal) {
        mSignal = RunLoopSource::create([weak] {
            if (auto self = weak.lock()) self->drive();
        });
        mRunLoop->addSource(mSignal, mMode);
    }
    if (!mFdSource && mConn && mConn->fd >= 0 && !mMessageComplete && mStatus != Status::Error &&
        mStatus != Status::Closed) {
        std::shared_ptr<FdSource> parked;
        bool adopt = false;
        {
            std::lock_guard<std::mutex> lock(mConn->watchMutex);
            parked = std::move(mConn->parkedSource);
            // The watch kept from the connection's last exchange serves this one when it is on the same loop.
            adopt = parked && parked->isValid() && mConn->parkedLoop.lock() == mRunLoop && mConn->parkedMode == mMode;
        }
        if (adopt) {
            mFdSource = std::move(parked);
        } else {
            if (parked) parked->invalidate();
            // The connection may own this source as parkedSource, so the callback holds the
            // connection weakly; a strong pointer would make a cycle that frees neither.
            std::weak_ptr<HTTPConnection> connection = mConn;
            mFdSource = FdSource::create(mConn->fd, 0, [connection](FdSource& source, unsigned events) {
                auto conn = connection.lock();
                if (!conn) return;
                std::shared_ptr<HTTPReadStream> owner;
                {
                    std::lock_guard<std::mutex> lock(conn->watchMutex);
                    // Just the source registered as active may reach the owner. A source left from
                    // an earlier exchange, or one that is parked, finds no match and falls through
                    // to the idle case below.
                    if (conn->activeSource == &source) owner = conn->owner.lock();
                }
                if (owner) {
                    owner->onSocket(events);
                    return;
                }
                // Idle between exchanges and the socket spoke: it cannot carry another exchange.
                conn->reusable = false;
                source.invalidate();
            });
        }
        {
            std::lock_guard<std::mutex> lock(mConn->watchMutex);
            // An adopted source still carries the callback made for an earlier stream, so pointing
            // owner and activeSource at this stream is what redirects its events here.
            mConn->owner = weak;
            mConn->activeSource = mFdSource.get();
        }
        // An adopted source is already on this loop in this mode. A new one starts with interest 0
        // and hears nothing until updateInterest sets it.
        if (!adopt) mRunLoop->addSource(mFdSource, mMode);
        updateInterest();
    }
}

// Touches the stream's own sources and nothing else: a watch that updateInterest has parked
// belongs to the connection by then and goes on, unless parkUnwatched takes it off.
void HTTPReadStream::detachSources() {
    if (mFdSource) {
        mFdSource->invalidate();
        mFdSource.reset();
    }
    if (mSignal) {
        mSignal->invalidate();
        mSignal.reset();
    }
}

// Returns false when the stream was opened before or has no URL. Later failures still return true:
// they are kept in the stream and reach the client as an error event once it runs on a loop.
bool HTTPReadStream::open() {
    if (mStatus != Status::NotOpen || !mMessage || !mMessage->url()) return false;
    mStatus = Status::Opening;
    auto url = mMessage->url();
    std::string scheme = asciiLowercase(url->scheme());
    bool https = scheme == "https";
    bool useProxy = mProxy.type != ProxySettings::Type::None && !mProxy.host.empty() && mProxy.port > 0;
    // Names everything that must agree before a connection is shared. Plain HTTP to host "Api" on
    // port 80 gives "http|api|80"; a proxy adds its type, host and port, and https adds the
    // validation flag, the peer name and a hash of the private key text.
    std::string key = scheme + "|" + asciiLowercase(url->host()) + "|" + std::to_string(url->effectivePort());
    if (useProxy)
        key +=
            "|proxy" + std::to_string(static_cast<int>(mProxy.type)) + mProxy.host + ":" + std::to_string(mProxy.port);
    if (https) {
        key += mTLS.validatesCertificateChain ? "|v" : "|n";
        key += "|" + mTLS.peerName + "|" + std::to_string(std::hash<std::string>()(mTLS.privateKeyPem));
    }

    // An HTTP proxy gets the whole URL for plain requests and a CONNECT tunnel for https. SOCKS
    // works below HTTP, so the request then looks the same as on a direct connection.
    bool absoluteForm = useProxy && !https && mProxy.type != ProxySettings::Type::SOCKS;
    bool tunnel = useProxy && https && mProxy.type != ProxySettings::Type::SOCKS;
    if (mPersistent && mStreamID != 0) {
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        auto it = gStreamsByID.find(mStreamID);
        if (it != gStreamsByID.end()) {
            auto previous = it->second.lock();
            // The key names the target and the proxy: a tunnel, or a connection waiting for its next CONNECT,
            // serves only the same target through the same proxy.
            if (previous && previous.get() != this && previous->mConn && previous->mMessageComplete &&
                previous->mConn->reusable && previous->mConn->key == key && previous->mConn->isAlive(tunnel)) {
                mConn = std::move(previous->mConn);
                // Cleared while the exchange runs, and set again by messageComplete if the
                // response ends in a state that allows another one. An exchange that breaks off
                // therefore leaves a connection nobody takes over.
                mConn->reusable = false;
                mReused = true;
            }
        }
        // Registered even when nothing was taken over, so the next stream with this ID looks at
        // this stream's connection.
        gStreamsByID[mStreamID] = weak_from_this();
        // Forget streams that have gone.
        for (auto i = gStreamsByID.begin(); i != gStreamsByID.end();) {
            if (i->second.expired())
                i = gStreamsByID.erase(i);
            else
                ++i;
        }
    }

    mParser = std::make_unique<Parser>();
    mParser->owner = this;
    mParser->isHead = mMessage->method() == "HEAD";
    if (tunnel && mMessage->allHeaderFields().has("Proxy-Authorization")) {
        // The proxy's credentials go on the CONNECT request, not through the tunnel.
        HTTPMessage inner = *mMessage;
        inner.removeHeaderField("Proxy-Authorization");
        mOut = inner.serializedHead(false);
    } else {
        mOut = mMessage->serializedHead(absoluteForm);
    }
    mOutOffset = 0;
    // Without a body stream there is nothing to wait for, and the request counts as sent once mOut
    // is empty.
    mBodyDone = !mBody;
    if (mBody) {
        if (!mBody->open()) {
            fail(posixError(mBody->errorNumber() ? mBody->errorNumber() : EIO));
            return true;
        }
        mBodyOpened = true;
    }

    if (mConn && mConn->stage == HTTPConnection::Stage::ProxyRefused) {
        // The proxy asked for credentials on this connection: CONNECT again, with what this message carries.
        mConn->handshakeOut = connectRequest();
        mConn->handshakeOutOffset = 0;
        mConn->handshakeIn.clear();
        mConn->stage = HTTPConnection::Stage::ProxyWrite;
    }
    if (!mConn) {
        mConn = std::make_shared<HTTPConnection>();
        mConn->key = key;
        mConn->needsTLS = https;
        if (useProxy && mProxy.type == ProxySettings::Type::SOCKS) {
            // The length is given because the last byte is zero: building the string from the
            // literal alone would stop there and keep two bytes.
            mConn->handshakeOut = std::string("\x05\x01\x00", 3);
        } else if (tunnel) {
            mConn->handshakeOut = connectRequest();
        }
        // With a proxy the socket goes to the proxy, and the target's name is left for the
        // handshake instead of being looked up here.
        std::string host = useProxy ? mProxy.host : url->host();
        int port = useProxy ? mProxy.port : url->effectivePort();
        if (auto address = NameResolver::numericAddress(host, port)) {
            if (!connectTo(*address)) return true;
        } else {
            // A name is looked up off this thread, which drives every other exchange and time-out meanwhile.
            mConn->stage = HTTPConnection::Stage::Resolving;
            std::weak_ptr<HTTPReadStream> weak = weak_from_this();
            std::weak_ptr<HTTPConnection> connection = mConn;
            NameResolver::resolve(host, port, mRunLoop ? mRunLoop : RunLoop::current(),
                                  [weak, connection](std::optional<SocketAddress> address) {
                                      auto self = weak.lock();
                                      auto conn = connection.lock();
                                      // The answer may come after the stream was closed, failed or
                                      // got another connection. It is used only if this same
                                      // connection is still waiting for it.
                                      if (!self || !conn || self->mConn != conn || self->mStatus != Status::Open ||
                                          conn->stage != HTTPConnection::Stage::Resolving)
                                          return;
                                      self->connectResolved(address);
                                  });
        }
    }
    mStatus = Status::Open;
    attachSources();
    if (mSignal) mSignal->signal();
    return true;
}

// The CONNECT request that opens a tunnel to the message's target, with the message's proxy credentials.
std::string HTTPReadStream::connectRequest() const {
    auto url = mMessage->url();
    std::string target = url->host() + ":" + std::to_string(url->effectivePort());
    std::string out = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (auto credentials = mMessage->allHeaderFields().find("Proxy-Authorization"))
        out += "Proxy-Authorization: " + *credentials + "\r\n";
    return out + "\r\n";
}

// Opens the socket of a new connection; false when the stream failed.
bool HTTPReadStream::connectTo(const SocketAddress& address) {
    int fd = ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failErrno(errno);
        return false;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    // Saved at once, before another call can change errno. EINPROGRESS is the usual result for a
    // non-blocking connect and not a failure.
    int e = errno;
    mConn->fd = fd;
    // Counts sockets on which a connect was tried, including those that fail at once; an exchange
    // on a taken-over connection adds nothing.
    ++gConnectionsOpened;
    if (rc != 0 && e != EINPROGRESS) {
        failErrno(e);
        return false;
    }
    mConn->stage = HTTPConnection::Stage::Connecting;
    return true;
}

void HTTPReadStream::connectResolved(const std::optional<SocketAddress>& address) {
    if (!address) {
        fail(networkError(kCFErrorDomainCFNetwork, kCFURLErrorCannotFindHost,
                          "A server with the specified hostname could not be found."));
        // This runs from the resolver's callback and not from drive, so the error has to be
        // delivered here.
        deliverPending();
        return;
    }
    if (!connectTo(*address)) {
        deliverPending();
        return;
    }
    attachSources();
    if (mSignal) mSignal->signal();
}

// Drops the connection along with unread body bytes, so a connection meant for another exchange
// must have been taken over before this. The response head stays readable.
void HTTPReadStream::close() {
    if (mStatus == Status::Closed) return;
    mStatus = Status::Closed;
    detachSources();
    mConn.reset();
    if (mBody && mBodyOpened) mBody->close();
    mBodyBuffer.clear();
    mBodyOffset = 0;
}

// Leaves the connection with the stream but without any watch: removeFromRunLoop ends the stream's
// own sources, and the parked one is taken from the connection here. It is invalidated after the
// lock is released, since the source's callback takes the same mutex.
void HTTPReadStream::parkUnwatched() {
    removeFromRunLoop();
    if (!mConn) return;
    std::shared_ptr<FdSource> parked;
    {
        std::lock_guard<std::mutex> lock(mConn->watchMutex);
        parked = std::move(mConn->parkedSource);
        mConn->activeSource = nullptr;
    }
    if (parked) parked->invalidate();
}

bool HTTPReadStream::canCarryAnotherExchange() const {
    return (mStatus == Status::Open || mStatus == Status::AtEnd) && mMessageComplete && mConn && mConn->reusable &&
           mConn->isAlive(false);
}

bool HTTPReadStream::hasBytesAvailable() const {
    return mBodyBuffer.size() > mBodyOffset;
}

// Returns -1 after an error and otherwise the number of bytes copied. 0 means that nothing is
// buffered now, which may be the end or just a pause; the end event tells which.
long HTTPReadStream::read(uint8_t* buffer, size_t length) {
    if (mStatus == Status::Error) return -1;
    size_t avail = mBodyBuffer.size() - mBodyOffset;
    size_t n = std::min(avail, length);
    if (n) {
        std::memcpy(buffer, mBodyBuffer.data() + mBodyOffset, n);
        mBodyOffset += n;
        if (mBodyOffset == mBodyBuffer.size()) {
            mBodyBuffer.clear();
            mBodyOffset = 0;
        } else if (mBodyOffset > kMaxBuffered) {
            mBodyBuffer.erase(0, mBodyOffset);
            mBodyOffset = 0;
        }
        // Reading made room: let the socket be watched again.
        if (mSignal && !mMessageComplete) mSignal->signal();
    }
    return static_cast<long>(n);
}

long HTTPReadStream::readAvailable(std::string& bytes) {
    if (mStatus == Status::Error) return -1;
    const size_t n = mBodyBuffer.size() - mBodyOffset;
    if (n == 0) return 0;
    // When the caller's string is empty and nothing was read yet, the two strings trade storage
    // and no byte is copied. Otherwise the unread part is appended to what the caller has.
    if (bytes.empty() && mBodyOffset == 0) {
        bytes.swap(mBodyBuffer);
        mBodyBuffer.clear();
    } else {
        bytes.append(mBodyBuffer, mBodyOffset, n);
        mBodyBuffer.clear();
    }
    mBodyOffset = 0;
    // Reading made room: let the socket be watched again.
    if (mSignal && !mMessageComplete) mSignal->signal();
    return static_cast<long>(n);
}

std::shared_ptr<HTTPResponse> HTTPReadStream::responseHeader() const {
    return mResponse;
}

void HTTPReadStream::onSocket(unsigned) {
    drive();
}

// The connection ended before a whole response: lost before its head, cut short after it.
void HTTPReadStream::failEndedEarly() {
    mClosedBeforeReply = !mResponse;
    if (!mResponse)
        fail(networkError(kCFErrorDomainCFNetwork, kCFURLErrorNetworkConnectionLost,
                          "The network connection was lost."));
    else
        fail(networkError(kCFErrorDomainCFNetwork, kCFURLErrorBadServerResponse,
                          "The server's response ended before its body was complete."));
}

// The first error wins and later ones are ignored. The connection is released here, so callers
// holding a reference to *mConn must return without using it again. mSignal is kept, because it
// brings drive round to report the error.
void HTTPReadStream::fail(std::shared_ptr<Error> error) {
    if (mStatus == Status::Error) return;
    mError = std::move(error);
    mStatus = Status::Error;
    if (mFdSource) {
        mFdSource->invalidate();
        mFdSource.reset();
    }
    mConn.reset();
    if (mSignal) mSignal->signal();
}

void HTTPReadStream::failErrno(int err) {
    // A reset before any response head is reported like a connection that simply closed then;
    // after the head it stays a POSIX error.
    if (err == ECONNRESET && !mResponse) {
        fail(networkError(kCFErrorDomainCFNetwork, kCFURLErrorNetworkConnectionLost,
                          "The network connection was lost."));
        return;
    }
    fail(posixError(err));
}

void HTTPReadStream::drive() {
    // The client may drop its last reference to the stream inside a callback; this one keeps the
    // object alive until drive returns.
    auto self = shared_from_this();
    if (mStatus == Status::Open && mConn && !mMessageComplete && mConn->stage != HTTPConnection::Stage::Resolving) {
        // One pass can go through several stages: driveConnect may switch to a proxy stage or TLS
        // and return false, and the checks below then go on at once. Each check looks at mStatus
        // and mConn again, since a failing step releases the connection.
        bool ready = mConn->stage == HTTPConnection::Stage::Ready;
        if (!ready && mConn->stage == HTTPConnection::Stage::Connecting) ready = driveConnect();
        if (!ready && mStatus == Status::Open && mConn && mConn->stage != HTTPConnection::Stage::TLS &&
            mConn->stage != HTTPConnection::Stage::Connecting)
            ready = driveProxy();
        if (!ready && mStatus == Status::Open && mConn && mConn->stage == HTTPConnection::Stage::TLS)
            ready = driveTLS();
        if (ready && mStatus == Status::Open) {
            bool wrote = driveWrite();
            // A plain socket that has just taken bytes of the request is not asked at once for an answer, which
            // can hardly be there yet: it is read when it reports itself readable.
            if (mStatus == Status::Open && !(wrote && mConn && !mConn->ssl)) driveRead();
        }
        updateInterest();
    }
    deliverPending();
}

// Tells a finished connect from a pending one. SO_ERROR is 0 in both cases, so getpeername
// decides: it fails until the socket has a peer. Queued handshake bytes mean a proxy comes first,
// then TLS if needed, else the connection is ready.
bool HTTPReadStream::driveConnect() {
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(mConn->fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
        failErrno(err);
        return false;
    }
    sockaddr_storage peer;
    socklen_t plen = sizeof peer;
    if (::getpeername(mConn->fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) return false; // still connecting
    if (!mConn->handshakeOut.empty()) {
        mConn->stage = mProxy.type == ProxySettings::Type::SOCKS ? HTTPConnection::Stage::SocksGreetingWrite
                                                                 : HTTPConnection::Stage::ProxyWrite;
        return false;
    }
    if (mConn->needsTLS) {
        mConn->stage = HTTPConnection::Stage::TLS;
        return false;
    }
    mConn->stage = HTTPConnection::Stage::Ready;
    return true;
}

bool HTTPReadStream::driveTLS() {
    auto& c = *mConn;
    // The TLS object is made on the first pass only; later passes continue the same handshake with
    // SSL_connect.
    if (!c.ssl) {
        std::string why;
        SSL_CTX* ctx = tlsClientContext(mTLS, why);
        if (!ctx) {
            fail(networkError(kOSStatusErrorDomain, errSSLProtocol,
                              why.empty() ? "The TLS context could not be made." : why));
            return false;
        }
        c.ssl = SSL_new(ctx);
        SSL_set_fd(c.ssl, c.fd);
        std::string peer = mTLS.peerName.empty() ? mMessage->url()->host() : mTLS.peerName;
        // The server name extension carries host names, not address literals, so it is left out
        // for those.
        if (!isIPAddressLiteral(peer)) SSL_set_tlsext_host_name(c.ssl, peer.c_str());
        if (mTLS.validatesCertificateChain) {
            SSL_set_verify(c.ssl, SSL_VERIFY_PEER, nullptr);
            // Makes the handshake itself check that the certificate names this peer. A valid chain
            // alone would accept a certificate issued for another host.
            X509_VERIFY_PARAM* param = SSL_get0_param(c.ssl);
            if (isIPAddressLiteral(peer))
                X509_VERIFY_PARAM_set1_ip_asc(param, peer.c_str());
            else
                X509_VERIFY_PARAM_set1_host(param, peer.c_str(), 0);
        } else {
            SSL_set_verify(c.ssl, SSL_VERIFY_NONE, nullptr);
        }
    }
    // SSL_get_error looks at the thread's error queue, so an old entry from another connection
    // would be taken for a failure of this call. The same holds before SSL_write and SSL_read.
    ERR_clear_error();
    int rc = SSL_connect(c.ssl);
    if (rc == 1) {
        c.stage = HTTPConnection::Stage::Ready;
        c.tlsWantsWrite = false;
        return true;
    }
    int e = SSL_get_error(c.ssl, rc);
    if (e == SSL_ERROR_WANT_READ) {
        c.tlsWantsWrite = false;
        return false;
    }
    if (e == SSL_ERROR_WANT_WRITE) {
        // updateInterest reads this flag to watch for the direction the handshake is waiting on.
        c.tlsWantsWrite = true;
        return false;
    }
    long verify = SSL_get_verify_result(c.ssl);
    bool closed = e == SSL_ERROR_SYSCALL || e == SSL_ERROR_ZERO_RETURN;
    ERR_clear_error();
    // With validation off, the verify result is replaced by X509_V_OK, so the failure is not put
    // down to the certificate.
    fail(tlsError(mTLS.validatesCertificateChain ? verify : X509_V_OK, closed));
    return false;
}

// Sends the head from mOut, then the body one chunk at a time, until the socket takes no more or
// everything is sent. The offsets keep the place between passes. Returns whether any byte went
// out, which drive uses to decide if it should read at once.
bool HTTPReadStream::driveWrite() {
    auto& c = *mConn;
    bool wrote = false;
    // A stream taken off its run loop (a paused connection) writes nothing more until it is put back.
    while (!mWriteStopped && mRunLoop) {
        const char* data;
        size_t len;
        bool head = mOutOffset < mOut.size();
        if (head) {
            data = mOut.data() + mOutOffset;
            len = mOut.size() - mOutOffset;
        } else if (mChunkOffset < mChunkLength) {
            data = mChunk.data() + mChunkOffset;
            len = mChunkLength - mChunkOffset;
        } else {
            if (mBodyDone) break;
            if (mChunk.size() < kBodyChunk) mChunk.resize(kBodyChunk);
            long n = mBody->read(reinterpret_cast<uint8_t*>(mChunk.data()), mChunk.size());
            if (n < 0) {
                fail(posixError(mBody->errorNumber() ? mBody->errorNumber() : EIO));
                return wrote;
            }
            mChunkOffset = 0;
            mChunkLength = static_cast<size_t>(n);
            // A read of 0 bytes is the end of the body. The loop then comes round once more with
            // nothing left to send and breaks.
            if (n == 0) mBodyDone = true;
            continue;
        }
        long written;
        if (c.ssl) {
            ERR_clear_error();
            int rc = SSL_write(c.ssl, data, static_cast<int>(std::min<size_t>(len, 1 << 30)));
            if (rc <= 0) {
                int e = SSL_get_error(c.ssl, rc);
                // The offsets are unchanged, so the next pass offers the same bytes again, as
                // OpenSSL requires of a repeated write.
                if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) break;
                int sys = errno;
                ERR_clear_error();
                failErrno(e == SSL_ERROR_SYSCALL && sys ? sys : EPIPE);
                return wrote;
            }
            written = rc;
        } else {
            ssize_t rc = ::send(c.fd, data, len, MSG_NOSIGNAL);
            if (rc < 0) {
                if (errno == EAGAIN || errno == EINTR) break;
                failErrno(errno);
                return wrote;
            }
            written = rc;
        }
        size_t w = static_cast<size_t>(written);
        wrote = wrote || w > 0;
        if (head) {
            // The head is not counted in mBodyBytesWritten, so progress reports cover the body
            // alone.
            mOutOffset += w;
            if (mOutOffset == mOut.size()) {
                mOut.clear();
                mOutOffset = 0;
            }
        } else {
            mChunkOffset += w;
            mBodyBytesWritten += w;
        }
    }
    return wrote;
}

void HTTPReadStream::driveRead() {
    auto& c = *mConn;
    char buf[kReadChunk];
    // Stops once 262144 bytes are unread, which slows the sender instead of filling memory. The
    // signal from read then runs drive again and not just the socket watch, so bytes that OpenSSL
    // has already taken off the socket are found too.
    while (!mMessageComplete && mStatus == Status::Open && mBodyBuffer.size() - mBodyOffset < kMaxBuffered) {
        long n;
        if (c.ssl) {
            ERR_clear_error();
            int rc = SSL_read(c.ssl, buf, sizeof buf);
            if (rc <= 0) {
                int e = SSL_get_error(c.ssl, rc);
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return;
                int sys = errno;
                ERR_clear_error();
                // An end of the stream, with or without a TLS close message, is passed on as 0
                // bytes; the parser then decides whether the response was complete.
                if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && sys == 0)) {
                    n = 0;
                } else if (e == SSL_ERROR_SYSCALL) {
                    failErrno(sys);
                    return;
                } else {
                    fail(networkError(kOSStatusErrorDomain, errSSLProtocol,
                                      "An SSL error has occurred and a secure connection to the server cannot be "
                                      "made."));
                    return;
                }
            } else {
                n = rc;
            }
        } else {
            ssize_t rc = ::recv(c.fd, buf, sizeof buf, 0);
            if (rc < 0) {
                if (errno == EAGAIN || errno == EINTR) return;
                failErrno(errno);
                return;
            }
            n = rc;
        }
        if (n > 0) mAnyResponseBytes = true;
        // A length of 0 tells the parser that the connection ended. A body without a length is
        // complete at that point; a response with a part missing gives HPE_INVALID_EOF_STATE, and
        // an end before any response byte gives no error, which the check for n == 0 below
        // catches.
        size_t parsed = http_parser_execute(&mParser->parser, &mParser->settings, buf, static_cast<size_t>(n));
        auto errnoCode = HTTP_PARSER_ERRNO(&mParser->parser);
        // HPE_PAUSED is the normal sign of a finished response, set in on_message_complete.
        if (errnoCode != HPE_OK && errnoCode != HPE_PAUSED) {
            if (n == 0 && errnoCode == HPE_INVALID_EOF_STATE) {
                failEndedEarly();
            } else {
                fail(networkError(kCFErrorDomainCFNetwork, kCFURLErrorCannotParseResponse,
                                  std::string("The server's response could not be parsed: ") +
                                      http_errno_description(errnoCode)));
            }
            return;
        }
        if (mMessageComplete) {
            // Bytes after the end of the response mean the connection is not in a known state.
            if (parsed < static_cast<size_t>(n) && mConn) mConn->reusable = false;
            return;
        }
        if (n == 0) {
            // End of stream without an error from the parser and without a complete message.
            failEndedEarly();
            return;
        }
    }
}

// Called from inside the parser when the final response ends. If part of the request is still
// unsent, writing stops for good and the connection is not reused, because the server could take
// what follows for the rest of the old body.
void HTTPReadStream::messageComplete() {
    mMessageComplete = true;
    if (!mBodyDone || mOutOffset < mOut.size() || mChunkOffset < mChunkLength) mWriteStopped = true;
    if (mConn) mConn->reusable = http_should_keep_alive(&mParser->parser) && !mWriteStopped;
}

// Matches the socket watch to what the current stage can use. It runs after each drive pass, so a
// changed stage, buffer or write position takes effect there.
void HTTPReadStream::updateInterest() {
    if (!mFdSource) return;
    if (!mConn || mStatus != Status::Open || mMessageComplete) {
        if (mConn && mStatus == Status::Open && mMessageComplete && mConn->reusable && !mConn->ssl && mRunLoop) {
            // A plain connection that may carry another exchange stays watched for the next one (it hears only
            // of its socket becoming readable, which is then the end of it).
            mFdSource->setInterest(FdSource::kReadable);
            std::lock_guard<std::mutex> lock(mConn->watchMutex);
            // With no active source, the callback treats any event as the end of the idle
            // connection. attachSources of the next stream sets it again when it takes the parked
            // source.
            mConn->activeSource = nullptr;
            mConn->parkedSource = std::move(mFdSource);
            mConn->parkedLoop = mRunLoop;
            mConn->parkedMode = mMode;
            return;
        }
        mFdSource->invalidate();
        mFdSource.reset();
        return;
    }
    using Stage = HTTPConnection::Stage;
    unsigned interest = 0;
    switch (mConn->stage) {
    case Stage::Resolving:
    case Stage::ProxyRefused:
        // Nothing is expected from the socket: there is none yet during a lookup, and a refused
        // connection waits for open to send a new CONNECT.
        break;
    case Stage::Connecting:
        interest = FdSource::kWritable;
        break;
    case Stage::ProxyWrite:
    case Stage::SocksGreetingWrite:
    case Stage::SocksConnectWrite:
        interest = FdSource::kWritable;
        break;
    case Stage::ProxyRead:
    case Stage::ProxyRefusalBody:
    case Stage::SocksGreetingRead:
    case Stage::SocksConnectRead:
        interest = FdSource::kReadable;
        break;
    case Stage::TLS:
        interest = mConn->tlsWantsWrite ? FdSource::kWritable : FdSource::kReadable;
        break;
    case Stage::Ready:
        // Reading and writing are watched independently, since a response may begin while the body
        // is still going out. Writable is left out once nothing remains to send, because an idle
        // socket is nearly always writable and would keep waking the loop.
        if (mBodyBuffer.size() - mBodyOffset < kMaxBuffered) interest |= FdSource::kReadable;
        if (!mWriteStopped && (mOutOffset < mOut.size() || mChunkOffset < mChunkLength || !mBodyDone))
            interest |= FdSource::kWritable;
        break;
    }
    if (mFdSource->interest() != interest) mFdSource->setInterest(interest);
}

// Reports in a fixed order: an error alone, or else written bytes, the response head, body bytes
// and the end. Any callback may close the stream or take it off its loop, so status and loop are
// checked again after each one before going on.
void HTTPReadStream::deliverPending() {
    if (!mRunLoop) return;
    auto self = shared_from_this();
    if (mStatus == Status::Error) {
        if (!mErrorDelivered) {
            // Set before the call, so a client that causes another delivery from inside its
            // callback does not get the event twice.
            mErrorDelivered = true;
            if (mClient && (mClientEvents & kEventErrorOccurred)) mClient(*this, kEventErrorOccurred);
        }
        return;
    }
    if (mStatus != Status::Open) return;
    if ((mClientEvents & kEventBodyBytesWritten) && mBodyBytesWritten.load() > mBodyBytesReported) {
        mBodyBytesReported = mBodyBytesWritten.load();
        mClient(*this, kEventBodyBytesWritten);
        if (mStatus != Status::Open || !mRunLoop) return;
    }
    if ((mClientEvents & kEventResponseHeaderReceived) && mResponse && !mHeadDelivered) {
        mHeadDelivered = true;
        mClient(*this, kEventResponseHeaderReceived);
        if (mStatus != Status::Open || !mRunLoop) return;
    }
    if (hasBytesAvailable()) {
        if (!mClient || !(mClientEvents & kEventHasBytesAvailable)) return;
        mClient(*this, kEventHasBytesAvailable);
        if (mStatus != Status::Open || !mRunLoop) return;
        if (hasBytesAvailable()) {
            // Not all was taken: come back in a later pass.
            if (mSignal) mSignal->signal();
            return;
        }
    }
    // Reached only with an empty buffer, so the end comes after the last body byte has been taken.
    if (mMessageComplete && !mEndDelivered) {
        mEndDelivered = true;
        mStatus = Status::AtEnd;
        if (mClient && (mClientEvents & kEventEndEncountered)) mClient(*this, kEventEndEncountered);
    }
}

} // namespace pf
