#pragma once

#include <string>

// The social login module that the cloud SDK hands out: it holds the logins of the other platforms.
// Called on the main thread, except the validity check, which the session also makes on the network thread.
class ZRSocialAuthorizationInterface {
public:
    virtual ~ZRSocialAuthorizationInterface() = default;

    // True when a stored, unexpired login of that platform exists.
    virtual bool isAuthorizationInfoValidWithPlatform(const std::string& platform) = 0;
    // Forgets the stored logins of all platforms; the answer is informative only.
    virtual bool clearAllAuthorizationInfo() = 0;
};
