/*
 * Carries packets over a pair of streams: encodes one outgoing packet at a time into a write
 * cache, drains it as the write stream accepts bytes, and passes the read cache to the delegate.
 * connectToHost() takes the calling thread's run loop, on which stream events and write
 * completions then arrive. The flags tell the phase: 0 when closed, kOpening while connecting, the
 * two open bits alone once connected. An error or the end of either stream closes both.
 */
#include "core/network/NFStreamSocket.h"
#include "core/packets/ZRCommand.h"

#include "core/network/NFNetworkEnvironment.h"
#include "core/network/NFReadCache.h"
#include "core/network/NFStream.h"
#include "core/network/NFStreamSocketDelegate.h"
#include "core/network/NFWriteCache.h"
#include "core/packets/ZRPacketSendBase.h"
#include "core/services/ZRCoreServices.h"
#include "platform/base/RunLoop.h"
#include "platform/base/SequenceChecker.h"

#include <cstdio>

NFStreamSocket::NFStreamSocket() : mReadCache(new NFReadCache), mWriteCache(new NFWriteCache) {}

std::shared_ptr<NFStreamSocket> NFStreamSocket::create() {
    return std::shared_ptr<NFStreamSocket>(new NFStreamSocket());
}

NFStreamSocket::~NFStreamSocket() {
    // Closing here reports nothing to the delegate: the socket is already gone for everyone.
    mDelegate.reset();
    // The last owner may let go on any thread.
    mThreadChecker.detach();
    close();
}

// True means that the attempt has started; streamSocketDidOpen() reports success later. The
// failures here come before the flags are set, so close() cleans up without telling the delegate.
bool NFStreamSocket::connectToHost(const std::string& host, std::uint32_t port) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (mReadStream && mWriteStream) return false;
    std::shared_ptr<NFReadStream> readStream;
    std::shared_ptr<NFWriteStream> writeStream;
    ZRCoreServices::networkEnvironment()->createStreamPair(host, port, readStream, writeStream);
    mReadStream = readStream;
    mWriteStream = writeStream;
    if (!mReadStream || !mWriteStream) {
        close();
        return false;
    }
    // The callbacks do not keep the socket alive; each keeps it for its own duration.
    std::weak_ptr<NFStreamSocket> weak = shared();
    const bool readClient = mReadStream->setClient([weak](NFStream* stream, NFStreamEvent event) {
        if (!stream) return;
        if (auto socket = weak.lock()) socket->readStreamHandleEvent(stream, event);
    });
    const bool writeClient = mWriteStream->setClient([weak](NFStream* stream, NFStreamEvent event) {
        if (!stream) return;
        if (auto socket = weak.lock()) socket->writeStreamHandleEvent(stream, event);
    });
    if (!readClient || !writeClient) {
        close();
        return false;
    }
    auto loop = pf::RunLoop::current();
    mRunLoop = loop;
    mReadStream->scheduleInRunLoop(loop.get());
    mWriteStream->scheduleInRunLoop(loop.get());
    // Set before the streams open, so that an event during open() finds kOpening in place.
    mStreamFlags = kOpening;
    mIdleTimeInterval = kIdleReset;
    mReadStream->open();
    mWriteStream->open();
    return true;
}

void NFStreamSocket::close() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    auto loop = mRunLoop.lock();
    // Moving the stream out empties the member first, so a nested close() or a late event finds
    // nothing to act on.
    if (auto stream = std::move(mReadStream)) {
        if (loop) stream->unscheduleFromRunLoop(loop.get());
        stream->setClient(nullptr);
        stream->close();
    }
    if (auto stream = std::move(mWriteStream)) {
        if (loop) stream->unscheduleFromRunLoop(loop.get());
        stream->setClient(nullptr);
        stream->close();
    }
    // The flags are cleared before the delegate is told, so one connection gives one
    // streamSocketDidClose(), even if the delegate calls close() again.
    if (mStreamFlags != 0) {
        mStreamFlags = 0;
        if (auto delegate = mDelegate.lock()) delegate->streamSocketDidClose(shared());
    }
}

void NFStreamSocket::readIfHasBytesAvaible() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (!mReadStream) return;
    if (mReadCache->readFromStream(*mReadStream) == NFReadCache::kReadThrough) {
        if (auto delegate = mDelegate.lock()) delegate->streamSocketDidReadCache(shared(), *mReadCache);
    }
}

void NFStreamSocket::packetDidFinishWriting(const std::shared_ptr<ZRPacketSendBase>& packet) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (auto delegate = mDelegate.lock()) delegate->streamSocketDidWritePacket(shared(), packet);
}

NFWriteResult NFStreamSocket::writeIfCanAcceptBytes() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (mWriteCache->isWritten() || !mWriteStream) return kWriteNothing;
    const NFWriteResult result = mWriteCache->writeToStream(*mWriteStream);
    if (result != kWriteComplete) return result;
    // Frees the slot before the completion is reported, so the delegate can write the next packet
    // from its callback.
    auto packet = std::move(mWritingPacket);
    mWritingPacket.reset();
    if (packet && packet->commandId() == ZRCommand::Heartbeat) mIdleTimeInterval = kIdleReset;
    // The delegate hears of the completion on a later pass of the run loop, never inside this call.
    if (auto loop = mRunLoop.lock()) {
        auto self = shared();
        loop->performAfterDelay([self, packet] { self->packetDidFinishWriting(packet); }, 0, {pf::kRunLoopCommonModes},
                                this);
    }
    return kWriteComplete;
}

bool NFStreamSocket::isWritable() const {
    return !mWritingPacket && isConnected() && mWriteCache->isWritten();
}

// kWriteComplete here means that the packet was taken, not that its bytes are out: the rest
// follows on CanAcceptBytes or checkTimeout(), and streamSocketDidWritePacket() marks the end. A
// call refused because a packet is under way still pushes that packet's bytes.
NFWriteResult NFStreamSocket::writePacket(const std::shared_ptr<ZRPacketSendBase>& packet) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    NFWriteResult result = kWriteNothing;
    if (packet && isWritable()) {
        mWritingPacket = packet;
        packet->encodeToCache(*mWriteCache);
        result = kWriteComplete;
    }
    writeIfCanAcceptBytes();
    return result;
}

void NFStreamSocket::handleStreamOpened() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    // The first OpenCompleted stops here and the second passes, whichever stream it comes from.
    // Dropping kOpening then makes a repeated event fail this test.
    if (mStreamFlags != (kOpening | kReadOpen | kWriteOpen)) return;
    mStreamFlags = kReadOpen | kWriteOpen;
    if (auto delegate = mDelegate.lock()) delegate->streamSocketDidOpen(shared());
}

void NFStreamSocket::readStreamHandleEvent(NFStream* stream, NFStreamEvent event) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    // An event of a stream from an earlier connection is dropped; otherwise its error would close
    // the new one.
    if (stream != mReadStream.get()) return;
    switch (event) {
    case NFStreamEvent::OpenCompleted:
        mStreamFlags |= kReadOpen;
        handleStreamOpened();
        break;
    case NFStreamEvent::HasBytesAvailable:
        readIfHasBytesAvaible();
        break;
    case NFStreamEvent::ErrorOccurred:
    case NFStreamEvent::EndEncountered:
        close();
        break;
    default:
        break;
    }
}

void NFStreamSocket::writeStreamHandleEvent(NFStream* stream, NFStreamEvent event) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (stream != mWriteStream.get()) return;
    switch (event) {
    case NFStreamEvent::OpenCompleted:
        mStreamFlags |= kWriteOpen;
        handleStreamOpened();
        break;
    case NFStreamEvent::CanAcceptBytes:
        writeIfCanAcceptBytes();
        break;
    case NFStreamEvent::ErrorOccurred:
    case NFStreamEvent::EndEncountered:
        close();
        break;
    default:
        break;
    }
}

// Each call adds kIdleStep, so time is counted in calls and the caller has to keep a steady pace.
// Giving up is only answered here; closing is left to the caller. Past kHeartbeatDue the answer
// stays the same until a heartbeat has been written or kGiveUp is reached.
NFStreamSocket::TimeoutResult NFStreamSocket::checkTimeout() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (mStreamFlags == 0) return kTimeoutQuiet;
    mIdleTimeInterval += kIdleStep;
    if (mIdleTimeInterval >= kGiveUp) return kTimeoutGiveUp;
    // Tries again to send waiting bytes, without relying on CanAcceptBytes alone.
    if (isConnected() && !mWriteCache->isWritten()) writeIfCanAcceptBytes();
    return mIdleTimeInterval >= kHeartbeatDue ? kTimeoutHeartbeatDue : kTimeoutQuiet;
}

std::string NFStreamSocket::description() const {
    char text[160];
    std::snprintf(text, sizeof text, " flags: %u | writable: %s | idle time: %f", static_cast<unsigned>(mStreamFlags),
                  isWritable() ? "YES" : "NO", mIdleTimeInterval);
    return pf::Object::description() + text;
}
