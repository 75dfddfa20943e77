/*
 * Turns a server envelope, or a bare status code, into a reply's status, response info and
 * response dictionary, and posts the reply under the name its subclass gives. Subclasses build on
 * initWithDictionary and may read the status only after it has returned true.
 */
#include "core/packets/ZRPacketRecvBase.h"

#include "core/packets/ZRPacketSendBase.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Null.h"

ZRPacketRecvBase::ZRPacketRecvBase() = default;
ZRPacketRecvBase::~ZRPacketRecvBase() = default;

const char* ZRPacketRecvBase::className() const {
    return "ZRPacketRecvBase";
}

bool ZRPacketRecvBase::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!dict) return false;
    mResponse = dict->dictionaryForKey("response");
    const pf::Id header = dict->objectForKey("response_header");
    // A missing header and an explicit null are treated alike: the reply counts as successful,
    // with status 0 and no response info.
    if (!header || pf::is<pf::Null>(header)) {
        mStatus = 0;
        mResponseInfo = nullptr;
        return true;
    }
    const auto headerDict = pf::as<pf::Dictionary>(header);
    if (!headerDict) return false;
    mStatus = static_cast<std::uint32_t>(headerDict->integerForKey("status"));
    // The info comes from a different place for each outcome: "errorInfo" sits in the header,
    // "successInfo" in the response.
    if (mStatus != 0)
        mResponseInfo = headerDict->objectForKey("errorInfo");
    else if (mResponse)
        mResponseInfo = mResponse->objectForKey("successInfo");
    return true;
}

// Skips initWithDictionary, so the sign-in actions that subclasses run there do not happen for a
// local reply.
void ZRPacketRecvBase::initWithStatusCode(std::uint32_t status) {
    mStatus = status;
    mResponseInfo = nullptr;
    mResponse = nullptr;
}

std::optional<std::string> ZRPacketRecvBase::notificationName() const {
    return std::nullopt;
}

void ZRPacketRecvBase::postNotification() {
    const auto name = notificationName();
    if (!name) return;
    pf::NotificationCenter::defaultCenter().postNotificationOnMainQueue(*name, self());
}
