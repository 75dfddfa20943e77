#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class Error;
class FdSource;
class HTTPMessage;
class HTTPResponse;
class InputStream;
class RunLoop;
class RunLoopSource;
struct HTTPConnection;
struct SocketAddress;

// TLS options of a stream. Validation is on unless switched off; a client identity is its certificate (first of
// `certificateChainPem`) with `privateKeyPem`, followed by further chain certificates.
struct TLSSettings {
    bool validatesCertificateChain = true;
    std::string peerName; // host name to check; the URL's host when empty
    std::vector<std::string> certificateChainPem;
    std::string privateKeyPem;
};

// Proxy of a stream.
struct ProxySettings {
    enum class Type { None, HTTP, HTTPS, SOCKS };
    Type type = Type::None;
    std::string host;
    int port = 0;
};

// A read stream for one HTTP exchange: it sends the request message and its body (pulled from an input stream in
// short reads) and delivers the response head and body. I/O runs on the run loop and in the mode that scheduled
// the stream, and events are delivered there; unscheduling pauses both. Streams marked persistent that carry the
// same stream id share one network connection: a new stream takes over the connection of the earlier stream with
// that id while the earlier one is still open and its exchange has ended on a reusable connection.
// All calls are made on the scheduling thread, except requestBytesWritten() which may be read from anywhere.
class HTTPReadStream : public std::enable_shared_from_this<HTTPReadStream> {
public:
    enum Event : unsigned {
        kEventOpenCompleted = 1,
        kEventHasBytesAvailable = 2,
        kEventErrorOccurred = 8,
        kEventEndEncountered = 16,
        // Given only to clients that ask for them: the response head has arrived (once), and request body bytes
        // were written since the last such event (see requestBytesWritten()).
        kEventResponseHeaderReceived = 32,
        kEventBodyBytesWritten = 64,
    };
    enum class Status { NotOpen, Opening, Open, AtEnd, Closed, Error };
    using Client = std::function<void(HTTPReadStream& stream, Event event)>;

    static std::shared_ptr<HTTPReadStream> create(std::shared_ptr<HTTPMessage> message,
                                                  std::shared_ptr<InputStream> body = nullptr);
    ~HTTPReadStream();
    HTTPReadStream(const HTTPReadStream&) = delete;
    HTTPReadStream& operator=(const HTTPReadStream&) = delete;

    // Settings, taken at open().
    void setTLSSettings(const TLSSettings& settings);
    void setProxy(const ProxySettings& proxy);
    void setPersistent(bool persistent) { mPersistent = persistent; }
    void setStreamID(long id) { mStreamID = id; }
    long streamID() const { return mStreamID; }

    // The client is called for the events in `events`; an empty client removes it.
    void setClient(unsigned events, Client client);
    void scheduleInRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& mode);
    void removeFromRunLoop();

    // Starts the exchange; false when the stream cannot start (already opened, or no message).
    bool open();
    // Ends the exchange; a connection whose exchange ended cleanly stays available to the next stream with the
    // same id only while this stream is open, so closing it closes the connection.
    void close();

    bool hasBytesAvailable() const;
    // Up to `length` body bytes; 0 at the end (or when nothing is buffered yet), -1 after an error.
    long read(uint8_t* buffer, size_t length);
    // Every body byte buffered, added to the end of `bytes`; answers how many (0 as read() does), -1 after an error.
    // An empty `bytes` takes the stream's buffer over without a copy, the stream keeping the storage `bytes` had:
    // a reader passing the same spare string each time keeps two buffers going back and forth.
    long readAvailable(std::string& bytes);

    // The response head once complete; nullptr before.
    std::shared_ptr<HTTPResponse> responseHeader() const;
    // Body bytes of the request written to the connection so far.
    uint64_t requestBytesWritten() const { return mBodyBytesWritten.load(); }
    Status status() const { return mStatus; }
    std::shared_ptr<Error> error() const { return mError; }
    // True when this exchange travels on a connection taken over from an earlier stream.
    bool reusedConnection() const { return mReused; }
    // True when the exchange has ended and its connection may carry another one (the reply was read whole and
    // allowed keep-alive, and the peer has not closed the connection since).
    bool canCarryAnotherExchange() const;
    // Leaves the run loop, and stops watching the connection while it waits for a later stream with the same id:
    // nothing is heard of it meanwhile (the later stream checks that it is still alive before it takes it over).
    void parkUnwatched();
    // True once any byte of the reply has arrived.
    bool receivedResponseBytes() const { return mAnyResponseBytes; }
    // True when the exchange failed because the peer closed the connection (in order, not with a reset) before
    // the reply's head was complete.
    bool closedByPeerBeforeReply() const { return mClosedBeforeReply; }

    // Number of network connections opened by all streams of the process (for tests and diagnostics).
    static long connectionsOpened();
    // Adds a trusted root certificate (PEM) to the store used when validating servers.
    static void addTrustedRootCertificate(const std::string& pem);
    static void removeTrustedRootCertificates();

    struct Parser;
    struct RefusalReader;

private:
    HTTPReadStream() = default;
    bool connectTo(const SocketAddress& address);
    void connectResolved(const std::optional<SocketAddress>& address);
    void attachSources();
    void detachSources();
    void onSocket(unsigned events);
    void drive();
    bool driveConnect();
    bool driveProxy();
    std::string connectRequest() const;
    // The proxy's 407 answer to CONNECT has been read; the connection is kept for the next CONNECT or not.
    void endProxyRefusal(bool keepConnection);
    bool driveTLS();
    // Answers whether any bytes went out.
    bool driveWrite();
    void driveRead();
    void fail(std::shared_ptr<Error> error);
    void failEndedEarly();
    void failErrno(int err);
    void updateInterest();
    void deliverPending();
    void messageComplete();

    std::shared_ptr<HTTPMessage> mMessage;
    std::shared_ptr<InputStream> mBody;
    TLSSettings mTLS;
    ProxySettings mProxy;
    bool mPersistent = false;
    long mStreamID = 0;
    unsigned mClientEvents = 0;
    Client mClient;

    std::shared_ptr<RunLoop> mRunLoop;
    std::string mMode;
    std::shared_ptr<FdSource> mFdSource;
    std::shared_ptr<RunLoopSource> mSignal;

    std::shared_ptr<HTTPConnection> mConn;
    bool mReused = false;
    Status mStatus = Status::NotOpen;
    std::shared_ptr<Error> mError;
    bool mErrorDelivered = false;
    bool mEndDelivered = false;
    bool mHeadDelivered = false;
    uint64_t mBodyBytesReported = 0;

    // Writing
    std::string mOut; // the head, until written
    size_t mOutOffset = 0;
    std::vector<char> mChunk; // the piece of the body being written
    size_t mChunkOffset = 0;
    size_t mChunkLength = 0;
    bool mBodyDone = true;
    bool mBodyOpened = false;
    std::atomic<uint64_t> mBodyBytesWritten{0};
    bool mWriteStopped = false;

    // Reading
    std::unique_ptr<Parser> mParser;
    std::unique_ptr<RefusalReader> mRefusal; // a proxy's refusal of CONNECT being read through
    std::shared_ptr<HTTPResponse> mResponse;
    std::string mBodyBuffer;
    size_t mBodyOffset = 0;
    bool mMessageComplete = false;
    bool mAnyResponseBytes = false;
    bool mClosedBeforeReply = false;
};

} // namespace pf
