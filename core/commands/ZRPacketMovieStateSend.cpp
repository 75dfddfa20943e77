/*
 * Builds the body, which holds the state alone, under the key "type" and not "state".
 */
#include "core/commands/ZRPacketMovieStateSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketMovieStateSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("type", static_cast<std::int32_t>(mState)).body();
}
