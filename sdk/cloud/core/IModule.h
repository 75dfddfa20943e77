#pragma once

#include "platform/foundation/ClassRegistry.h"

#include <memory>
#include <optional>
#include <string>

// A module the cloud entry hands out (login, push, share). Each module class keeps one shared instance.
class NimbraModule {
public:
    virtual ~NimbraModule() = default;
};

// A module class as it is registered by name in the class registry ("NimbraAuthorization", "NimbraPush",
// "NimbraShare"); the entry sends it newInstanceWithApiKey:.
class IModule : public pf::ClassObject {
public:
    virtual std::shared_ptr<NimbraModule> newInstanceWithApiKey(const std::optional<std::string>& apiKey) = 0;
};
