#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/packets/ZRPacketRecvBase.h"

// The server's text in a reply (its "responseInfo" as a string); none when the object is no reply or the server sent
// none. Screens close their waiting indicator on it.
inline std::optional<std::string> ZRResponseText(const pf::Id& object) {
    auto reply = std::dynamic_pointer_cast<ZRPacketRecvBase>(object);
    if (!reply || !reply->responseInfo()) {
        return std::nullopt;
    }
    return pf::stringValue(reply->responseInfo());
}
