/*
 * Takes the notice id from the dictionary that echoDictionary() picks by status, so the base parse
 * has to supply status() first.
 */
#include "core/commands/ZRPacketDeleteNoticeRecv.h"

#include "core/commands/ZRReplyValues.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketDeleteNoticeRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    const auto echo = ZRReplyValues::echoDictionary(dict, status());
    mNoticeId = static_cast<std::uint32_t>(ZRReplyValues::integerForKey(echo, "id"));
    return true;
}
