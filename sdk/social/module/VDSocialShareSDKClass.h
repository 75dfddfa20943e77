#pragma once

#include "platform/foundation/ClassRegistry.h"

#include <optional>
#include <string>

// The share facade as the login module reaches it, registered by name ("VDSocialShareSDK_mbaas") by the share side
// of the kit: its key registration installs the platform lists, names, theme and device identity.
class VDSocialShareSDKClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "VDSocialShareSDK_mbaas";
    virtual void registerApiKey(const std::optional<std::string>& apiKey) = 0;
};
