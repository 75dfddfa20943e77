#pragma once

#include <optional>
#include <string>

// The SDK's view of the process's app-id conversion record (CZXAppidConvert).
class ZXAppidConvert {
public:
    bool InitWithAppId(const std::optional<std::string>& appId);
    // Nothing while the record holds no conversion.
    std::optional<std::string> GetConnectionAppId() const;
    std::optional<std::string> GetMQQAppId() const;
};
