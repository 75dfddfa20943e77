#pragma once

#include "sdk/cloud/core/IModule.h"
#include "sdk/social/module/NimbraAuthorizationImpl.h"
#include "sdk/social/module/NimbraAuthorizeResponse.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NimbraUser;
class NimbraUserDetail;

// The app's login module: login, profile, token tests, clearing and the open-URL hand-off, answered through
// listener blocks kept for one call at a time and dropped after the first answer. Handed out by the cloud entry's
// getAuthorization through the class registered as "NimbraAuthorization". Main thread.
class NimbraAuthorization : public NimbraModule,
                            public NimbraAuthorizationDelegate,
                            public NimbraAuthorizeUserInfoDelegate,
                            public std::enable_shared_from_this<NimbraAuthorization> {
public:
    using ResultListener = std::function<void(const std::shared_ptr<NimbraUser>& user)>;
    using CancelListener = std::function<void()>;
    using FailureListener = std::function<void(int code, const std::string& message)>;
    using UserInfoListener = std::function<void(const std::shared_ptr<NimbraUserDetail>& user)>;

    static constexpr const char* kClassName = "NimbraAuthorization";

    // The shared module, made on the first call with that key.
    static std::shared_ptr<NimbraAuthorization> newInstanceWithApiKey(const std::optional<std::string>& apiKey);
    // Registers the module class under "NimbraAuthorization" for the cloud entry's getAuthorization.
    static void registerModuleClass();
    // Forgets the shared module (tests).
    static void resetSharedInstance();

    void initWithApiKey(const std::optional<std::string>& apiKey);
    // A new adapter with the key (which registers it again), answering to this module.
    void setApiKey(const std::optional<std::string>& apiKey);

    void authorizeWithPlatform(const std::optional<std::string>& platform, int supportedInterfaceOrientations,
                               bool isStatusBarHidden, CancelListener onCancel, FailureListener onFailure,
                               ResultListener onResult);
    void authorizeWithPlatform(const std::optional<std::string>& platform,
                               const std::optional<std::vector<std::string>>& scope, int supportedInterfaceOrientations,
                               bool isStatusBarHidden, CancelListener onCancel, FailureListener onFailure,
                               ResultListener onResult);
    void getUserInfoWithPlatform(const std::optional<std::string>& platform, FailureListener onFailure,
                                 UserInfoListener onResult);
    bool handleOpenURL(const std::string& url);
    void enableQQSSOWithQQApiKey(const std::optional<std::string>& appId);
    void enableSinaWeiboSSOWithSinaWeiboApiKey(const std::optional<std::string>& appId);
    bool isAuthorizationInfoValidWithPlatform(const std::optional<std::string>& platform);
    bool clearAuthorizationInfoWithPlatform(const std::optional<std::string>& platform);
    bool clearAllAuthorizationInfo();

    // Look of the login page.
    void setLayerForPadRoundCorner(long long roundCorner);
    void setStatusBarStyle(long long style);
    void setHeaderThemeWithBackgroundColor(const std::optional<pf::UIColor>& backgroundColor,
                                           const std::optional<pf::UIColor>& headerTitleColor,
                                           const std::shared_ptr<const pf::UIImage>& buttonImage,
                                           const std::optional<pf::UIColor>& buttonTitleColor,
                                           const std::shared_ptr<const pf::UIImage>& authPageGoBackImage);
    void setDefaultTheme();

    void onCompleteWithResponse(const std::shared_ptr<NimbraAuthorizeResponse>& response) override;
    void onCancel() override;
    void onErrorCode(int code, const std::string& errorMessage) override;
    void onGetUserInfoSuccessWithResponse(const std::shared_ptr<NimbraAuthorizeUserInfoResponse>& response) override;
    void onGetUserInfoFailWithErrorCode(int code, const std::string& errorMessage) override;

    void cleanAuthorizeCallBacks();
    void cleanUserInfoCallBacks();

    const std::shared_ptr<NimbraAuthorizationImpl>& auth() const { return mAuth; }

private:
    std::shared_ptr<NimbraAuthorizationImpl> mAuth;
    ResultListener onResultCallback;
    CancelListener onCancelCallback;
    FailureListener onFailureCallback;
    UserInfoListener onUserInfoSuccessCallback;
    FailureListener onUserInfoFailureCallback;
};
