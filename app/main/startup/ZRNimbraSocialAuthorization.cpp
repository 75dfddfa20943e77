/*
 * Passes the hub's login calls on to the cloud SDK's login module, held here by shared pointer.
 * The two calls about stored logins go through unchanged. The login call is reshaped on the way:
 * one optional scope becomes an optional list, and the caller's three listeners are wrapped so
 * that the module gets a callable for each.
 */
#include "app/main/startup/ZRNimbraSocialAuthorization.h"

#include <vector>

#include "sdk/social/module/NimbraAuthorization.h"

// The module must not be null, since the methods below call through it directly.
ZRNimbraSocialAuthorization::ZRNimbraSocialAuthorization(std::shared_ptr<NimbraAuthorization> module)
    : mModule(std::move(module)) {}

bool ZRNimbraSocialAuthorization::isAuthorizationInfoValidWithPlatform(const std::string& platform) {
    return mModule->isAuthorizationInfoValidWithPlatform(platform);
}

bool ZRNimbraSocialAuthorization::clearAllAuthorizationInfo() {
    return mModule->clearAllAuthorizationInfo();
}

void ZRNimbraSocialAuthorization::authorizeWithPlatform(const std::string& platform,
                                                        const std::optional<std::string>& scope,
                                                        int supportedInterfaceOrientations, bool isStatusBarHidden,
                                                        CancelListener onCancel, FailureListener onFailure,
                                                        ResultListener onResult) {
    std::optional<std::vector<std::string>> scopes;
    // No scope stays nullopt instead of becoming an empty list; "all" becomes {"all"}.
    if (scope) {
        scopes = std::vector<std::string>{*scope};
    }
    // The module takes no login without all three listeners.
    mModule->authorizeWithPlatform(
        platform, scopes, supportedInterfaceOrientations, isStatusBarHidden,
        [onCancel = std::move(onCancel)] {
            if (onCancel) {
                onCancel();
            }
        },
        [onFailure = std::move(onFailure)](int code, const std::string& message) {
            if (onFailure) {
                onFailure(code, message);
            }
        },
        [onResult = std::move(onResult)](const std::shared_ptr<NimbraUser>&) {
            // The platform's user stops here, because the caller's listener takes no argument.
            if (onResult) {
                onResult();
            }
        });
}
