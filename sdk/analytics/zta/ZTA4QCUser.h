#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The one user record kept in the store's user table.
struct ZTA4QCUser {
    std::string uid;
    // 0 for a new user; 2 after a new day or an app update, 3 after both seen at once.
    std::int32_t userType = 0;
    std::optional<std::string> appVer;
    std::uint32_t tagTime = 0;
};
