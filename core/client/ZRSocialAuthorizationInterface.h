#pragma once

#include <functional>
#include <optional>
#include <string>

// The social login module that the cloud SDK hands out: it holds the logins of the other platforms.
// Called on the main thread, except the validity check, which the session also makes on the network thread.
class ZRSocialAuthorizationInterface {
public:
    using CancelListener = std::function<void()>;
    using FailureListener = std::function<void(int code, const std::string& message)>;
    // The platform's login succeeded (the module keeps the signed-in platform user).
    using ResultListener = std::function<void()>;

    static constexpr int kAuthorizationFailedCode = -1;
    static constexpr const char* kAuthorizationFailedMessage = "authorization failed";

    virtual ~ZRSocialAuthorizationInterface() = default;

    // True when a stored, unexpired login of that platform exists.
    virtual bool isAuthorizationInfoValidWithPlatform(const std::string& platform) = 0;
    // Forgets the stored logins of all platforms; the answer is informative only.
    virtual bool clearAllAuthorizationInfo() = 0;
    // Starts the platform's login (the scope, or none, matters to some platforms only; the orientation mask and the
    // status-bar flag are for the login page); later exactly one listener is called. A module that cannot log in
    // calls the failure listener, when there is one, at once with kAuthorizationFailedCode and
    // kAuthorizationFailedMessage: what this one does.
    virtual void authorizeWithPlatform(const std::string& platform, const std::optional<std::string>& scope,
                                       int supportedInterfaceOrientations, bool isStatusBarHidden,
                                       CancelListener onCancel, FailureListener onFailure, ResultListener onResult) {
        (void)platform;
        (void)scope;
        (void)supportedInterfaceOrientations;
        (void)isStatusBarHidden;
        (void)onCancel;
        (void)onResult;
        if (onFailure) {
            onFailure(kAuthorizationFailedCode, kAuthorizationFailedMessage);
        }
    }
};
