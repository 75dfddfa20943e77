/*
 * Runs one non-blocking TCP socket and presents it as a read and a write stream. Both streams own
 * a shared Connection, which holds the descriptor, the status and the run loop source. Opening
 * either stream starts a name lookup or a connect; the loop's events then settle the connect and
 * afterwards become callbacks to the streams' clients. A read or write that meets a failure or the
 * end changes the status at once, and the clients hear of it on a later pass of the loop.
 */
#include "core/network/NFSocketStreamPair.h"

#include "core/network/NFStream.h"
#include "platform/base/FdSource.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/net/NameResolver.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class TcpReadStream;
class TcpWriteStream;

// The connection both streams share. Everything runs on the thread of the run loop the streams are scheduled on.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::string host, std::uint32_t port, std::shared_ptr<pf::NameResolver> resolver)
        : mHost(std::move(host)), mPort(port), mResolver(std::move(resolver)) {}
    ~Connection() { shutdown(); }

    // Raw pointers, because the streams own the connection and owning pointers back would keep all
    // three alive. Each stream's destructor sets its pointer to null, hence the tests before use.
    TcpReadStream* reader = nullptr;
    TcpWriteStream* writer = nullptr;

    void open();
    void schedule(pf::RunLoop* runLoop);
    void unschedule(pf::RunLoop* runLoop);
    void streamClosed();
    void shutdown();
    void wantWritable();
    void fail(int error);
    void reachedEnd();

    int fd() const { return mFd.get(); }
    NFStreamStatus status() const { return mStatus; }
    int error() const { return mError; }

private:
    void connectTo(const pf::SocketAddress& address);
    void watch(pf::RunLoop& runLoop);
    void handleEvents(unsigned events);
    void deliverLater(std::function<void()> fn);
    void completeOpen();

    std::string mHost;
    std::uint32_t mPort;
    std::shared_ptr<pf::NameResolver> mResolver; // the shared resolver when null
    pf::UniqueFd mFd;
    NFStreamStatus mStatus = NFStreamStatus::NotOpen;
    int mError = 0;
    std::shared_ptr<pf::FdSource> mSource;
    std::weak_ptr<pf::RunLoop> mRunLoop;
    bool mEndReported = false;
};

// What the read and the write stream of one connection share: opening, closing, status, client and scheduling.
template <class Interface> class TcpStream : public Interface {
public:
    explicit TcpStream(std::shared_ptr<Connection> connection) : mConnection(std::move(connection)) {}

    void emit(NFStreamEvent event) {
        if (mClosed || !mClient) return;
        auto client = mClient; // the client may replace itself or close the stream while it runs
        client(this, event);
    }

    void open() override {
        if (mOpened || mClosed) return;
        mOpened = true;
        mConnection->open();
    }
    void close() override {
        if (mClosed) return;
        // Marked closed before the connection is told, since streamClosed() reads status() to
        // decide whether the socket can go.
        mClosed = true;
        mClient = nullptr;
        mConnection->streamClosed();
    }
    NFStreamStatus status() const override {
        if (mClosed) return NFStreamStatus::Closed;
        return mOpened ? mConnection->status() : NFStreamStatus::NotOpen;
    }
    int error() const override { return mConnection->error(); }
    bool setClient(NFStream::Client client) override {
        mClient = std::move(client);
        return true;
    }
    void scheduleInRunLoop(pf::RunLoop* runLoop) override { mConnection->schedule(runLoop); }
    void unscheduleFromRunLoop(pf::RunLoop* runLoop) override { mConnection->unschedule(runLoop); }

protected:
    std::shared_ptr<Connection> mConnection;
    NFStream::Client mClient;
    bool mClosed = false;
    bool mOpened = false;
};

class TcpReadStream : public TcpStream<NFReadStream> {
public:
    using TcpStream::TcpStream;
    // The back pointer is cleared first, so that streamClosed() passes over this half-destroyed
    // stream and judges by the writer alone.
    ~TcpReadStream() override {
        mConnection->reader = nullptr;
        if (!mClosed) mConnection->streamClosed();
    }

    bool hasBytesAvailable() override {
        if (mClosed || mConnection->status() != NFStreamStatus::Open) return false;
        pollfd p{mConnection->fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
    long read(std::uint8_t* buffer, std::size_t maxLength) override {
        // A zero maxLength has to stop here: recv() would return 0 for it, which the loop below
        // takes for the end of the stream.
        if (mClosed || mConnection->status() != NFStreamStatus::Open || maxLength == 0)
            return mConnection->status() == NFStreamStatus::Error ? -1 : 0;
        while (true) {
            const ssize_t n = ::recv(mConnection->fd(), buffer, maxLength, 0);
            if (n > 0) return static_cast<long>(n);
            if (n == 0) {
                mConnection->reachedEnd();
                return 0;
            }
            if (errno == EINTR) continue;
            // Nothing has arrived yet. The caller gets the same 0 as at the end of the stream, but
            // the status is still Open here and AtEnd after reachedEnd().
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            mConnection->fail(errno);
            return -1;
        }
    }
};

class TcpWriteStream : public TcpStream<NFWriteStream> {
public:
    using TcpStream::TcpStream;
    ~TcpWriteStream() override {
        mConnection->writer = nullptr;
        if (!mClosed) mConnection->streamClosed();
    }

    bool hasSpaceAvailable() override {
        if (mClosed || mConnection->status() != NFStreamStatus::Open) return false;
        pollfd p{mConnection->fd(), POLLOUT, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
    }
    long write(const std::uint8_t* buffer, std::size_t length) override {
        if (mClosed || mConnection->status() != NFStreamStatus::Open) return -1;
        while (true) {
            // MSG_NOSIGNAL turns a write to a connection the peer has closed into EPIPE, which
            // goes to fail(), instead of a SIGPIPE that by default ends the process.
            const ssize_t n = ::send(mConnection->fd(), buffer, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                // With 1000 bytes offered and 600 taken, the caller gets 600, has to offer the
                // other 400 again, and hears CanAcceptBytes when there is room.
                if (static_cast<std::size_t>(n) < length) mConnection->wantWritable();
                return static_cast<long>(n);
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                mConnection->wantWritable();
                return 0;
            }
            mConnection->fail(errno);
            return -1;
        }
    }
};

// A numeric host is connected to at once; a name is looked up off this thread (a slow resolver must not hold the
// run loop that also drives ticks, heartbeats and time-outs) and connected to when its address comes back.
void Connection::open() {
    if (mStatus != NFStreamStatus::NotOpen) return;
    mStatus = NFStreamStatus::Opening;
    if (auto address = pf::NameResolver::numericAddress(mHost, static_cast<int>(mPort))) {
        connectTo(*address);
        return;
    }
    auto loop = mRunLoop.lock();
    if (!loop) loop = pf::RunLoop::current();
    std::weak_ptr<Connection> weak = weak_from_this();
    auto resolved = [weak](std::optional<pf::SocketAddress> address) {
        auto self = weak.lock();
        // The answer can come late, when the connection is gone, closed, failed or already has a
        // socket. The weak pointer keeps a pending lookup from holding the connection alive.
        if (!self || self->mStatus != NFStreamStatus::Opening || self->mFd.valid()) return;
        if (address)
            self->connectTo(*address);
        else
            self->fail(EHOSTUNREACH);
    };
    pf::NameResolver::resolve(mResolver, mHost, static_cast<int>(mPort), loop, std::move(resolved));
}

void Connection::connectTo(const pf::SocketAddress& address) {
    mFd.reset(::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!mFd) {
        fail(errno);
        return;
    }
    const int one = 1;
    ::setsockopt(mFd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int rc;
    do {
        rc = ::connect(mFd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    } while (rc != 0 && errno == EINTR);
    // EINPROGRESS is the usual answer of a non-blocking connect. Immediate success also goes
    // through watch(), so handleEvents() completes the opening in both cases.
    if (rc != 0 && errno != EINPROGRESS) {
        fail(errno);
        return;
    }
    if (auto loop = mRunLoop.lock()) watch(*loop);
}

// Starts with writability alone, the sign that a non-blocking connect has finished, well or badly.
// completeOpen() then moves the interest to reading.
void Connection::watch(pf::RunLoop& runLoop) {
    std::weak_ptr<Connection> weak = weak_from_this();
    mSource = pf::FdSource::create(mFd.get(), pf::FdSource::kWritable, [weak](pf::FdSource&, unsigned events) {
        if (auto self = weak.lock()) self->handleEvents(events);
    });
    runLoop.addSource(mSource, pf::kRunLoopCommonModes);
}

void Connection::schedule(pf::RunLoop* runLoop) {
    // The first stream to be scheduled picks the loop for both; the partner's call returns here.
    if (!runLoop || !mRunLoop.expired()) return;
    mRunLoop = runLoop->shared_from_this();
    if (mFd && !mSource && mStatus == NFStreamStatus::Opening) watch(*runLoop);
}

// Stops events for both streams, as they share one source. deliverLater() needs the loop too, so a
// failure after this changes the status without a callback.
void Connection::unschedule(pf::RunLoop* runLoop) {
    auto loop = mRunLoop.lock();
    if (!loop || loop.get() != runLoop) return;
    if (mSource) {
        mSource->invalidate();
        mSource.reset();
    }
    mRunLoop.reset();
}

void Connection::deliverLater(std::function<void()> fn) {
    if (auto loop = mRunLoop.lock()) {
        std::weak_ptr<Connection> weak = weak_from_this();
        loop->perform([weak, fn = std::move(fn)] {
            if (weak.lock()) fn();
        });
    }
}

// The first failure wins, and later ones do not replace its code. A code of 0 becomes EIO, since 0
// from error() means that nothing failed.
void Connection::fail(int error) {
    if (mStatus == NFStreamStatus::Error || mStatus == NFStreamStatus::Closed) return;
    mStatus = NFStreamStatus::Error;
    mError = error ? error : EIO;
    if (mSource) mSource->setInterest(0);
    // Reported on a later pass, never inside the caller's read or write.
    deliverLater([this] {
        if (writer) writer->emit(NFStreamEvent::ErrorOccurred);
        if (reader) reader->emit(NFStreamEvent::ErrorOccurred);
    });
}

// Comes from a recv() that returned 0. From here on reads answer 0 and writes -1, even before the
// clients have been told.
void Connection::reachedEnd() {
    if (mStatus != NFStreamStatus::Open || mEndReported) return;
    mEndReported = true;
    mStatus = NFStreamStatus::AtEnd;
    if (mSource) mSource->setInterest(0);
    deliverLater([this] {
        if (reader) reader->emit(NFStreamEvent::EndEncountered);
        if (writer) writer->emit(NFStreamEvent::EndEncountered);
    });
}

void Connection::wantWritable() {
    if (mSource && mStatus == NFStreamStatus::Open)
        mSource->setInterest(pf::FdSource::kReadable | pf::FdSource::kWritable);
}

// A callback may close the streams, so the status is read again before the next one.
// CanAcceptBytes comes last, when both clients have had OpenCompleted. The local keep holds the
// connection in case a client releases the streams.
void Connection::completeOpen() {
    mStatus = NFStreamStatus::Open;
    if (mSource) mSource->setInterest(pf::FdSource::kReadable);
    auto keep = shared_from_this();
    if (writer) writer->emit(NFStreamEvent::OpenCompleted);
    if (reader && mStatus == NFStreamStatus::Open) reader->emit(NFStreamEvent::OpenCompleted);
    if (writer && mStatus == NFStreamStatus::Open) writer->emit(NFStreamEvent::CanAcceptBytes);
}

void Connection::handleEvents(unsigned events) {
    auto keep = shared_from_this();
    if (mStatus == NFStreamStatus::Opening) {
        // Writability does not tell success from failure; SO_ERROR does, with 0 for a finished
        // connect or a code such as ECONNREFUSED.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(mFd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) {
            fail(error);
            return;
        }
        if (events & (pf::FdSource::kWritable | pf::FdSource::kReadable)) completeOpen();
        return;
    }
    if (mStatus != NFStreamStatus::Open) return;
    if (events & pf::FdSource::kError) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(mFd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            fail(error);
            return;
        }
    }
    if (events & pf::FdSource::kWritable) {
        // A connected socket is writable most of the time, so lasting interest would wake the loop
        // for nothing. It is dropped before the client runs, because a short write there sets it
        // again through wantWritable(), and dropping it afterwards would lose that request.
        if (mSource) mSource->setInterest(pf::FdSource::kReadable);
        if (writer) writer->emit(NFStreamEvent::CanAcceptBytes);
    }
    // A hang-up is passed on as readable: the reader takes what is still buffered, then gets 0 and
    // so comes to reachedEnd().
    if (mStatus == NFStreamStatus::Open && (events & (pf::FdSource::kReadable | pf::FdSource::kHangUp)) && reader)
        reader->emit(NFStreamEvent::HasBytesAvailable);
}

// A missing stream counts as closed. While one of the two is still open the socket stays, so one
// direction can outlive the other.
void Connection::streamClosed() {
    if (reader && reader->status() != NFStreamStatus::Closed) return;
    if (writer && writer->status() != NFStreamStatus::Closed) return;
    shutdown();
}

// The source goes before the descriptor, since the system may reuse a closed descriptor's number
// while the loop still watches it. An Error status is kept. A second call, as from the destructor,
// finds nothing left to release.
void Connection::shutdown() {
    if (mSource) {
        mSource->invalidate();
        mSource.reset();
    }
    mFd.reset();
    if (mStatus != NFStreamStatus::Error) mStatus = NFStreamStatus::Closed;
}

} // namespace

bool NFSocketStreamPair::createPair(const std::string& host, std::uint32_t port,
                                    std::shared_ptr<NFReadStream>& readStream,
                                    std::shared_ptr<NFWriteStream>& writeStream,
                                    std::shared_ptr<pf::NameResolver> resolver) {
    readStream.reset();
    writeStream.reset();
    if (host.empty() || port == 0 || port > 65535) return false;
    // Nothing touches the network until one of the streams is opened.
    auto connection = std::make_shared<Connection>(host, port, std::move(resolver));
    auto reader = std::make_shared<TcpReadStream>(connection);
    auto writer = std::make_shared<TcpWriteStream>(connection);
    connection->reader = reader.get();
    connection->writer = writer.get();
    readStream = reader;
    writeStream = writer;
    return true;
}
