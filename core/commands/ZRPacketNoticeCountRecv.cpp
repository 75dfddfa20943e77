#include "core/commands/ZRPacketNoticeCountRecv.h"

#include "core/commands/ZRReplyValues.h"
#include "core/commands/ZRSignedInUserInterface.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"

#include <algorithm>
#include <limits>

bool ZRPacketNoticeCountRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    // A negative count from the server would wrap into a huge unsigned one: it counts as none.
    const std::int64_t total = ZRReplyValues::integerForKey(responseDictionary(), "totalNum");
    mCount = static_cast<std::uint32_t>(std::clamp<std::int64_t>(total, 0, std::numeric_limits<std::uint32_t>::max()));
    const std::uint32_t count = mCount;
    ZRCoreServices::applyOnMainThread([count] {
        if (auto user = ZRCoreServices::signedInUser()) user->increaseNoticeCountBy(count);
    });
    return true;
}
