#pragma once

#include "platform/ui/base/UIColor.h"
#include "sdk/social/module/NimbraAuthorizeResponse.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class UIImage;
}
class ApiBehavior;

// The login module's adapter over the social login facade: it records every login in the call statistics,
// registers each new token with the cloud core and turns the facade's dictionaries into response objects. Main
// thread.
class NimbraAuthorizationImpl : public std::enable_shared_from_this<NimbraAuthorizationImpl> {
public:
    static constexpr const char* kLoginAction = "010101";

    // Keeps the key and registers it with the share facade when that class exists, else with the login facade.
    static std::shared_ptr<NimbraAuthorizationImpl> initWithApiKey(const std::optional<std::string>& apiKey);

    void authorizeWithPlatform(const std::optional<std::string>& platform, int supportedInterfaceOrientations,
                               bool isStatusBarHidden);
    void authorizeWithPlatform(const std::optional<std::string>& platform,
                               const std::optional<std::vector<std::string>>& scope, int supportedInterfaceOrientations,
                               bool isStatusBarHidden);
    void getUserInfoWithPlatform(const std::optional<std::string>& platform);
    bool handleOpenURL(const std::string& url);
    void enableQQSSOWithQQApiKey(const std::optional<std::string>& appId);
    void enableSinaWeiboSSOWithSinaWeiboApiKey(const std::optional<std::string>& appId);
    bool isAuthorizationInfoValidWithPlatform(const std::optional<std::string>& platform);
    void clearAuthorizationInfoByType(const std::optional<std::string>& platform);
    void clearAllAuthorizationInfo();
    void setLayerForPadRoundCorner(long long roundCorner);
    void setStatusBarStyle(long long style);
    void setHeaderThemeWithBackgroundColor(const std::optional<pf::UIColor>& backgroundColor,
                                           const std::optional<pf::UIColor>& headerTitleColor,
                                           const std::shared_ptr<const pf::UIImage>& goBackImage);
    void setDefaultTheme();

    const std::optional<std::string>& apiKey() const { return mApiKey; }
    void setDelegate(std::weak_ptr<NimbraAuthorizationDelegate> delegate) { mDelegate = std::move(delegate); }
    void setUserInfoDelegate(std::weak_ptr<NimbraAuthorizeUserInfoDelegate> delegate) {
        mUserInfoDelegate = std::move(delegate);
    }
    const std::shared_ptr<ApiBehavior>& action() const { return mAction; }

private:
    std::optional<std::string> mApiKey;
    std::weak_ptr<NimbraAuthorizationDelegate> mDelegate;
    std::weak_ptr<NimbraAuthorizeUserInfoDelegate> mUserInfoDelegate;
    std::shared_ptr<ApiBehavior> mAction;
};
