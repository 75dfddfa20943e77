#pragma once

#include "platform/net/URLRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pf {

class Error;
class HTTPReadStream;
class RunLoop;
class Timer;
class URLConnection;

// What a URL connection tells its delegate, on the run loop it was scheduled on. Every call is optional.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    // A reply head (after redirects); the data collected so far should start anew.
    virtual void connectionDidReceiveResponse(URLConnection&, const std::shared_ptr<HTTPURLResponse>&) {}
    virtual void connectionDidReceiveData(URLConnection&, const std::string&) {}
    // Body bytes written: this time, in all, and the body's size.
    virtual void connectionDidSendBodyData(URLConnection&, long long, long long, long long) {}
    virtual void connectionDidFinishLoading(URLConnection&) {}
    virtual void connectionDidFailWithError(URLConnection&, const std::shared_ptr<Error>&) {}
};

// One asynchronous HTTP(S) load on the network layer's HTTP stream (its sockets, TLS, proxies and errors). The
// connection keeps itself and its delegate alive until it finishes, fails or is cancelled; after cancel() nothing
// more is called. Redirects are followed, each hop first offered to the redirect hook when one is set (refused,
// the redirect reply is the reply). Server certificates are validated; when validation fails and a server-trust
// hook is set, the hook decides whether to trust the server anyway. A load that makes no progress for the
// request's time-out (on the shared clock) fails with -1001. Errors are in "NSURLErrorDomain" (URLErrors.h).
// Plain HTTP connections are kept alive: a reply read whole that allows keep-alive leaves its connection idle in a
// small pool of the thread (a few per host and port), and the next load there to the same host and port takes it
// over; a load whose taken-over connection fails before any byte of the reply is sent again once on a new one.
// Use it on one thread: the one whose run loop it is scheduled on.
class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    // Answers whether to follow the redirect to `next`.
    using RedirectHook =
        std::function<bool(URLConnection&, const URLRequest& next, const HTTPURLResponse& redirectResponse)>;
    // Answers whether to trust a server whose certificate failed validation.
    using ServerTrustHook = std::function<bool(URLConnection&, const std::string& host, int port)>;

    // A connection started at once on the current thread's run loop in the default mode; nullptr when the request
    // has no URL.
    static std::shared_ptr<URLConnection> connectionWithRequest(const URLRequest& request,
                                                                std::shared_ptr<URLConnectionDelegate> delegate);
    // As connectionWithRequest; without startImmediately it waits for start() (schedule it first if it is to run
    // elsewhere than the current run loop's default mode).
    static std::shared_ptr<URLConnection>
    create(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate, bool startImmediately = true);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Loads the request on the calling thread, running its run loop in a private mode until the load ends.
    // Answers the body, or nothing on a failure (then `error` tells why); an HTTP error status is a reply.
    static std::optional<std::string> sendSynchronousRequest(const URLRequest& request,
                                                             std::shared_ptr<HTTPURLResponse>* response,
                                                             std::shared_ptr<Error>* error);
    // The private run-loop mode of synchronous loads.
    static constexpr const char* kSynchronousRunLoopMode = "KMURLConnectionSynchronousRunLoopMode";

    void scheduleInRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& mode);
    void start();
    void cancel();

    void setRedirectHook(RedirectHook hook) { mRedirectHook = std::move(hook); }
    void setServerTrustHook(ServerTrustHook hook) { mTrustHook = std::move(hook); }

    const URLRequest& originalRequest() const { return mOriginal; }
    // The request of the hop under way (after redirects).
    const URLRequest& currentRequest() const { return mCurrent; }

private:
    URLConnection(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate);
    void startHop(bool mayReuse = true);
    void handleEvent(HTTPReadStream& stream, unsigned event);
    void handleHead(HTTPReadStream& stream);
    bool followRedirect(const HTTPURLResponse& response);
    void handleStreamError(HTTPReadStream& stream);
    void touch();
    void fail(std::shared_ptr<Error> error);
    void finish();
    void stopStream();
    void end();

    URLRequest mOriginal;
    URLRequest mCurrent;
    std::shared_ptr<URLConnectionDelegate> mDelegate;
    std::shared_ptr<URLConnection> mSelf; // kept while the load runs
    RedirectHook mRedirectHook;
    ServerTrustHook mTrustHook;
    std::shared_ptr<RunLoop> mRunLoop;
    std::string mMode;
    std::shared_ptr<HTTPReadStream> mStream;
    std::shared_ptr<Timer> mTimer;
    bool mStarted = false;
    bool mEnded = false;
    bool mValidates = true;
    bool mRetried = false; // a load on a taken-over connection was sent again
    int mRedirects = 0;
    uint64_t mBytesWritten = 0;
    std::string mSpareBuffer; // storage the stream takes back at the next read
};

} // namespace pf
