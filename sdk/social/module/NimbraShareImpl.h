/*
 * Lets app code start a share, set up the platforms and the look of the share pages, and hear the
 * outcome through a delegate. An adapter comes from initWithApiKey as a shared pointer, is given
 * its delegate and platform ids, and then starts one of the four share calls. Those calls have the
 * url, text, image and location arguments in common, which makeContent gathers into one content
 * object, while replyBlock supplies the result handler for the chosen Road. The adapter has to
 * stay under shared ownership, because shared_from_this fails on an object held any other way.
 */
#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/base/UIColor.h"
#include "sdk/social/config/VDSocialLocationManager.h"
#include "sdk/social/core/VDSocialResult.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
// Forward declarations are enough for these types because the signatures below pass them by shared
// pointer. UIColor and VDSocialLocation sit inside std::optional, which stores its value in place,
// so callers need their full headers.
class Dictionary;
class UIImage;
class UIView;
} // namespace pf
class ApiBehavior;
class VDSocialShareContent;

// Where the share adapter's answers go (the share module).
class NimbraShareDelegate {
public:
    virtual ~NimbraShareDelegate() = default;
    virtual void onSingleShareComplete() = 0;
    virtual void onMultiShareCompleteWithRespones(const pf::Id& response) = 0;
    virtual void onCancel() = 0;
    virtual void onErrorCode(int code, const std::string& errorMessage) = 0;
};

// The share module's adapter over the share facade: it turns the app's content into the kit's, records one
// statistics action per successful call and translates the facade's results into delegate calls. Main thread.
class NimbraShareImpl : public std::enable_shared_from_this<NimbraShareImpl> {
public:
    // The four codes follow the order of the Road values below: single, multi, menu, edit view. A
    // new road needs its own code, or its calls can't be told apart in the statistics.
    static constexpr const char* kSingleShareAction = "010901";
    static constexpr const char* kMultiShareAction = "010902";
    static constexpr const char* kShareMenuAction = "010903";
    static constexpr const char* kEditViewAction = "010904";

    // Keeps the key and registers it with the share facade.
    static std::shared_ptr<NimbraShareImpl> initWithApiKey(const std::optional<std::string>& apiKey);

    // An absent list and an empty list are different values here, so a caller must choose which
    // one it means.
    void setSupportPlatforms(const std::optional<std::vector<std::string>>& platforms);
    void registerQQAppId(const std::optional<std::string>& appId, bool enableSSO);
    void registerSinaweiboAppId(const std::optional<std::string>& appKey);
    void registerWeixinAppId(const std::optional<std::string>& appId);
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

    // The four share roads. The image source is {"source_image": image, "thumb_image": thumbnail} or nothing.
    void shareWithPlatform(const std::optional<std::string>& platform, const std::optional<std::string>& url,
                           const std::optional<std::string>& description, const std::optional<std::string>& title,
                           bool isShareImageToApp, const std::shared_ptr<const pf::Dictionary>& imageSource,
                           const std::optional<VDSocialLocation>& locationInfo, int supportedInterfaceOrientations,
                           bool isStatusBarHidden);
    // This is the one road without orientation and status bar arguments. It takes a list of
    // platforms, where shareWithPlatform takes a single name.
    void shareToCommunitiesWithPlatforms(const std::optional<std::vector<std::string>>& platforms,
                                         const std::optional<std::string>& url,
                                         const std::optional<std::string>& description,
                                         const std::optional<std::string>& title, bool isShareImageToApp,
                                         const std::shared_ptr<const pf::Dictionary>& imageSource,
                                         const std::optional<VDSocialLocation>& locationInfo);
    void showShareMenuWithUrl(const std::optional<std::string>& url, const std::optional<std::string>& description,
                              const std::optional<std::string>& title, bool isShareImageToApp,
                              const std::shared_ptr<const pf::Dictionary>& imageSource,
                              const std::optional<VDSocialLocation>& locationInfo,
                              const std::shared_ptr<pf::UIView>& targetViewForPad,
                              const std::optional<std::vector<std::string>>& displayPlatforms,
                              int supportedInterfaceOrientations, bool isStatusBarHidden);
    void showEditViewWithPlatform(const std::optional<std::string>& platform, const std::optional<std::string>& url,
                                  const std::optional<std::string>& description,
                                  const std::optional<std::string>& title, bool isShareImageToApp,
                                  const std::shared_ptr<const pf::Dictionary>& imageSource,
                                  const std::optional<VDSocialLocation>& locationInfo,
                                  int supportedInterfaceOrientations, bool isStatusBarHidden);

    // Returns a reference into the adapter, so copy the value if it must outlive the adapter.
    const std::optional<std::string>& apiKey() const { return mApiKey; }
    // Stores only a weak reference, so the caller must keep the delegate alive elsewhere until the
    // answer arrives. A second call replaces the first delegate, and an empty weak pointer clears
    // it.
    void setDelegate(std::weak_ptr<NimbraShareDelegate> delegate) { mDelegate = std::move(delegate); }
    const std::shared_ptr<ApiBehavior>& action() const { return mAction; }

private:
    enum class Road { Single, Multi, Menu, EditView };
    std::shared_ptr<VDSocialShareContent> makeContent(const std::optional<std::string>& url,
                                                      const std::optional<std::string>& description,
                                                      const std::optional<std::string>& title, bool isShareImageToApp,
                                                      const std::shared_ptr<const pf::Dictionary>& imageSource,
                                                      const std::optional<VDSocialLocation>& locationInfo);
    void startRecord(const char* actionName, std::string requestParam);
    // The facade's result block of a road; `platformText` fills the response text unless the reply names one.
    VDSocialResult replyBlock(Road road, std::optional<std::string> platformText, std::optional<std::string> url);

    // Lock this before each use and allow for a failed lock, since the delegate can go away while
    // a share is still open.
    std::weak_ptr<NimbraShareDelegate> mDelegate;
    std::optional<std::string> mApiKey;
    // Null until assigned, so code reading it through action() has to allow for null.
    std::shared_ptr<ApiBehavior> mAction;
};
