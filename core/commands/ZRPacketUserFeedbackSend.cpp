/*
 * Builds the feedback body; the contact travels under the key "linkMan", not "contact".
 */
#include "core/commands/ZRPacketUserFeedbackSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketUserFeedbackSend::packetBody() const {
    return ZRPacketBodyBuilder().addText("content", mContent).addText("linkMan", mContact).body();
}
