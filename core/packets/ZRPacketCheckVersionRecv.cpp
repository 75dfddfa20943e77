/*
 * Reads the version reply's two texts from the "response" object.
 */
#include "core/packets/ZRPacketCheckVersionRecv.h"

#include "core/packets/ZRPacketValues.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketCheckVersionRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    // The base must run first, because it sets the dictionary that the two lookups below read.
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    mVersion = ZRPacketValues::stringForKey(responseDictionary(), "version");
    mDetail = ZRPacketValues::stringForKey(responseDictionary(), "description");
    return true;
}
