/*
 * Runs an HTTP/1.x server on the loopback interface inside the test process. An accept thread
 * gives each connection a thread of its own, which reads a request, checks it against the
 * authentication rules, asks a handler for the response and writes it, misbehaving on the wire
 * where the response says so. With the proxy option, CONNECT and SOCKS requests become byte
 * tunnels to loopback ports. Routes, logs, counters, nonces and live connections are shared under
 * mMutex, and mChanged wakes waiting tests. stop() unblocks the threads through their sockets and
 * joins them before anything they use is freed.
 */
#include "platform/testing/FakeHttpServer.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/OpenSSLLibrary.h"
#include "platform/foundation/AsciiText.h"
#include "platform/net/HTTPAuthentication.h"
#include "platform/testing/CertificateAuthority.h"
#include "platform/base/StartedThread.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace pf {

// Held both by mLive and by the thread that serves it. The entry in mLive stays until stop(), so
// the descriptor remains open after serving ends and its number can't pass to another socket while
// stop() may still shut it down.
struct FakeHttpServer::Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    int index = 0;
    std::string buffer; // bytes read and not yet consumed
    bool tls = false;
    std::string clientSubject;
    // Atomic because serve() sets it without holding mMutex while stop() may be reading it.
    std::atomic<bool> closed{false};
    int served = 0;
    std::string ntlmChallenge; // the server challenge of an NTLM handshake going on here
    // The TLS object goes first, since it still refers to the descriptor.
    ~Connection() {
        if (ssl) SSL_free(ssl);
        if (fd >= 0) ::close(fd);
    }
};

namespace {

// Used when a response brings no reason of its own; an unlisted status such as 418 gets the word
// "Status".
const char* reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Returns the number of bytes read, 0 when the peer ended the stream in order (for TLS, with a
// close notification) and -1 on failure.
long ioRead(FakeHttpServer::Request*, int fd, SSL* ssl, char* buf, size_t n) {
    if (ssl) {
        int r = SSL_read(ssl, buf, static_cast<int>(n));
        return r > 0 ? r : (SSL_get_error(ssl, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
    }
    for (;;) {
        ssize_t r = ::recv(fd, buf, n, 0);
        if (r < 0 && errno == EINTR) continue;
        return static_cast<long>(r);
    }
}

// Loops because a single send may take just part of the data; true means that all of it was handed
// over.
bool ioWrite(int fd, SSL* ssl, const char* data, size_t n) {
    while (n > 0) {
        long w;
        if (ssl) {
            // SSL_write takes an int length, so one call gets at most 1 MiB.
            w = SSL_write(ssl, data, static_cast<int>(std::min<size_t>(n, 1 << 20)));
            if (w <= 0) return false;
        } else {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
            w = ::send(fd, data, n, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The caller owns the returned descriptor; -1 means that nothing accepted the connection.
int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

FakeHttpServer::Response FakeHttpServer::Response::text(int status, const std::string& body) {
    Response r;
    r.status = status;
    r.body = body;
    r.headers.set("Content-Type", "text/plain; charset=utf-8");
    return r;
}

// The location is sent as given, so a test can use a relative one.
FakeHttpServer::Response FakeHttpServer::Response::redirect(int status, const std::string& location) {
    Response r;
    r.status = status;
    r.headers.set("Location", location);
    return r;
}

FakeHttpServer::FakeHttpServer() : FakeHttpServer(Options{}) {}

// On a bad certificate or key, or when the socket can't be bound, the constructor returns early
// without an accept thread. stop() copes with that state, as it checks the descriptor and the
// thread before using them.
FakeHttpServer::FakeHttpServer(Options options) : mOptions(std::move(options)) {
    std::signal(SIGPIPE, SIG_IGN); // a client that goes away must not end the test process
    if (mOptions.tls) {
        pf::initializeOpenSSL();
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        BIO* cb = BIO_new_mem_buf(mOptions.certificatePem.data(), static_cast<int>(mOptions.certificatePem.size()));
        X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
        BIO_free(cb);
        BIO* kb = BIO_new_mem_buf(mOptions.privateKeyPem.data(), static_cast<int>(mOptions.privateKeyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
        BIO_free(kb);
        if (!cert || !key || SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1) {
            X509_free(cert);
            EVP_PKEY_free(key);
            SSL_CTX_free(ctx);
            return;
        }
        // The context took its own references to the certificate and the key, so the local ones
        // can be released.
        X509_free(cert);
        EVP_PKEY_free(key);
        if (!mOptions.clientCAPem.empty()) {
            X509_STORE* store = SSL_CTX_get_cert_store(ctx);
            BIO* ab = BIO_new_mem_buf(mOptions.clientCAPem.data(), static_cast<int>(mOptions.clientCAPem.size()));
            // The PEM text may hold several authorities; reading goes on until no further
            // certificate is found.
            while (X509* ca = PEM_read_bio_X509(ab, nullptr, nullptr, nullptr)) {
                X509_STORE_add_cert(store, ca);
                X509_free(ca);
            }
            BIO_free(ab);
            // With these two flags the handshake itself fails for a client that shows no
            // certificate or one that the store doesn't vouch for.
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        }
        mSslCtx = ctx;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port; a value outside 1 to 65535 is treated the same way.
    a.sin_port = htons(static_cast<std::uint16_t>(mOptions.port > 0 && mOptions.port < 65536 ? mOptions.port : 0));
    if (a.sin_port != 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        a.sin_port = 0; // taken: any free port
    }
    // Binds here when no port was asked for or when the attempt above failed and reset the port to
    // 0. If the first bind succeeded, the port isn't 0 and just listen() runs.
    if ((a.sin_port == 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) || ::listen(fd, 64) != 0) {
        ::close(fd);
        return;
    }
    // Reads the address back, because with port 0 the real number is known only after the bind.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    mPort = ntohs(a.sin_port);
    mListenFd = fd;
    // Started last: acceptLoop() uses mListenFd from its first step.
    mAcceptThread = startedThread([this] { acceptLoop(); });
}

// stop() has joined the threads and dropped the connections by the time the TLS context is
// released.
FakeHttpServer::~FakeHttpServer() {
    stop();
    if (mSslCtx) SSL_CTX_free(static_cast<SSL_CTX*>(mSslCtx));
}

// The path is appended unchanged, so it has to bring its leading slash.
std::string FakeHttpServer::url(const std::string& path) const {
    return std::string(mOptions.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(mPort) + path;
}

// Earlier routes stay in the list, but dispatch() searches from the end, so a later route for the
// same method and path wins.
void FakeHttpServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mMutex);
    mRoutes.push_back({{method, path}, std::move(handler)});
}

// The response is copied into the handler, so each matching request gets the same answer whatever
// its method.
void FakeHttpServer::route(const std::string& path, Response response) {
    route("*", path, [response](const Request&) { return response; });
}

void FakeHttpServer::setDefaultHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDefault = std::move(handler);
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

size_t FakeHttpServer::requestCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests.size();
}

// Counts answers written in full, authentication refusals included. Tunnels, raw answers, resets
// and stalled responses don't count, so this can stay below requestCount().
size_t FakeHttpServer::answeredCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mAnswered;
}

std::string FakeHttpServer::rawLog() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRaw;
}

int FakeHttpServer::connectionCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mConnections;
}

// Connections still being served, whereas connectionCount() also includes those that have ended.
int FakeHttpServer::openConnectionCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mOpen;
}

int FakeHttpServer::tunnelCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTunnels;
}

// Returns true at once if enough requests are already recorded, and false when the time runs out
// first. A recorded request may not have been answered yet; answeredCount() tells that.
bool FakeHttpServer::waitForRequests(size_t count, double seconds) const {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return mRequests.size() >= count; });
}

void FakeHttpServer::stop() {
    // A repeated call returns here, as when the destructor follows an explicit stop().
    if (mStopping.exchange(true)) return;
    // Shutting the listening socket down makes the blocked accept4() fail, which ends
    // acceptLoop(). The descriptor is closed only after the join, so the accepting thread can't
    // meet a reused number.
    if (mListenFd >= 0) ::shutdown(mListenFd, SHUT_RDWR);
    // Joined before the connections are visited: from here on nothing is added to mLive or
    // mThreads.
    if (mAcceptThread.joinable()) mAcceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto& c : mLive) {
            // Wakes a thread blocked in a read, which then sees the end of the stream and leaves
            // its loop.
            if (!c->closed) ::shutdown(c->fd, SHUT_RDWR);
        }
        // The threads are moved out so that they can be joined without the lock; serve() needs
        // mMutex for its last steps, and joining under it would deadlock.
        threads.swap(mThreads);
    }
    for (auto& t : threads)
        t.join();
    // No lock is needed once the threads are joined. Dropping the last references closes the
    // descriptors.
    mLive.clear();
    if (mListenFd >= 0) ::close(mListenFd);
    mListenFd = -1;
}

void FakeHttpServer::acceptLoop() {
    while (!mStopping) {
        int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // stop() may have begun while this connection was being accepted.
        if (mStopping) {
            ::close(fd);
            return;
        }
        // Sends small writes at once instead of holding them back to be merged.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        // Held to the end of the loop body, so index, mOpen, mLive and mThreads change together,
        // before the new thread can lower mOpen again.
        std::lock_guard<std::mutex> lock(mMutex);
        c->index = ++mConnections;
        ++mOpen;
        mLive.push_back(c);
        mThreads.emplace_back([this, c] { serve(c); });
    }
}

// Runs on the connection's own thread until the connection ends. serveHttp() is called once per
// request and returns false when no further request is to be read.
void FakeHttpServer::serve(std::shared_ptr<Connection> c) {
    if (mSslCtx) {
        c->ssl = SSL_new(static_cast<SSL_CTX*>(mSslCtx));
        SSL_set_fd(c->ssl, c->fd);
        c->tls = true;
        // After a failed handshake no request is read; the connection is just closed down below.
        if (SSL_accept(c->ssl) == 1) {
            // This call hands out a reference that must be freed. It gives null when the client
            // sent no certificate, and the subject then stays empty.
            if (X509* peer = SSL_get1_peer_certificate(c->ssl)) {
                char name[256] = {0};
                X509_NAME_oneline(X509_get_subject_name(peer), name, sizeof name - 1);
                c->clientSubject = name;
                X509_free(peer);
            }
            while (!mStopping && serveHttp(*c)) {
            }
            SSL_shutdown(c->ssl);
        }
        // OpenSSL keeps its errors per thread; this empties what the handshake or the reads left
        // behind.
        ERR_clear_error();
    } else if (mOptions.proxy) {
        char first = 0;
        // Peeking leaves the byte in the socket, so whichever protocol is chosen reads its input
        // from the start. A SOCKS5 client opens with the version byte 5, which no HTTP method
        // starts with.
        ssize_t n = ::recv(c->fd, &first, 1, MSG_PEEK);
        if (n == 1 && first == 0x05) {
            serveSocks(*c);
        } else {
            while (!mStopping && serveHttp(*c)) {
            }
        }
    } else {
        while (!mStopping && serveHttp(*c)) {
        }
    }
    // Shutting down tells the client that the connection is over, while the descriptor itself
    // stays open until the Connection is destroyed.
    c->closed = true;
    ::shutdown(c->fd, SHUT_RDWR);
    std::lock_guard<std::mutex> lock(mMutex);
    --mOpen;
    mChanged.notify_all();
}

// Picks the newest matching route, then the default handler, then a plain 404. The handler is
// copied under the lock and called without it, so it may block or call back into this server, for
// example to add a route.
FakeHttpServer::Response FakeHttpServer::dispatch(const Request& request) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mRoutes.rbegin(); it != mRoutes.rend(); ++it) {
            // The path is compared as a whole and without its query, so a route for /a answers
            // /a?x=1 but not /a/b.
            if ((it->first.first == "*" || it->first.first == request.method) && it->first.second == request.path) {
                handler = it->second;
                break;
            }
        }
        if (!handler) handler = mDefault;
    }
    if (handler) return handler(request);
    return Response::text(404, "not found");
}

FakeHttpServer::Challenge FakeHttpServer::Challenge::make(const std::string& scheme, const std::string& realm,
                                                          const std::string& user, const std::string& password,
                                                          const std::string& domain, bool proxy) {
    Challenge c;
    c.schemes = {scheme};
    c.realm = realm;
    c.user = user;
    c.password = password;
    c.domain = domain;
    c.proxy = proxy;
    return c;
}

FakeHttpServer::Options FakeHttpServer::selfSignedTLS() {
    // Issued for the host that url() writes.
    auto id = CertificateAuthority::selfSigned("127.0.0.1", {}, {"127.0.0.1"});
    Options o;
    o.tls = true;
    o.certificatePem = id.certificatePem;
    o.privateKeyPem = id.privateKeyPem;
    return o;
}

void FakeHttpServer::requireAuthentication(const std::string& path, Challenge challenge) {
    std::lock_guard<std::mutex> lock(mMutex);
    // A later requirement for the same path and side replaces the earlier one.
    mChallenges.erase(
        std::remove_if(mChallenges.begin(), mChallenges.end(),
                       [&](const auto& c) { return c.first == path && c.second.proxy == challenge.proxy; }),
        mChallenges.end());
    // A challenge with neither schemes nor a raw offer is not stored, so passing one lifts the
    // requirement set before.
    if (!challenge.schemes.empty() || !challenge.rawOffer.empty()) mChallenges.emplace_back(path, std::move(challenge));
}

// Counts passed challenges, not requests: one request that satisfies both a proxy and a server
// challenge adds two.
int FakeHttpServer::acceptedAuthorizations() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mAccepted;
}

// Returns the offers of the first challenge that the request doesn't satisfy and reports which
// side it belongs to. An empty result lets the request through.
std::vector<std::string> FakeHttpServer::authenticate(const Request& req, Connection& c, bool* proxy,
                                                      Challenge* challenged) {
    std::vector<std::pair<std::string, Challenge>> challenges;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Works on a copy because checkAnswer() and offer() lock mMutex themselves.
        challenges = mChallenges;
    }
    bool connect = req.method == "CONNECT";
    // A client talking to a proxy sends the whole URL as the target; that is how a plain proxy
    // request is told from one meant for this server.
    bool absolute = req.target.find("://") != std::string::npos;
    // The proxy's challenges come first, then the server's.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto& [path, ch] : challenges) {
            // The first pass takes the proxy's challenges, the second the server's.
            if (ch.proxy != (pass == 0)) continue;
            // A proxy challenge applies to CONNECT only if its path is "*", and otherwise only to
            // absolute targets whose path matches. A server challenge skips CONNECT, which has no
            // path of its own. So a proxy challenge on /a leaves a plain "GET /a" alone.
            if (ch.proxy ? !(connect ? path == "*" : absolute && (path == "*" || path == req.path))
                         : (connect || (path != "*" && path != req.path)))
                continue;
            std::vector<std::string> offers;
            if (checkAnswer(ch, req, c, &offers)) {
                std::lock_guard<std::mutex> lock(mMutex);
                ++mAccepted;
                continue;
            }
            *proxy = ch.proxy;
            // The caller needs the challenge itself too, as it also describes the form of the
            // refusal.
            if (challenged) *challenged = ch;
            return offers;
        }
    }
    return {};
}

// Locks mMutex for Digest, so callers must not hold it.
std::string FakeHttpServer::offer(const Challenge& ch, const std::string& scheme, bool stale) {
    if (scheme == "Basic") return "Basic realm=\"" + ch.realm + "\"";
    if (scheme == "Digest") {
        std::string nonce = hexString(randomBytes(12));
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Remembers the nonce with a fresh count; checkAnswer() refuses a nonce that isn't in
            // this map.
            mNonces[nonce] = NonceState{};
        }
        std::string o = "Digest realm=\"" + ch.realm + "\", nonce=\"" + nonce + "\", algorithm=MD5, opaque=\"0pa9ue\"";
        if (ch.digestQop) o += ", qop=\"auth\"";
        if (stale) o += ", stale=true";
        return o;
    }
    // Other schemes are offered by their bare name. For NTLM that invites the client to start the
    // handshake.
    return scheme;
}

// True when the request's credentials satisfy the challenge. On false, offers holds what to send
// back: the full list, a stale Digest offer or the next NTLM message.
bool FakeHttpServer::checkAnswer(const Challenge& ch, const Request& req, Connection& c,
                                 std::vector<std::string>* offers) {
    auto allOffers = [&](bool stale) {
        offers->clear();
        if (!ch.rawOffer.empty()) {
            offers->push_back(ch.rawOffer);
            return;
        }
        for (auto& scheme : ch.schemes)
            offers->push_back(offer(ch, scheme, stale));
    };
    // Filled before anything is checked, so the early returns below already carry the normal
    // offers. The stale and NTLM cases replace them.
    allOffers(false);
    std::string answer = req.headers.get(ch.proxy ? "Proxy-Authorization" : "Authorization");
    auto space = answer.find(' ');
    // Without a space, find() gives npos and the whole answer is taken as the scheme.
    std::string scheme = answer.substr(0, space);
    std::string rest = space == std::string::npos ? "" : answer.substr(space + 1);
    // False for every scheme while a raw offer is set, so such a challenge refuses whatever the
    // client answers.
    auto offered = [&](const char* s) {
        return std::find(ch.schemes.begin(), ch.schemes.end(), s) != ch.schemes.end() && ch.rawOffer.empty();
    };
    if (HTTPHeaders::equalNames(scheme, "Basic") && offered("Basic")) {
        std::string decoded;
        return base64Decode(rest, &decoded) && decoded == ch.user + ":" + ch.password;
    }
    if (HTTPHeaders::equalNames(scheme, "Digest") && offered("Digest")) {
        // A Digest answer is built like a challenge, a scheme followed by named parameters, so the
        // same parser reads it.
        auto parsed = parseHTTPChallenges({answer});
        if (parsed.empty()) return false;
        auto& p = parsed.front().params;
        // A missing parameter reads as an empty string.
        auto get = [&](const char* k) { return p.count(k) ? p.at(k) : std::string(); };
        std::string uri = get("uri");
        std::string pathAndQuery = req.target;
        // The client may sign the full target or just its path and query: an absolute target that
        // ends in host/a?x=1 is also accepted as /a?x=1, and one without a path as "/".
        if (auto at = pathAndQuery.find("://"); at != std::string::npos) {
            auto slash = pathAndQuery.find('/', at + 3);
            pathAndQuery = slash == std::string::npos ? "/" : pathAndQuery.substr(slash);
        }
        if (uri != req.target && uri != pathAndQuery) return false;
        if (get("username") != ch.user || get("realm") != ch.realm) return false;
        std::string ha1 = hexString(md5Digest(ch.user + ":" + ch.realm + ":" + ch.password));
        std::string ha2 = hexString(md5Digest(req.method + ":" + uri));
        std::string nonce = get("nonce");
        // Without qop the response covers just the nonce and the two hashes; with it, the request
        // count, the client's nonce and the qop value are mixed in. The values are hashed as the
        // client sent them.
        std::string expected = get("qop").empty() ? hexString(md5Digest(ha1 + ":" + nonce + ":" + ha2))
                                                  : hexString(md5Digest(ha1 + ":" + nonce + ":" + get("nc") + ":" +
                                                                        get("cnonce") + ":" + get("qop") + ":" + ha2));
        if (expected != get("response")) return false;
        // A correct answer in the older form, without qop, is still refused when the challenge
        // asked for qop.
        if (ch.digestQop && get("qop") != "auth") return false;
        // Declared outside the block because the fresh nonce is made by offer(), which needs the
        // lock that the block holds.
        bool stale = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            auto state = mNonces.find(nonce);
            // Refuses a nonce that this server didn't issue or has already retired.
            if (state == mNonces.end()) return false;
            // The count is sent in hexadecimal: 0000000a is 10.
            unsigned count = static_cast<unsigned>(std::strtoul(get("nc").c_str(), nullptr, 16));
            if (ch.digestQop && count <= state->second.lastCount) return false; // a replayed count
            state->second.lastCount = count;
            // Zero means no limit. With digestNonceUses at 2, the first two answers pass; the
            // third raises uses to 3 and finds the nonce worn out.
            stale = ch.digestNonceUses > 0 && ++state->second.uses > ch.digestNonceUses;
            // Once removed, the nonce is unknown, so using it again is refused outright.
            if (stale) mNonces.erase(state);
        }
        // Right password, worn-out nonce: ask again with a fresh one marked stale.
        if (stale) offers->assign({offer(ch, "Digest", true)});
        return !stale;
    }
    // NTLM takes two requests on one connection: the first fetches a challenge, the second proves
    // the password against it. The challenge is kept in the Connection, so an answer sent on a
    // different connection fails.
    if (HTTPHeaders::equalNames(scheme, "NTLM") && offered("NTLM")) {
        std::string bytes;
        // Twelve bytes hold the 8-byte signature and the 4-byte message type.
        if (!base64Decode(rest, &bytes) || bytes.size() < 12) return false;
        // The type is little-endian, so its low byte comes first. Type 1 opens the handshake and
        // is answered with a challenge, which still counts as a refusal.
        if (bytes[8] == 1) {
            c.ntlmChallenge = randomBytes(8);
            offers->assign({"NTLM " + base64Encode(ntlm::challengeMessage(c.ntlmChallenge, ch.domain))});
            return false;
        }
        ntlm::Authenticate message;
        // Taken out and cleared, so one challenge is good for a single attempt.
        std::string serverChallenge = c.ntlmChallenge;
        c.ntlmChallenge.clear();
        // An empty challenge means that no opening message came before on this connection. User
        // and domain are compared without regard to ASCII case, and a challenge without a domain
        // accepts any.
        bool ok = !serverChallenge.empty() && ntlm::parseAuthenticateMessage(bytes, &message) &&
                  asciiLowercase(message.user) == asciiLowercase(ch.user) &&
                  (ch.domain.empty() || asciiLowercase(message.domain) == asciiLowercase(ch.domain)) &&
                  ntlm::verify(message, serverChallenge, ch.password);
        // Answers a failed attempt with a new challenge at once instead of the bare scheme name,
        // so the client can try again without another opening message.
        if (!ok && ch.ntlmRechallenge) {
            c.ntlmChallenge = randomBytes(8);
            offers->assign({"NTLM " + base64Encode(ntlm::challengeMessage(c.ntlmChallenge, ch.domain))});
        }
        return ok;
    }
    return false;
}

// Reads one request and answers it; false when the connection is to end.
bool FakeHttpServer::serveHttp(Connection& c) {
    char buf[65536];
    // Adds what arrives to c.buffer, which outlives this call: bytes read beyond this request are
    // there for the next one. False at the end of the stream or on an error.
    auto fill = [&]() -> bool {
        long n = ioRead(nullptr, c.fd, c.ssl, buf, sizeof buf);
        if (n <= 0) return false;
        c.buffer.append(buf, static_cast<size_t>(n));
        return true;
    };
    size_t headEnd;
    while ((headEnd = c.buffer.find("\r\n\r\n")) == std::string::npos) {
        // Gives up on a head that passes 1 MiB without its blank line.
        if (c.buffer.size() > 1 << 20 || !fill()) return false;
    }
    std::string head = c.buffer.substr(0, headEnd + 4);
    // What remains in the buffer is the start of the body, or already the next request.
    c.buffer.erase(0, headEnd + 4);
    Request req;
    req.connection = c.index;
    req.tls = c.tls;
    req.clientCertificateSubject = c.clientSubject;
    {
        size_t lineEnd = head.find("\r\n");
        std::string line = head.substr(0, lineEnd);
        // The first and last spaces bound the target. In "GET /a HTTP/1.1" they are at 3 and 6, so
        // the target is the two characters from 4. With fewer than two spaces the connection ends.
        size_t s1 = line.find(' '), s2 = line.rfind(' ');
        if (s1 == std::string::npos || s2 == s1) return false;
        req.method = line.substr(0, s1);
        req.target = line.substr(s1 + 1, s2 - s1 - 1);
        req.version = line.substr(s2 + 1);
        size_t pos = lineEnd + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            // An empty line ends the headers.
            if (e == pos || e == std::string::npos) break;
            std::string h = head.substr(pos, e - pos);
            size_t colon = h.find(':');
            if (colon != std::string::npos) {
                std::string v = h.substr(colon + 1);
                while (!v.empty() && v.front() == ' ')
                    v.erase(0, 1);
                req.headers.add(h.substr(0, colon), v);
            }
            pos = e + 2;
        }
        // Reduces the target to what routes are matched on: scheme, host and query are cut off,
        // and an absolute target with no path becomes "/". A CONNECT target holds no "://" and
        // stays as it is.
        std::string p = req.target;
        auto scheme = p.find("://");
        if (scheme != std::string::npos) {
            auto slash = p.find('/', scheme + 3);
            p = slash == std::string::npos ? "/" : p.substr(slash);
        }
        auto q = p.find('?');
        req.path = q == std::string::npos ? p : p.substr(0, q);
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRaw += head;
    }
    // Body
    auto consume = [&](size_t n) {
        std::string part = c.buffer.substr(0, n);
        c.buffer.erase(0, n);
        req.bodySize += n;
        // Without keepBodies the bytes are counted and dropped, so a large upload need not be held
        // in memory.
        if (mOptions.keepBodies) {
            req.body += part;
            std::lock_guard<std::mutex> lock(mMutex);
            mRaw += part;
        }
    };
    if (HTTPHeaders::equalNames(req.headers.get("Transfer-Encoding"), "chunked")) {
        for (;;) {
            size_t e;
            while ((e = c.buffer.find("\r\n")) == std::string::npos) {
                if (!fill()) return false;
            }
            // The chunk size is hexadecimal and parsing stops at the first other character, so
            // "1a;x=y" gives 26.
            size_t size = std::strtoul(c.buffer.substr(0, e).c_str(), nullptr, 16);
            c.buffer.erase(0, e + 2);
            // The two extra bytes are the line end after the chunk's data. The zero chunk takes
            // the same path, so the empty line after it is removed before the loop ends.
            while (c.buffer.size() < size + 2) {
                if (!fill()) return false;
            }
            consume(size);
            c.buffer.erase(0, 2);
            if (size == 0) break;
        }
    } else if (auto cl = req.headers.find("Content-Length")) {
        // Takes the body piece by piece as it arrives instead of collecting it in the buffer
        // first.
        uint64_t remaining = std::strtoull(cl->c_str(), nullptr, 10);
        while (remaining > 0) {
            if (c.buffer.empty() && !fill()) return false;
            // The buffer may reach past this body into the next request, so no more than the
            // remaining length is taken.
            size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, c.buffer.size()));
            consume(n);
            remaining -= n;
        }
    }
    req.indexOnConnection = ++c.served;
    bool proxyChallenge = false;
    Challenge challenged;
    // Checked after the body has been read. Otherwise a refused request would leave its body in
    // the stream, where it would be taken for the next request when the client tries again.
    auto offers = authenticate(req, c, &proxyChallenge, &challenged);
    if (!offers.empty()) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Refused requests are recorded as well, so a test sees both the first attempt and the
            // one with credentials. Waiting tests are told before the answer is written.
            mRequests.push_back(req);
            mChanged.notify_all();
        }
        int status = proxyChallenge ? 407 : 401;
        std::string body = "authentication required";
        std::string out = std::string(challenged.answerHttp10 ? "HTTP/1.0 " : "HTTP/1.1 ") + std::to_string(status) +
                          " " + reasonFor(status) + "\r\n";
        for (auto& o : offers)
            out += std::string(proxyChallenge ? "Proxy-Authenticate: " : "WWW-Authenticate: ") + o + "\r\n";
        for (auto& f : challenged.answerHeaders)
            out += f.first + ": " + f.second + "\r\n";
        // HTTP/1.0 ends the connection unless the answer's own headers say keep-alive. Of the
        // other cases, just answerCloses announces the end with a header.
        bool ends = challenged.answerCloses || challenged.answerClosesSilently || challenged.answerUntilClose ||
                    (challenged.answerHttp10 &&
                     !HTTPHeaders::equalNames(challenged.answerHeaders.get("Connection"), "keep-alive"));
        if (challenged.answerCloses) out += "Connection: close\r\n";
        if (req.method == "HEAD") {
            // The answer to HEAD has a head only.
            out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        } else if (challenged.answerChunked) {
            // The size goes out in hexadecimal: the 23 characters of the body give "17". If
            // answerChunks is set, it replaces the whole chunked body, so a test can send odd
            // framing.
            char size[32];
            std::snprintf(size, sizeof size, "%zx", body.size());
            out += "Transfer-Encoding: chunked\r\n\r\n" + (challenged.answerChunks.empty()
                                                               ? std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n"
                                                               : challenged.answerChunks);
        } else if (challenged.answerUntilClose) {
            // Without a length the end of the connection marks the end of the body, which is why
            // ends is true in this case.
            out += "\r\n" + body;
        } else {
            out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        if (!ioWrite(c.fd, c.ssl, out.data(), out.size())) return false;
        // Counted after the write succeeded, so a test that sees the count knows the answer was
        // handed to the socket.
        std::lock_guard<std::mutex> lock(mMutex);
        ++mAnswered;
        mChanged.notify_all();
        return !ends;
    }
    if (req.method == "CONNECT" && mOptions.proxy) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mRequests.push_back(req);
            mChanged.notify_all();
        }
        auto colon = req.target.rfind(':');
        std::string host = req.target.substr(0, colon);
        // "localhost:8443" gives 8443; a target without a colon gets the usual HTTPS port.
        int port = colon == std::string::npos ? 443 : std::atoi(req.target.c_str() + colon + 1);
        // Tunnels lead to this machine only, so a test can't reach the outside network through the
        // proxy.
        if (host != "127.0.0.1" && host != "localhost") {
            std::string r = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
            ioWrite(c.fd, c.ssl, r.data(), r.size());
            return false;
        }
        tunnel(c, port, "HTTP/1.1 200 Connection established\r\n\r\n");
        // By the time tunnel() returns, the connection has carried foreign bytes and can't go back
        // to HTTP.
        return false;
    }
    // The handler runs before the request is recorded, so when waitForRequests() reports it, the
    // handler has already returned.
    Response resp = dispatch(req);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRequests.push_back(req);
        mChanged.notify_all();
    }
    switch (resp.action) {
    case Action::Stall:
        // Sends nothing and keeps reading until the client gives up or stop() shuts the socket
        // down.
        while (!mStopping && fill()) {
        }
        return false;
    case Action::Close:
        return false;
    case Action::RawThenReset:
        ioWrite(c.fd, c.ssl, resp.raw.data(), resp.raw.size());
        [[fallthrough]];
    case Action::Reset: {
        // Lingering with a zero timeout makes close() drop the connection with a reset instead of
        // an orderly end.
        linger l{1, 0};
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        // Closed and replaced under the lock: stop() shuts the live connections down by their descriptors, and
        // must not read one while it changes (nor reach a number handed out again meanwhile).
        std::lock_guard<std::mutex> lock(mMutex);
        ::close(c.fd);
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); // a harmless descriptor for the destructor
        return false;
    }
    case Action::Raw:
        // The bytes go out exactly as given, without a status line or headers added, and then the
        // connection ends.
        ioWrite(c.fd, c.ssl, resp.raw.data(), resp.raw.size());
        return false;
    default:
        break;
    }
    // Compressed before the headers are built, so Content-Length gives the compressed size.
    std::string body = resp.gzip ? FakeHttpServer::gzip(resp.body) : resp.body;
    std::string out = std::string(resp.http10 ? "HTTP/1.0 " : "HTTP/1.1 ") + std::to_string(resp.status) + " " +
                      (resp.reason.empty() ? reasonFor(resp.status) : resp.reason) + "\r\n";
    HTTPHeaders h = resp.headers;
    if (resp.gzip) h.set("Content-Encoding", "gzip");
    // These answers end with the head; a body after it would be read as the start of the next
    // response.
    bool bodyless = req.method == "HEAD" || resp.status == 204 || resp.status == 304;
    if (resp.chunked) {
        h.set("Transfer-Encoding", "chunked");
    } else if (!resp.noContentLength && !h.has("Content-Length") && resp.status != 204 && resp.status != 304) {
        h.set("Content-Length", std::to_string(body.size()));
    }
    // Without a length the client can find the end of the body only by the connection closing.
    if (resp.close || resp.noContentLength) h.set("Connection", "close");
    for (auto& f : h)
        out += f.first + ": " + f.second + "\r\n";
    out += "\r\n";
    if (!bodyless) {
        if (resp.chunked) {
            // Ten bytes with a chunkSize of 4 go out as chunks of 4, 4 and 2, and an empty body as
            // the closing zero chunk alone. chunkSize must be above zero, or the loop would not
            // advance.
            for (size_t i = 0; i < body.size(); i += resp.chunkSize) {
                size_t n = std::min(resp.chunkSize, body.size() - i);
                char sz[32];
                std::snprintf(sz, sizeof sz, "%zx\r\n", n);
                out += sz;
                out.append(body, i, n);
                out += "\r\n";
            }
            out += "0\r\n\r\n";
        } else {
            out += body;
        }
    }
    if (!ioWrite(c.fd, c.ssl, out.data(), out.size())) return false;
    // A stalled response isn't counted as answered: the connection is held open after the write
    // until the client leaves or stop() is called.
    if (resp.action != Action::StallHead) {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mAnswered;
        mChanged.notify_all();
    }
    if (resp.action == Action::StallHead) {
        while (!mStopping && fill()) {
        }
        return false;
    }
    // closeSilently ends the connection without having announced it in the headers, so a client
    // that expects to reuse it finds it closed.
    if (resp.close || resp.closeSilently || resp.noContentLength || resp.http10) return false;
    return true;
}

// Copies bytes both ways between the client and a loopback port until one side ends. The preface
// is the success reply to send once the target is connected; an empty one means that the caller
// has already replied, and then no error is written either.
void FakeHttpServer::tunnel(Connection& c, int targetPort, const std::string& preface) {
    int target = connectLoopback(targetPort);
    if (target < 0) {
        std::string r = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        if (!preface.empty()) ioWrite(c.fd, nullptr, r.data(), r.size());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mTunnels;
    }
    if (!preface.empty()) ioWrite(c.fd, nullptr, preface.data(), preface.size());
    // The client may have sent its first tunnel bytes together with the request; they are already
    // in the buffer and must reach the target before anything newer.
    if (!c.buffer.empty()) ioWrite(target, nullptr, c.buffer.data(), c.buffer.size());
    c.buffer.clear();
    char buf[65536];
    pollfd fds[2] = {{c.fd, POLLIN, 0}, {target, POLLIN, 0}};
    while (!mStopping) {
        // Wakes at least every 200 ms, so stop() is noticed even when both sides are silent.
        if (::poll(fds, 2, 200) < 0) break;
        bool done = false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                // Hang-ups and errors are read too: recv() then returns what is left, or reports
                // the end, which closes the tunnel in both directions.
                ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                if (n <= 0 || !ioWrite(fds[1 - i].fd, nullptr, buf, static_cast<size_t>(n))) done = true;
            }
        }
        if (done) break;
    }
    ::close(target);
}

// Handles the SOCKS5 greeting and one connect request, then turns the connection into a tunnel. It
// returns false in each case, since no HTTP follows.
bool FakeHttpServer::serveSocks(Connection& c) {
    // Reads exactly n bytes and no more, so data that follows the handshake stays in the socket
    // for tunnel(). An empty string means that the stream ended or failed.
    auto readN = [&](size_t n) -> std::string {
        std::string out;
        char buf[512];
        while (out.size() < n) {
            ssize_t r = ::recv(c.fd, buf, std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0) return {};
            out.append(buf, static_cast<size_t>(r));
        }
        return out;
    };
    std::string greet = readN(2);
    if (greet.size() != 2) return false;
    // The client's list of login methods is read to clear it from the stream, and its content is
    // ignored. The reply selects method 0, no authentication.
    std::string methods = readN(static_cast<unsigned char>(greet[1]));
    // The length is passed separately because the reply contains a zero byte.
    ioWrite(c.fd, nullptr, "\x05\x00", 2);
    std::string req = readN(4);
    // Command 1 asks for an outgoing connection; the other commands end the connection.
    if (req.size() != 4 || req[1] != 0x01) return false;
    std::string host;
    // Address type 1 is four bytes of IPv4, and type 3 is a host name after a length byte. Other
    // types, such as IPv6, end the connection without a reply.
    if (req[3] == 0x01) {
        std::string a = readN(4);
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, a.data(), text, sizeof text);
        host = text;
    } else if (req[3] == 0x03) {
        std::string len = readN(1);
        if (len.empty()) return false;
        host = readN(static_cast<unsigned char>(len[0]));
    } else {
        return false;
    }
    std::string portBytes = readN(2);
    if (portBytes.size() != 2) return false;
    // High byte first: 0x1f 0x90 gives 8080. The casts keep bytes above 0x7f from turning
    // negative.
    int port = (static_cast<unsigned char>(portBytes[0]) << 8) | static_cast<unsigned char>(portBytes[1]);
    Request r;
    // Recorded under a made-up method, so tests find SOCKS connections in requests() next to the
    // HTTP ones.
    r.method = "SOCKS";
    r.target = host + ":" + std::to_string(port);
    r.connection = c.index;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRequests.push_back(r);
        mChanged.notify_all();
    }
    if (host != "127.0.0.1" && host != "localhost") {
        // Reply code 2 means that the connection isn't allowed.
        ioWrite(c.fd, nullptr, "\x05\x02\x00\x01\x00\x00\x00\x00\x00\x00", 10);
        return false;
    }
    // Success is reported before the target is connected, so a port where nobody listens shows up
    // to the client as a closed connection.
    ioWrite(c.fd, nullptr, "\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    tunnel(c, port, "");
    return false;
}

std::string FakeHttpServer::gzip(const std::string& in) {
    z_stream z{};
    // 31 is the largest window, 15 bits, plus 16 to ask for the gzip wrapper instead of the zlib
    // one.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the worst-case size, so the single deflate() call below can finish
    // without a loop.
    std::string out(deflateBound(&z, in.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer down to what was really written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace pf
