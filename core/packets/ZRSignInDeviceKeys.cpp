/*
 * Looks up two device values and writes those that exist into a sign-in body.
 */
#include "core/packets/ZRSignInDeviceKeys.h"

#include "core/services/ZRCoreServices.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "widgets/util/UtilFunctions.h"

namespace ZRSignInDeviceKeys {

void appendTo(pf::MutableDictionary& body) {
    if (auto mac = macAddressOfEn0()) body.setObject(pf::String::create(*mac), "mac");
    // Only absence is tested, so an identifier that is present but empty would still be written.
    if (auto idfa = ZRCoreServices::vendorIdentifier()) body.setObject(pf::String::create(*idfa), "idfa");
}

} // namespace ZRSignInDeviceKeys
