#pragma once

#include "sdk/social/core/VDSocialResult.h"

#include <optional>
#include <string>
#include <vector>

// The login side of the social kit: registration of the API key and the client application ids, login (a valid
// stored token, single sign-on through a client app, or the OAuth web page), the user's profile, token tests,
// clearing and the open-URL hand-off. Results reach the block; without a block failures show the error alert.
// Main thread.
class VDSocialLoginSDK_mbaas {
public:
    static constexpr const char* kImageBundleName = "RevidirAverod.bundle";
    static constexpr const char* kComponentName = "login_o";
    static constexpr const char* kVersionInfo = "2.3.1";

    static void registerApiKey(const std::optional<std::string>& apiKey);
    static void registerSinaWeiboApp(const std::optional<std::string>& appId);
    static void registerQQApp(const std::optional<std::string>& appId);
    static void destroy();

    static bool isAccessTokenValidWithPlatformType(const std::optional<std::string>& platform);
    static void clearAuthorizeInfoWithPlatformType(const std::optional<std::string>& platform);
    static void clearAllAuthorizeInfo();

    static void authorizeWithPlatformType(const std::optional<std::string>& platform,
                                          const std::optional<std::vector<std::string>>& scope,
                                          int supportedInterfaceOrientations, bool isStatusBarHidden,
                                          VDSocialResult result);
    static void getUserInfoWithPlatformType(const std::optional<std::string>& platform, VDSocialResult result);
    static bool handleOpenURL(const std::string& url);
};
