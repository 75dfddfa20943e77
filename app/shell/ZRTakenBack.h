#pragma once

#include <memory>
#include <string>

#include "core/packets/ZRPacketRecvBase.h"
#include "core/packets/ZRResponseText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "widgets/controls/KXToastView.h"

// A change shown before its request left (a like, a follow) and put back when the request failed: the toast says
// what was put back (the text of the format key, "%@" taking the failure's text) and why. Main thread only.
inline void ZRShowTakenBack(const char* formatKey, const pf::Id& reply) {
    const std::string format = pf::localizedString(formatKey);
    KXToastView::sharedInstance()->showTitle(pf::stringWithFormat(format.c_str(), ZRFailureText(reply)));
}

// The request a failure notification answers, as its class; null when it answers another.
template <class Request> std::shared_ptr<Request> ZRFailedRequest(const pf::Id& reply) {
    auto recv = std::dynamic_pointer_cast<ZRPacketRecvBase>(reply);
    return recv ? std::dynamic_pointer_cast<Request>(recv->outPacket()) : nullptr;
}
