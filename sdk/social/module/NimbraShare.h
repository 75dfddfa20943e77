#pragma once

#include "sdk/cloud/core/IModule.h"
#include "sdk/social/module/NimbraShareContent.h"
#include "sdk/social/module/NimbraShareImpl.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The app's share module: one platform through its share component, several logged-in platforms in one batch
// call, the share menu and the edit view, answered through listener blocks kept for one call at a time and all
// dropped at the first answer. Handed out by the cloud entry's getShare through the class registered as
// "NimbraShare". Main thread.
class NimbraShare : public NimbraModule, public NimbraShareDelegate, public std::enable_shared_from_this<NimbraShare> {
public:
    using CancelListener = std::function<void()>;
    using FailureListener = std::function<void(int code, const std::string& message)>;
    using SingleResultListener = std::function<void()>;
    using MultiResultListener = std::function<void(const pf::Id& response)>;

    static constexpr const char* kClassName = "NimbraShare";
    static constexpr const char* kRefusedMessage = "share failed";

    // The shared module, made on the first call with that key (a later key is ignored).
    static std::shared_ptr<NimbraShare> newInstanceWithApiKey(const std::optional<std::string>& apiKey);
    // Registers the module class under "NimbraShare" for the cloud entry's getShare.
    static void registerModuleClass();
    // Forgets the shared module (tests).
    static void resetSharedInstance();

    void initWithApiKey(const std::optional<std::string>& apiKey);
    // A new adapter with the key (which registers it again), answering to this module.
    void setApiKey(const std::optional<std::string>& apiKey);

    void setSupportPlatforms(const std::optional<std::vector<std::string>>& platforms);
    void registerQQAppId(const std::optional<std::string>& appId, bool enableSSO);
    void registerSinaweiboAppId(const std::optional<std::string>& appKey);
    void registerWeixinAppId(const std::optional<std::string>& appId);

    void shareWithPlatform(const std::optional<std::string>& platform,
                           const std::shared_ptr<NimbraShareContent>& content, int supportedInterfaceOrientations,
                           bool isStatusBarHidden, CancelListener onCancel, FailureListener onFailure,
                           SingleResultListener onResult);
    void shareToCommunitiesWithPlatforms(const std::optional<std::vector<std::string>>& platforms,
                                         const std::shared_ptr<NimbraShareContent>& content, CancelListener onCancel,
                                         FailureListener onFailure, MultiResultListener onResult);
    void showShareMenuWithShareContent(const std::shared_ptr<NimbraShareContent>& content,
                                       const std::optional<std::vector<std::string>>& displayPlatforms,
                                       int supportedInterfaceOrientations, bool isStatusBarHidden,
                                       const std::shared_ptr<pf::UIView>& targetViewForPad, CancelListener onCancel,
                                       FailureListener onFailure, MultiResultListener onResult);
    void showEditViewWithPlatform(const std::optional<std::string>& platform,
                                  const std::shared_ptr<NimbraShareContent>& content,
                                  int supportedInterfaceOrientations, bool isStatusBarHidden, CancelListener onCancel,
                                  FailureListener onFailure, MultiResultListener onResult);
    bool handleOpenURL(const std::string& url);

    void setShareMenuStyle(int style);
    void setLayerForPadRoundCorner(bool roundCorner);
    void setStatusBarStyle(long long style);
    void setHeaderThemeWithBackgroundColor(const std::optional<pf::UIColor>& backgroundColor,
                                           const std::optional<pf::UIColor>& headerTitleColor,
                                           const std::shared_ptr<const pf::UIImage>& buttonImage,
                                           const std::optional<pf::UIColor>& buttonTitleColor,
                                           const std::shared_ptr<const pf::UIImage>& authPageGoBackImage);
    void setDefaultTheme();

    void onSingleShareComplete() override;
    void onMultiShareCompleteWithRespones(const pf::Id& response) override;
    void onCancel() override;
    void onErrorCode(int code, const std::string& errorMessage) override;
    void cleanCallBacks();

    const std::shared_ptr<NimbraShareImpl>& share() const { return mShare; }
    // Whether any listener is held (tests).
    bool holdsListeners() const {
        return onCancelCallback || onFailureCallback || onSingleShareResultCallback || onMultiShareResultCallback;
    }

private:
    // The module's gate: the network and all three listeners; refused calls answer -1 "share failed".
    static bool admits(const CancelListener& onCancel, const FailureListener& onFailure, bool hasResult);
    static std::shared_ptr<const pf::Dictionary> imageSourceOf(const NimbraShareContent& content);

    std::shared_ptr<NimbraShareImpl> mShare;
    CancelListener onCancelCallback;
    FailureListener onFailureCallback;
    SingleResultListener onSingleShareResultCallback;
    MultiResultListener onMultiShareResultCallback;
};
