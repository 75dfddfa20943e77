#pragma once

#include "platform/foundation/Object.h"

#include <optional>
#include <string>

// The user record that a login through another platform yields. Every value may be absent.
class ZRSocialUserDetailInterface {
public:
    virtual ~ZRSocialUserDetailInterface() = default;

    // The avatar URL.
    virtual std::optional<std::string> headUrl() const = 0;
    // The user's id on the platform.
    virtual std::optional<std::string> mediaUid() const = 0;
    // The platform's sex value, as the platform gives it.
    virtual pf::Id sex() const = 0;
    // The user's name on the platform.
    virtual std::optional<std::string> accountName() const = 0;
    // The birthday as the platform reports it.
    virtual pf::Id birthday() const = 0;
};
