/*
 * Puts optionals around the CZXAppidConvert calls: a missing id goes in as a null pointer, and an
 * empty text that comes back turns into nothing.
 */
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZXAppidConvert.h"

#include "sdk/qq/DidovadOvovUdo_IOS/Common/CZXAppidConvert.h"

bool ZXAppidConvert::InitWithAppId(const std::optional<std::string>& appId) {
    // Only a result of exactly 1 counts as success.
    return CZXAppidConvert::InitWithAppId(appId ? appId->c_str() : nullptr) == 1;
}

std::optional<std::string> ZXAppidConvert::GetConnectionAppId() const {
    std::string id = CZXAppidConvert::ConnectionAppId();
    return id.empty() ? std::nullopt : std::optional<std::string>(id);
}

std::optional<std::string> ZXAppidConvert::GetMQQAppId() const {
    std::string id = CZXAppidConvert::MQQAppId();
    return id.empty() ? std::nullopt : std::optional<std::string>(id);
}
