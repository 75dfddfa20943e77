/*
 * Gives requests their shared behaviour: encoding into the write cache, comparison, time-out
 * counting and passing the reply to the delegate. The command id and rid are written first and are
 * also what a reply header is matched against.
 */
#include "core/packets/ZRPacketSendBase.h"

#include "core/network/NFWriteCache.h"
#include "core/packets/NFPacketHeader.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/packets/ZRPacketSendDelegate.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"

ZRPacketSendBase::ZRPacketSendBase(std::uint32_t commandId, std::uint32_t flags)
    : mCommandId(commandId), mFlags(flags) {}

ZRPacketSendBase::~ZRPacketSendBase() = default;

const char* ZRPacketSendBase::className() const {
    return "ZRPacketSendBase";
}

std::shared_ptr<pf::Dictionary> ZRPacketSendBase::packetBody() const {
    return nullptr;
}

void ZRPacketSendBase::encodeToCache(NFWriteCache& cache) const {
    cache.beginEncoding();
    cache.appendInt32(mCommandId);
    cache.appendInt32(mRid);
    if (auto body = packetBody()) {
        if (auto text = pf::PlatformJson::stringWithJSONObject(body); text && !text->empty())
            cache.appendBytes(text->data(), static_cast<std::uint32_t>(text->size()));
    }
    cache.finishEncoding();
}

bool ZRPacketSendBase::isEqual(const pf::Object& other) const {
    if (&other == this) return true;
    const auto* packet = dynamic_cast<const ZRPacketSendBase*>(&other);
    if (!packet) return false;
    // This comes before the command test, so two key requests with different commands still count
    // as equal.
    if (isKey() && packet->isKey()) return true;
    if (mCommandId != packet->mCommandId) return false;
    if (mRid == packet->mRid) return true;
    // The command matches but the rid differs here, so only this object's own flag decides.
    return isExclusive();
}

// Equality is not symmetric in the exclusive flag and ignores the command for key requests, so every
// request shares one hash.
std::size_t ZRPacketSendBase::hash() const {
    return 0;
}

bool ZRPacketSendBase::checkTimeout() {
    // With steps of 5 and a limit of 25, the fifth tick reaches 25 and still returns false; the
    // sixth reaches 30 and returns true.
    mRoutingTime += kTickStep;
    return mRoutingTime > kTimeoutLimit;
}

bool ZRPacketSendBase::correspondsToHeader(const NFPacketHeader& header) const {
    return header.command == mCommandId && header.rid == mRid;
}

void ZRPacketSendBase::didSendToNetwork() {}

void ZRPacketSendBase::didReceiveResponse(const std::shared_ptr<ZRPacketRecvBase>& response) {
    // Locking the weak pointer keeps the delegate alive for the whole call.
    if (auto delegate = mDelegate.lock())
        delegate->packetDidReceiveResponse(std::static_pointer_cast<ZRPacketSendBase>(self()), response);
}
