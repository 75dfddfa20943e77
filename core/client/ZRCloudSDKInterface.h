#pragma once

#include <memory>

class ZRSocialAuthorizationInterface;

// What the client hub needs of the cloud SDK's entry point. Called on the main thread.
class ZRCloudSDKInterface {
public:
    virtual ~ZRCloudSDKInterface() = default;

    // The authorization module; null when the SDK was started without its key (every validity check then fails).
    virtual std::shared_ptr<ZRSocialAuthorizationInterface> getAuthorization() = 0;
};
