#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// The SDK's JSON text parser for its pages.
class CommonSDK {
public:
    // The dictionary or list the text holds; nothing for no text or a text that is not JSON.
    static pf::Id JSONValue(const std::optional<std::string>& text);
};
