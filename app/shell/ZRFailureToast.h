#pragma once

#include <memory>
#include <string>

#include "core/packets/ZRPacketRecvBase.h"
#include "core/packets/ZRResponseText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/ui/kit/UIViewController.h"
#include "widgets/controls/KXToastView.h"

// The toasts that tell a person a request of theirs failed, where the screen has no other place to say it.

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

// A request of a screen's list failed: while the screen is on show, the toast says why (the server's text, else that
// no answer came or that it did not work). The rows the list had stay. Main thread only.
inline void ZRSayListFailure(pf::UIViewController& screen, const std::string& text) {
    if (screen.isViewLoaded() && screen.view()->window()) {
        KXToastView::sharedInstance()->showTitle(text);
    }
}
inline void ZRSayListFailure(pf::UIViewController& screen, const pf::Id& reply) {
    ZRSayListFailure(screen, ZRFailureText(reply));
}
