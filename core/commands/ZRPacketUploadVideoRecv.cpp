/*
 * Reads the video's address from a different place for success and failure, and falls back on the
 * request when the reply has none.
 */
#include "core/commands/ZRPacketUploadVideoRecv.h"

#include "core/commands/ZRPacketUploadVideoSend.h"
#include "core/commands/ZRReplyValues.h"
#include "core/packets/ZRPacketValues.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketUploadVideoRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    // A failed reply has its address looked up in "response_header", and mMovieId is not touched,
    // so a fresh packet keeps id 0.
    if (status() != 0) {
        mURLString = ZRPacketValues::stringForKey(ZRReplyValues::dictionaryForKey(dict, "response_header"), "url");
    } else {
        mURLString = ZRPacketValues::stringForKey(responseDictionary(), "url");
        mMovieId = static_cast<std::uint32_t>(ZRReplyValues::integerForKey(responseDictionary(), "videoId"));
    }
    return true;
}

std::optional<std::string> ZRPacketUploadVideoRecv::URLString() const {
    // Empty text counts as no address, so the request's address can take over.
    if (mURLString && !mURLString->empty()) return mURLString;
    // Only a publish request is taken as the request of this reply.
    if (const auto request = std::dynamic_pointer_cast<ZRPacketUploadVideoSend>(outPacket()))
        return request->videoUrl();
    // Reached when outPacket() is null or another packet type; the result is then unset or empty
    // text.
    return mURLString;
}
