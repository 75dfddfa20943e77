/*
 * Reads "relation" after the base parse, which responseDictionary() depends on; if that parse
 * fails, mRelation is left untouched.
 */
#include "core/commands/ZRPacketAttentionRecv.h"

#include "core/commands/ZRReplyValues.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketAttentionRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    mRelation = static_cast<std::int32_t>(ZRReplyValues::integerForKey(responseDictionary(), "relation"));
    return true;
}
