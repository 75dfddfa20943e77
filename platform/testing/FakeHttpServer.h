#pragma once

#include "platform/net/HTTPHeaders.h"
#include "platform/testing/RealTimeWait.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pf {

// A real HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: scripted routes, a raw log of every request,
// connection counting, keep-alive or close, chunked and gzip replies, redirects, stalls, resets, TLS, and
// the proxy forms (absolute request targets, CONNECT tunnels, SOCKS5) so clients can be tested through it.
// Each connection is served by a thread of its own; everything else is guarded by one lock.
class FakeHttpServer {
public:
    // The bytes as one gzip member, as replies marked gzip carry them.
    static std::string gzip(const std::string& bytes);

    struct Request {
        std::string method;
        std::string target; // as written in the request line
        std::string path;   // target without the query (or the path of an absolute target)
        std::string version;
        HTTPHeaders headers;
        std::string body;          // empty when bodies are not kept
        uint64_t bodySize = 0;     // bytes of the body as received (after de-chunking)
        int connection = 0;        // 1 for the first accepted connection, then 2, ...
        int indexOnConnection = 0; // 1 for the first request on its connection
        bool tls = false;
        std::string clientCertificateSubject; // with TLS and a client certificate
    };

    enum class Action {
        Reply,        // send the response
        Stall,        // read on but never answer (the connection stays open until the server stops)
        StallHead,    // send the head (and `body` as given) but never finish the body
        Close,        // close the connection without answering
        Reset,        // reset the connection (RST) without answering
        Raw,          // write `raw` verbatim, then close
        RawThenReset, // write `raw` verbatim, then reset the connection (RST)
    };

    struct Response {
        int status = 200;
        std::string reason; // default from the status
        HTTPHeaders headers;
        std::string body;
        Action action = Action::Reply;
        bool chunked = false; // send the body in chunks of `chunkSize`
        size_t chunkSize = 7;
        bool gzip = false;            // gzip the body and add "Content-Encoding: gzip"
        bool close = false;           // add "Connection: close" and close after the reply
        bool closeSilently = false;   // close after the reply without saying so
        bool http10 = false;          // answer with HTTP/1.0
        bool noContentLength = false; // body ends with the connection (implies close)
        std::string raw;
        static Response text(int status, const std::string& body);
        static Response redirect(int status, const std::string& location);
    };

    using Handler = std::function<Response(const Request&)>;

    struct Options {
        bool tls = false;
        std::string certificatePem; // server identity for TLS
        std::string privateKeyPem;
        std::string clientCAPem; // when set, clients must present a certificate issued by it
        bool keepBodies = true;  // false: count body bytes only (large uploads)
        bool proxy = false;      // accept CONNECT and SOCKS5 and tunnel to 127.0.0.1 targets
        int port = 0;            // the port to listen on when it is free; a free one otherwise (and for 0)
    };

    // TLS on 127.0.0.1 with a self-signed certificate (clients must not validate it).
    static Options selfSignedTLS();

    FakeHttpServer();
    explicit FakeHttpServer(Options options);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return mPort; }
    // "http://127.0.0.1:<port><path>" (or https with TLS).
    std::string url(const std::string& path = "/") const;

    // Routes match the path exactly ("*" as method matches any); the last added wins. Unrouted paths get 404.
    void route(const std::string& method, const std::string& path, Handler handler);
    void route(const std::string& path, Response response);
    void setDefaultHandler(Handler handler);

    // Authentication asked of requests to a path ("*": every path; a later call for the same path and side replaces
    // an earlier one, and one without schemes only removes it): as a server with 401, or (`proxy`) as the
    // proxy with 407 for requests addressed by absolute URL and for CONNECT (only "*" applies to CONNECT). Every
    // answer is checked; a wrong one is challenged again. NTLM's handshake is bound to its connection.
    struct Challenge {
        std::vector<std::string> schemes{"Basic"}; // offered in this order, one field each
        std::string realm = "fake realm";
        std::string user, password;
        std::string domain; // NTLM: the domain named in the challenge, and checked when not empty
        bool proxy = false;
        bool digestQop = true;        // offer qop "auth"
        int digestNonceUses = 0;      // above 0: a nonce serves this many requests, then the answer is marked stale
        bool ntlmRechallenge = false; // answer a refused NTLM message with a new challenge message
        std::string rawOffer;         // when set, offered verbatim instead of the schemes (bad challenges)
        // How the challenge itself is written: as HTTP/1.0, with "Connection: close", with a chunked body, with a
        // body that ends with the connection, with further header lines. The connection stays open after it
        // unless it says "close", its body ends with the connection, it is HTTP/1.0 without "keep-alive", or
        // `answerClosesSilently` closes it without saying so.
        bool answerHttp10 = false;
        bool answerCloses = false;
        bool answerClosesSilently = false;
        bool answerChunked = false;
        bool answerUntilClose = false;
        std::string answerChunks; // with `answerChunked`: the chunked body verbatim instead of one chunk
        HTTPHeaders answerHeaders;

        static Challenge make(const std::string& scheme, const std::string& realm, const std::string& user,
                              const std::string& password, const std::string& domain = {}, bool proxy = false);
    };
    void requireAuthentication(const std::string& path, Challenge challenge);
    // Answers accepted so far.
    int acceptedAuthorizations() const;

    std::vector<Request> requests() const;
    // Requests recorded so far; a request is recorded on arrival, before its answer is written.
    size_t requestCount() const;
    // Requests whose whole answer (status line, headers, body) has been written to the client; once a test sees
    // n of them, the client can read those answers without waiting for the server.
    size_t answeredCount() const;
    // Every byte received from clients, in order of arrival per connection (heads, and bodies when kept).
    std::string rawLog() const;
    int connectionCount() const;
    int openConnectionCount() const;
    int tunnelCount() const;
    // Blocks until `count` requests have arrived or `seconds` of real time have passed (a safety net only).
    bool waitForRequests(size_t count, double seconds = realTimeSafetyLimit()) const;

    void stop();

private:
    struct Connection;
    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);
    bool serveHttp(Connection& c);
    void tunnel(Connection& c, int targetPort, const std::string& preface);
    bool serveSocks(Connection& c);
    Response dispatch(const Request& request);
    // The fields of a challenge response when the request must authenticate and has not; empty when it may pass.
    std::vector<std::string> authenticate(const Request& request, Connection& c, bool* proxy,
                                          Challenge* challenged = nullptr);
    bool checkAnswer(const Challenge& ch, const Request& request, Connection& c, std::vector<std::string>* offers);
    std::string offer(const Challenge& ch, const std::string& scheme, bool stale);

    Options mOptions;
    int mListenFd = -1;
    int mPort = 0;
    void* mSslCtx = nullptr;
    std::thread mAcceptThread;
    std::atomic<bool> mStopping{false};

    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    std::vector<std::pair<std::pair<std::string, std::string>, Handler>> mRoutes;
    Handler mDefault;
    std::vector<Request> mRequests;
    size_t mAnswered = 0;
    std::string mRaw;
    int mConnections = 0;
    int mOpen = 0;
    int mTunnels = 0;
    std::vector<std::pair<std::string, Challenge>> mChallenges;
    struct NonceState {
        int uses = 0;
        unsigned lastCount = 0;
    };
    std::map<std::string, NonceState> mNonces;
    int mAccepted = 0;
    std::vector<std::shared_ptr<Connection>> mLive;
    std::vector<std::thread> mThreads;
};

} // namespace pf
