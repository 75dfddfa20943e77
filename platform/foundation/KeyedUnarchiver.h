#pragma once

#include <memory>
#include <string_view>

#include "platform/foundation/Object.h"

namespace pf {

class Data;

// Reads what KeyedArchiver wrote. Anything else (garbage, truncated bytes, another property list) gives nullptr.
class KeyedUnarchiver {
public:
    static Id unarchiveObject(std::string_view bytes);
    static Id unarchiveObject(const Data& data);
    static Id unarchiveObject(const std::shared_ptr<Data>& data);
};

} // namespace pf
