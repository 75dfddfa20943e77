/*
 * Builds the body from both switches together, so there is no way here to send just one of them.
 */
#include "core/commands/ZRPacketSetPrivacySend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketSetPrivacySend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addInt("invisible", static_cast<std::int32_t>(mPrivacy))
        .addInt("video_invisible", static_cast<std::int32_t>(mMoviePrivacy))
        .body();
}
