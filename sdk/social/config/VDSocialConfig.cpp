/*
 * Keeps one process-wide settings object and one process-wide location manager, each behind its
 * own mutex. Statistics setup fills the identity strings and then starts location updates. A
 * repeating timer asks the manager for a fix, the delegate callbacks store it as text in crd, and
 * the manager is stopped until the next tick. The mutexes guard only the two shared pointers, not
 * the fields of the object. destroyConfig() takes both pointers out, so that later calls start
 * afresh.
 */
#include "sdk/social/config/VDSocialConfig.h"

#include "codecs/udid/SlotUDID.h"
#include "platform/base/Timer.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/kit/UIScreen.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/core/VDSocialWindow.h"

#include <algorithm>
#include <cstdio>

namespace {
// Guards the gConfig pointer only. The fields of the object it points to are read and written
// without it.
std::mutex gConfigMutex;
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::shared_ptr<VDSocialConfig>& gConfig = *new std::shared_ptr<VDSocialConfig>;
std::mutex gLocationMutex;
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::shared_ptr<VDSocialLocationManager>& gLocationManager = *new std::shared_ptr<VDSocialLocationManager>;

constexpr double kCoordinateRefreshInterval = 1800;
} // namespace

// Built on the first call and shared afterwards, so the returned reference stays valid. The login
// list holds kVDSPlatformVadez, which the share list does not.
const std::vector<std::string>& VDSocialConfig::fullAuthPlatforms() {
    static const std::vector<std::string> list = {kVDSPlatformSinaWeibo, kVDSPlatformQQWeibo, kVDSPlatformQQDenglu,
                                                  kVDSPlatformRenren,    kVDSPlatformKaixin,  kVDSPlatformVadez};
    return list;
}

const std::vector<std::string>& VDSocialConfig::fullSharePlatforms() {
    static const std::vector<std::string> list = {
        kVDSPlatformSinaWeibo,      kVDSPlatformQQWeibo,  kVDSPlatformQQDenglu,
        kVDSPlatformRenren,         kVDSPlatformKaixin,   kVDSPlatformWeixinSession,
        kVDSPlatformWeixinTimeline, kVDSPlatformQQFriend, kVDSPlatformSms,
        kVDSPlatformEmail,          kVDSPlatformCopy};
    return list;
}

// Does not cover exactly the keys of the two lists: kVDSPlatformVadez has no name here, while
// kVDSPlatformMulti has one but is in neither list. Look names up in a way that allows for a
// missing key.
const std::map<std::string, std::string>& VDSocialConfig::platformDisplayNames() {
    static const std::map<std::string, std::string> names = {{kVDSPlatformSinaWeibo, "新浪微博"},
                                                             {kVDSPlatformQQWeibo, "腾讯微博"},
                                                             {kVDSPlatformQQDenglu, "QQ空间"},
                                                             {kVDSPlatformRenren, "人人网"},
                                                             {kVDSPlatformKaixin, "开心网"},
                                                             {kVDSPlatformWeixinSession, "微信好友"},
                                                             {kVDSPlatformWeixinTimeline, "朋友圈"},
                                                             {kVDSPlatformQQFriend, "QQ好友"},
                                                             {kVDSPlatformSms, "短信"},
                                                             {kVDSPlatformEmail, "邮件"},
                                                             {kVDSPlatformCopy, "复制链接"},
                                                             {kVDSPlatformMulti, "一键分享"}};
    return names;
}

// Creates the object on first use. The constructor runs while gConfigMutex is held, and that mutex
// is not recursive, so code reached from the constructor must not call currentConfig().
std::shared_ptr<VDSocialConfig> VDSocialConfig::currentConfig() {
    std::lock_guard lock(gConfigMutex);
    if (!gConfig) {
        gConfig = std::make_shared<VDSocialConfig>();
    }
    return gConfig;
}

// Takes each shared pointer out under its lock and does the teardown after releasing it. Callers
// still holding the old object keep it alive, but the next currentConfig() makes a new one with
// default settings.
void VDSocialConfig::destroyConfig() {
    std::shared_ptr<VDSocialConfig> config;
    {
        std::lock_guard lock(gConfigMutex);
        // Moving from a shared_ptr leaves it null, which is what currentConfig() tests before
        // creating a new object.
        config = std::move(gConfig);
    }
    // The timer is stopped here rather than left to the destructor, which does not run while
    // someone else still holds the object.
    if (config && config->timerForUpdateCoordinate) {
        config->timerForUpdateCoordinate->invalidate();
        config->timerForUpdateCoordinate.reset();
    }
    std::shared_ptr<VDSocialLocationManager> manager;
    {
        std::lock_guard lock(gLocationMutex);
        manager = std::move(gLocationManager);
    }
    if (manager) {
        manager->stopUpdatingLocation();
    }
}

// Returns a copy of the pointer, so the manager stays alive for the caller even if destroyConfig()
// runs meanwhile. It is null until initLocationConfig() has made one.
std::shared_ptr<VDSocialLocationManager> VDSocialConfig::locationManager() {
    std::lock_guard lock(gLocationMutex);
    return gLocationManager;
}

VDSocialConfig::VDSocialConfig() {
    initUIConfig();
}

// Covers an object released without destroyConfig(). After destroyConfig() the timer pointer is
// already null.
VDSocialConfig::~VDSocialConfig() {
    if (timerForUpdateCoordinate) {
        timerForUpdateCoordinate->invalidate();
    }
}

// Resets only the screen settings. A second call replaces the window and wipes the theme, but
// leaves the API key, platform lists and application ids alone.
void VDSocialConfig::initUIConfig() {
    window = pf::UIView::create<VDSocialWindow>(pf::UIScreen::mainScreen().bounds());
    supportedInterfaceOrientations = 26;
    isStatusBarHidden = false;
    theme.clear();
    animationTime = 0.3f;
}

// Fills cuid, cut and cua, then starts location updates. The object must already be owned by a
// shared_ptr, because initLocationConfig() calls shared_from_this(), so this cannot be called from
// the constructor.
void VDSocialConfig::initStatisticsConfigWithComponentName(const std::string& componentName,
                                                           const std::string& versionInfo) {
    auto defaults = pf::UserDefaults::standard();
    auto stored = defaults->stringForKey(kVDSCuidKey);
    // A stored id is reused, so the client keeps the same cuid across launches. A new one is
    // generated only when none is found, and is saved at once.
    if (stored) {
        cuid = stored->utf8();
    } else {
        cuid = VDSocialSlotUDID::value();
        defaults->setString(*cuid, kVDSCuidKey);
        defaults->synchronize();
    }

    auto profile = pf::DeviceProfile::current();
    std::string machine = VDSocialUtility::getMachine();
    cut = machine + "_" + profile->systemVersion + "_" + profile->systemVersion + "_Apple";

    // Screen size times scale gives pixels: 320 by 568 at scale 2 becomes 640 and 1136, so cua
    // starts with "640_1136_". The cast drops any fraction.
    int width = static_cast<int>(profile->screenWidth * profile->screenScale);
    int height = static_cast<int>(profile->screenHeight * profile->screenScale);
    cua = std::to_string(width) + "_" + std::to_string(height) + "_" + std::to_string(VDSocialUtility::getDevicePpi()) +
          "_ios_" + componentName + "_" + versionInfo + "_" + pf::Bundle::main()->bundleIdentifier();

    initLocationConfig();
}

// Sets up the manager once per process. If one exists, the call changes nothing, not even the
// delegate or the timer. If none could be made, the pointer stays null and a later call tries
// again.
void VDSocialConfig::initLocationConfig() {
    std::shared_ptr<VDSocialLocationManager> manager;
    {
        std::lock_guard lock(gLocationMutex);
        if (gLocationManager) {
            return;
        }
        auto managerClass =
            pf::ClassRegistry::classNamedAs<VDSocialLocationManagerClass>(VDSocialLocationManagerClass::kClassName);
        gLocationManager = managerClass ? managerClass->newLocationManager() : nullptr;
        // Setup continues on a copy after the lock is released. The timer fired below leads to
        // updateCoordinate(), which takes the same non-recursive mutex through locationManager().
        manager = gLocationManager;
    }
    if (!manager) {
        isLocationAvailable = false;
        return;
    }
    isLocationAvailable = true;
    manager->setDelegate(std::static_pointer_cast<VDSocialLocationManagerDelegate>(shared_from_this()));
    manager->setDesiredAccuracy(VDSocialLocationManager::kAccuracyBest);
    // The config owns the timer and the timer owns its block, so a strong pointer in the block
    // would form a cycle and keep the config alive.
    std::weak_ptr<VDSocialConfig> weak = shared_from_this();
    if (timerForUpdateCoordinate) {
        timerForUpdateCoordinate->invalidate();
    }
    timerForUpdateCoordinate = pf::Timer::scheduled(kCoordinateRefreshInterval, true, [weak](pf::Timer&) {
        if (auto self = weak.lock()) {
            self->updateCoordinate();
        }
    });
    // Asks for the first fix now instead of after a full interval.
    timerForUpdateCoordinate->fire();
}

// Only switches updates on. setCoordinate() switches them off at the first report, so each tick
// costs one short run of the manager.
void VDSocialConfig::updateCoordinate() {
    if (auto manager = locationManager()) {
        manager->startUpdatingLocation();
    }
}

// Reads the manager's own latest fix rather than crd, so it can be newer than the text stored
// there.
std::optional<VDSocialLocation> VDSocialConfig::getCacheLocationInfo() const {
    auto manager = locationManager();
    return manager ? manager->location() : std::nullopt;
}

// Tests presence only: an API key that has been set, and at least one entry in supportPlatforms.
// The contents of neither are examined.
bool VDSocialConfig::isSDKAvailable() const {
    return apiKey && !supportPlatforms.empty();
}

// Stores longitude before latitude, then accuracy and time: 116.4, 39.9, 65 and 1000 give
// "116.400000_39.900000_65.000000_1000.000000". A report without a location is stored as four
// zeros. Updates stop in either case.
void VDSocialConfig::setCoordinate(const std::optional<VDSocialLocation>& location, VDSocialLocationManager& manager) {
    VDSocialLocation fix = location.value_or(VDSocialLocation{});
    char text[160];
    std::snprintf(text, sizeof text, "%f_%f_%f_%f", fix.longitude, fix.latitude, fix.horizontalAccuracy, fix.timestamp);
    crd = text;
    manager.stopUpdatingLocation();
}

void VDSocialConfig::locationManagerDidUpdateToLocation(VDSocialLocationManager& manager,
                                                        const std::optional<VDSocialLocation>& newLocation,
                                                        const std::optional<VDSocialLocation>&) {
    setCoordinate(newLocation, manager);
}

void VDSocialConfig::locationManagerDidUpdateLocations(VDSocialLocationManager& manager,
                                                       const std::vector<VDSocialLocation>& locations) {
    // The last element is taken because the platform orders a batch from oldest to newest. An
    // empty batch becomes a report without a location.
    setCoordinate(locations.empty() ? std::nullopt : std::optional<VDSocialLocation>(locations.back()), manager);
}

std::vector<std::string> VDSocialConfig::platformList(const std::string& listKey) const {
    auto found = supportPlatforms.find(listKey);
    return found == supportPlatforms.end() ? std::vector<std::string>{} : found->second;
}

// Searches the stored list in place, without the copy platformList() makes. An unknown list key
// gives false, just like an unlisted platform.
bool VDSocialConfig::isPlatformListed(const std::string& listKey, const std::string& platform) const {
    auto found = supportPlatforms.find(listKey);
    return found != supportPlatforms.end() &&
           std::find(found->second.begin(), found->second.end(), platform) != found->second.end();
}

std::optional<std::string> VDSocialConfig::appId(const std::string& key) const {
    auto found = thirdPlatformsAppID.find(key);
    if (found == thirdPlatformsAppID.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second;
}
