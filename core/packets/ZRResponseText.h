#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/packets/ZRPacketRecvBase.h"
#include "core/packets/ZRStatus.h"
#include "platform/foundation/Bundle.h"

// The server's text in a reply (its "responseInfo" as a string); none when the object is no reply or the server sent
// none. Screens close their waiting indicator on it.
inline std::optional<std::string> ZRResponseText(const pf::Id& object) {
    auto reply = std::dynamic_pointer_cast<ZRPacketRecvBase>(object);
    if (!reply || !reply->responseInfo()) {
        return std::nullopt;
    }
    return pf::stringValue(reply->responseInfo());
}

// What a failed request tells the person: the server's text when it sent one; otherwise, for a reply made here
// because there was no connection to the server (lost while the request waited, or none when it was sent)
// "NOT_CONNECTED", for one made because none came in time (the session's time-out) "REQUEST_NOT_ANSWERED", and for
// a refusal without text "REQUEST_FAILED". A failure is never shown as nothing.
inline std::string ZRFailureText(const pf::Id& object) {
    if (auto text = ZRResponseText(object); text && !text->empty()) {
        return *text;
    }
    auto reply = std::dynamic_pointer_cast<ZRPacketRecvBase>(object);
    if (reply && reply->isNotConnected()) {
        return pf::localizedString("NOT_CONNECTED");
    }
    const bool unanswered = !reply || reply->status() == ZRStatus::kLocalFailure;
    return pf::localizedString(unanswered ? "REQUEST_NOT_ANSWERED" : "REQUEST_FAILED");
}
