#pragma once

#include "sdk/social/core/VDSocialResult.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Array;
class UIView;
} // namespace pf
class VDSocialShareContent;

// The share side of the social kit: registration of the API key, the platform lists and the client application
// ids; the single share through a platform's share component; the batch share to several logged-in platforms
// through the open API; the share menu and the edit view; the open-URL hand-off; token tests, clearing, login and
// profile. Failures reach the block once (status 1, a VDSocialError); operations without a block show the error
// alert. Main thread.
class VDSocialShareSDK_mbaas {
public:
    static constexpr const char* kClassName = "VDSocialShareSDK_mbaas";
    static constexpr const char* kImageBundleName = "RevidirAverod.bundle";
    static constexpr const char* kComponentName = "share_o";
    static constexpr const char* kVersionInfo = "2.3.1";

    static constexpr const char* kMessageInvalidApiKey = "无效的apiKey";
    static constexpr const char* kMessageUnsupportedShareType = "组件不支持此shareType";
    static constexpr const char* kMessageInvalidContent = "无效的content";
    static constexpr const char* kMessageInvalidShareTypes = "无效的shareTypes";
    static constexpr const char* kMessageInvalidShareTypesElement = "shareTypes数组中的元素是无效的";
    static constexpr const char* kMessageUnsupportedShareTypesPlatform = "组件不支持shareTypes中的平台标识";
    static constexpr const char* kMessageInvalidPlatforms = "无效的platforms";
    static constexpr const char* kMessageNoNetwork = "当前网络不可用";

    // Registers this facade under "VDSocialShareSDK_mbaas", where the login module looks it up.
    static void registerClass();

    static void registerApiKey(const std::optional<std::string>& apiKey);
    static void setSupportPlatforms(const std::optional<std::vector<std::string>>& platforms);
    static void registerWXApp(const std::optional<std::string>& appId);
    static void registerSinaWeiboApp(const std::optional<std::string>& appKey);
    static void registerQQApp(const std::optional<std::string>& appId, bool enableSSO);
    static bool isAccessTokenValidWithShareType(const std::optional<std::string>& platform);
    static void clearAuthorizeWithShareType(const std::optional<std::string>& platform);
    static void clearAllAuthorize();
    static void authorizeWithShareType(const std::optional<std::string>& platform, int supportedInterfaceOrientations,
                                       bool isStatusBarHidden, VDSocialResult result);
    static void shareWithShareType(const std::optional<std::string>& platform,
                                   const std::shared_ptr<VDSocialShareContent>& content,
                                   int supportedInterfaceOrientations, bool isStatusBarHidden, VDSocialResult result);
    // The elements should be platform keys (strings).
    static void shareToCommunitiesWithShareTypes(const std::shared_ptr<const pf::Array>& shareTypes,
                                                 const std::shared_ptr<VDSocialShareContent>& content,
                                                 VDSocialResult result);
    static void getUserInfoWithShareType(const std::optional<std::string>& platform, VDSocialResult result);
    static void showShareMenuWithShareContent(const std::shared_ptr<VDSocialShareContent>& content,
                                              const std::optional<std::vector<std::string>>& displayPlatforms,
                                              int supportedInterfaceOrientations, bool isStatusBarHidden,
                                              const std::shared_ptr<pf::UIView>& targetViewForPad,
                                              VDSocialResult result);
    static void showEditViewWithShareType(const std::optional<std::string>& platform,
                                          const std::shared_ptr<VDSocialShareContent>& content,
                                          int supportedInterfaceOrientations, bool isStatusBarHidden,
                                          VDSocialResult result);
    static void closeShareViewController();
    static bool handleOpenURL(const std::string& url);
    static void destroy();
};
