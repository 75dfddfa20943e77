// The web login page reads the service's result pages from navigation URLs, and the social kit reads parameters
// out of URLs and expiry texts out of replies: any text must parse without failing, and the parameters a text
// gives must be the ones its pairs carry.
#include "platform/foundation/Literals.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/store/VDSocialUserInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    auto ordered = VDSocialUtility::parseURLParamsInOrder(input);
    auto params = VDSocialUtility::parseURLParams(input);
    if (ordered.size() != params.size()) std::abort();
    auto reply = pf::mutableDict();
    for (const auto& [name, value] : ordered) {
        if (params.at(name) != value) std::abort();
        reply->setObject(pf::str(value), name);
    }
    VDSocialUserInfo session;
    session.storeTokenInfo(*reply);
    (void)session.prepareDictionaryParams();
    (void)VDSocialUtility::getValueStringFromUrl(input, "access_token");
    (void)VDSocialUtility::getDateFromString(input);
    (void)VDSocialUtility::encodeString(input);
    return 0;
}
