/*
 * Builds the profile body in steps, because some keys depend on whether their text is set.
 */
#include "core/commands/ZRPacketUpdateUserInfoSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

namespace {

// Tests for a value before its length, so unset and empty text count the same.
bool hasText(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace

std::shared_ptr<pf::Dictionary> ZRPacketUpdateUserInfoSend::packetBody() const {
    ZRPacketBodyBuilder body;
    // These go out even when still 0, so a caller changing one field must fill in the others too.
    body.addInt("userId", mUserId).addInt("age", mAge).addInt("sex", mSex);
    if (hasText(mPic)) body.addText("pic", mPic);
    if (hasText(mPetName)) body.addText("petName", mPetName);
    body.addText("signature", mSignature.value_or(std::string()));
    if (hasText(mThemeURL)) body.addText("backgroundUrl", mThemeURL);
    return body.body();
}
