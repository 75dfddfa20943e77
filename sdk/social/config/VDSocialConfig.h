#pragma once

#include "sdk/social/config/VDSocialLocationManager.h"
#include "sdk/social/config/VDSocialTheme.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Timer;
}
class VDSocialWindow;

// Platform keys.
inline constexpr const char kVDSPlatformSinaWeibo[] = "sinaweibo";
inline constexpr const char kVDSPlatformQQWeibo[] = "qqweibo";
inline constexpr const char kVDSPlatformQQDenglu[] = "qqdenglu";
inline constexpr const char kVDSPlatformRenren[] = "renren";
inline constexpr const char kVDSPlatformKaixin[] = "kaixin";
inline constexpr const char kVDSPlatformVadez[] = "vadez";
inline constexpr const char kVDSPlatformWeixinSession[] = "weixin_session";
inline constexpr const char kVDSPlatformWeixinTimeline[] = "weixin_timeline";
inline constexpr const char kVDSPlatformQQFriend[] = "qqfriend";
inline constexpr const char kVDSPlatformSms[] = "sms";
inline constexpr const char kVDSPlatformEmail[] = "email";
inline constexpr const char kVDSPlatformCopy[] = "copy";
inline constexpr const char kVDSPlatformMulti[] = "multi";
// Client application id key of WeChat.
inline constexpr const char kVDSAppIdWeixin[] = "weixin";

// The two platform lists.
inline constexpr const char kVDSAuthPlatform[] = "auth_platform";
inline constexpr const char kVDSSharePlatform[] = "share_platform";

// The user-defaults key of the stored client unique id.
inline constexpr const char kVDSCuidKey[] = "share_sdk_cuid";

// Single sign-on switches.
inline constexpr int32_t kVDSSSOSinaWeibo = 1;
inline constexpr int32_t kVDSSSOQQ = 2;

// The client app the kit has just switched to.
enum VDSocialHandleApp : int32_t {
    VDSocialHandleAppNone = 0,
    VDSocialHandleAppSinaWeibo = 1,
    VDSocialHandleAppQQLogin = 2,
    VDSocialHandleAppWeixinShare = 3,
    VDSocialHandleAppQQShare = 4,
};

// The one configuration of the social login and share kit: the API key, the platform lists and names, the client
// application ids and single-sign-on switches, the client app just switched to, the settings of the kit's screens
// and the device identity sent with every open-API call. Main thread, except the shared instance's creation.
class VDSocialConfig : public VDSocialLocationManagerDelegate, public std::enable_shared_from_this<VDSocialConfig> {
public:
    using PlatformLists = std::map<std::string, std::vector<std::string>>;

    // The full login list and the full share list with their display names, in the kit's order.
    static const std::vector<std::string>& fullAuthPlatforms();
    static const std::vector<std::string>& fullSharePlatforms();
    static const std::map<std::string, std::string>& platformDisplayNames();

    static std::shared_ptr<VDSocialConfig> currentConfig();
    static void destroyConfig();

    VDSocialConfig();
    ~VDSocialConfig() override;

    void initUIConfig();
    void initStatisticsConfigWithComponentName(const std::string& componentName, const std::string& versionInfo);
    void initLocationConfig();
    void updateCoordinate();
    std::optional<VDSocialLocation> getCacheLocationInfo() const;
    bool isSDKAvailable() const;

    void locationManagerDidUpdateToLocation(VDSocialLocationManager& manager,
                                            const std::optional<VDSocialLocation>& newLocation,
                                            const std::optional<VDSocialLocation>& oldLocation) override;
    void locationManagerDidUpdateLocations(VDSocialLocationManager& manager,
                                           const std::vector<VDSocialLocation>& locations) override;

    // The list of that key ("auth_platform" or "share_platform"); empty when there is none.
    std::vector<std::string> platformList(const std::string& listKey) const;
    bool isPlatformListed(const std::string& listKey, const std::string& platform) const;
    // The client application id of that key; nothing when none or empty.
    std::optional<std::string> appId(const std::string& key) const;

    std::optional<std::string> apiKey;
    PlatformLists supportPlatforms;
    std::optional<std::map<std::string, std::string>> supportPlatformNames;
    std::map<std::string, std::string> thirdPlatformsAppID;
    int32_t thirdPlatformsSSOFlag = 0;
    int32_t handleApp = VDSocialHandleAppNone;
    float animationTime = 0.3f;
    std::optional<std::string> imageBundleName;
    VDSocialTheme theme;
    // The private window the kit's screens are shown in, made with the main screen's bounds.
    std::shared_ptr<VDSocialWindow> window;
    int32_t supportedInterfaceOrientations = 26;
    bool isStatusBarHidden = false;
    std::optional<std::string> cuid;
    std::optional<std::string> cua;
    std::optional<std::string> cut;
    std::optional<std::string> crd;
    std::shared_ptr<pf::Timer> timerForUpdateCoordinate;
    bool isLocationAvailable = false;

    // The process-wide location manager (tests).
    static std::shared_ptr<VDSocialLocationManager> locationManager();

private:
    void setCoordinate(const std::optional<VDSocialLocation>& location, VDSocialLocationManager& manager);
};
