/*
 * Finds the text to show for a reply notification, falling back to a localized message when a
 * failure brings none.
 */
#include "app/shell/ZRReplyText.h"

#include <memory>

#include "core/packets/ZRPacketRecvBase.h"
#include "core/packets/ZRStatus.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/String.h"

std::optional<std::string> ZRReplyText(const pf::Notification& notification) {
    auto reply = std::dynamic_pointer_cast<ZRPacketRecvBase>(notification.object());
    if (!reply || !reply->responseInfo()) {
        return std::nullopt;
    }
    return pf::stringValue(reply->responseInfo());
}

std::string ZRFailureText(const pf::Notification& notification) {
    // An empty server text counts as none, so the person still gets a message.
    if (auto text = ZRReplyText(notification); text && !text->empty()) {
        return *text;
    }
    auto reply = std::dynamic_pointer_cast<ZRPacketRecvBase>(notification.object());
    // A notification whose object is not a reply packet also counts as unanswered.
    const bool unanswered = !reply || reply->status() == ZRStatus::kLocalFailure;
    return pf::localizedString(unanswered ? "REQUEST_NOT_ANSWERED" : "REQUEST_FAILED");
}
