#include "core/commands/ZRPacketDiscoverUserRecv.h"

#include "core/commands/ZRCommandServices.h"
#include "core/commands/ZRRecordFactory.h"
#include "core/commands/ZRReplyValues.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketDiscoverUserRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    mUser = ZRCommandServices::recordWithDictionary(ZRRecordKind::ZRUser,
                                                    ZRReplyValues::dictionaryForKey(responseDictionary(), "userInfo"));
    return true;
}
