/*
 * Gives the app its entry points for configuring the social kit, logging in, sharing and reading
 * profiles. The register methods fill the shared VDSocialConfig, and the operations read it back:
 * logins, shares and profile requests check that the SDK is available, then the platform and their
 * other arguments, and stop at the first failure. A call that passes goes to the SSO manager, a
 * share component, a menu or the API request, together with the result block. Errors reach that
 * block through VDSocialUtility::reportFailure, while operations without a block show an alert.
 * Opened URLs are routed by the config's handleApp, which the share that is under way has set.
 */
#include "sdk/social/share/VDSocialShareSDK_mbaas.h"

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "platform/net/URLErrors.h"
#include "sdk/social/api/VDSocialAPIRequest.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/core/VDSocialLog.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/login/VDSocialAuthPage.h"
#include "sdk/social/login/VDSocialSSOManager.h"
#include "sdk/social/module/VDSocialShareSDKClass.h"
#include "sdk/social/share/VDSocialShareComponent.h"
#include "sdk/social/share/VDSocialShareContent.h"
#include "sdk/social/share/VDSocialShareManager.h"
#include "sdk/social/share/VDSocialShareQQ.h"
#include "sdk/social/share/VDSocialShareScreens.h"
#include "sdk/social/share/VDSocialShareTheme.h"
#include "sdk/social/share/VDSocialShareWX.h"
#include "sdk/social/store/VDSocialUserVector.h"

#include <algorithm>

namespace {

// Makes the static registerApiKey callable on an object found through the class registry. It holds
// no state, so one registered instance is enough.
class ShareSDKClass : public VDSocialShareSDKClass {
public:
    void registerApiKey(const std::optional<std::string>& apiKey) override {
        VDSocialShareSDK_mbaas::registerApiKey(apiKey);
    }
};

std::shared_ptr<VDSocialError> error(long code, const char* message) {
    return VDSocialError::errorWithErrorCode(code, std::string(message));
}

std::shared_ptr<VDSocialError> notInitialized() {
    return error(VDSocialError::kCodeNotInitialized, VDSocialError::kMessageNotInitialized);
}

std::shared_ptr<VDSocialError> invalidArgument(const char* message) {
    return error(VDSocialError::kCodeInvalidArgument, message);
}

// Treats a missing text and an empty one alike, so callers need a single test before they
// dereference.
bool empty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

// The list argument selects the login or the share list of the config. A missing or empty platform
// is refused before it is dereferenced.
bool listed(const char* list, const std::optional<std::string>& platform) {
    return !empty(platform) && VDSocialConfig::currentConfig()->isPlatformListed(list, *platform);
}

// The login list without QZone, which the batch share and the edit view serve.
bool listedForPosting(const std::optional<std::string>& platform) {
    // The order matters: listed has proved that the platform has a value before it is compared.
    // QZone is refused here even when the login list contains it.
    return listed(kVDSAuthPlatform, platform) && *platform != kVDSPlatformQQDenglu;
}

// The registration and login-list checks of the operations that only show their errors.
bool checkListedPlatform(const std::optional<std::string>& platform) {
    // Availability is tested first, so an unregistered kit is reported as such and not as an
    // unsupported platform. After a true result the caller may dereference the platform.
    if (!VDSocialConfig::currentConfig()->isSDKAvailable()) {
        VDSocialUtility::showErrorAlertWithError(notInitialized());
        return false;
    }
    if (!listed(kVDSAuthPlatform, platform)) {
        VDSocialUtility::showErrorAlertWithError(invalidArgument(VDSocialShareSDK_mbaas::kMessageUnsupportedShareType));
        return false;
    }
    return true;
}

// Writes the settings into the shared config. Callers do this after their checks, so a refused
// call leaves the earlier settings in place.
void takeScreenSettings(int supportedInterfaceOrientations, bool isStatusBarHidden) {
    auto config = VDSocialConfig::currentConfig();
    config->supportedInterfaceOrientations = supportedInterfaceOrientations;
    config->isStatusBarHidden = isStatusBarHidden;
}

// Keeps empty parts and trims nothing. For "a,b" the comma is found at 1, "a" is stored, start
// becomes 2 and the rest, "b", ends the loop. "a," gives "a" and an empty part, and an empty text
// gives one empty part, so the result has at least one element.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

std::shared_ptr<pf::Array> arrayOf(const std::vector<std::string>& keys) {
    std::vector<pf::Id> objects;
    for (const auto& key : keys) {
        objects.push_back(pf::str(key));
    }
    return pf::Array::create(std::move(objects));
}

// The batch share's reply: which requested keys the service posted to. Keys it did not lose their stored token.
void finishBatchShare(const VDSocialResult& result, const std::vector<std::string>& keys, const std::string& joined,
                      int status, const pf::Id& response, const std::shared_ptr<pf::Error>& err) {
    // A failed request is passed on with its own status, response and error. No token is cleared,
    // since nothing is known about the single platforms.
    if (status != VDSocialStatusSuccess) {
        if (result) {
            result(status, joined, response, err);
        }
        return;
    }
    auto reply = pf::as<pf::Dictionary>(response);
    if (!reply) {
        // A reply of another shape says nothing about the platforms: no token is cleared on its word.
        auto unreadable = pf::Error::createWithDescription(pf::kURLErrorDomain, pf::kURLErrorCannotParseResponse,
                                                           "The batch share reply is not a dictionary");
        if (result) {
            result(VDSocialStatusFailure, joined, nullptr, unreadable);
        }
        return;
    }
    std::vector<std::string> succeeded;
    // Without a string under "success" the list stays empty, and all requested keys then count as
    // failed.
    if (auto text = pf::as<pf::String>(reply->objectForKey("success"))) {
        succeeded = splitAtCommas(text->utf8());
    }
    std::vector<std::string> failed;
    auto store = VDSocialUserVector::defaultUserVector();
    for (const auto& key : keys) {
        // For the keys a, b and c and the reply "a,c", only b lands in failed and loses its stored
        // login. The comparison is exact, so a key has to come back spelled as it was sent.
        if (std::find(succeeded.begin(), succeeded.end(), key) == succeeded.end()) {
            failed.push_back(key);
            store->clearUserInfoWithPlatformType(key);
        }
    }
    if (result) {
        // The status says that the service answered, not that each platform took the post. Even
        // with all keys under "fail" it is a success, so the block has to read both arrays.
        result(VDSocialStatusSuccess, joined, pf::dict({{"success", arrayOf(succeeded)}, {"fail", arrayOf(failed)}}),
               err);
    }
}

} // namespace

// Has to run before a lookup by kClassName can find the kit in the registry.
void VDSocialShareSDK_mbaas::registerClass() {
    pf::ClassRegistry::registerClass(kClassName, std::make_shared<ShareSDKClass>());
}

void VDSocialShareSDK_mbaas::registerApiKey(const std::optional<std::string>& apiKey) {
    // The key is checked before the config is touched, so a refused call leaves an earlier
    // registration as it was.
    if (empty(apiKey)) {
        VDSocialUtility::showErrorAlertWithError(invalidArgument(kMessageInvalidApiKey));
        return;
    }
    auto config = VDSocialConfig::currentConfig();
    config->apiKey = apiKey;
    // Both lists start out complete. A call to setSupportPlatforms therefore belongs after the
    // registration, because registering again undoes its selection.
    config->supportPlatforms[kVDSAuthPlatform] = VDSocialConfig::fullAuthPlatforms();
    config->supportPlatforms[kVDSSharePlatform] = VDSocialConfig::fullSharePlatforms();
    config->supportPlatformNames = VDSocialConfig::platformDisplayNames();
    config->imageBundleName = kImageBundleName;
    VDSocialShareTheme::buildDefaultTheme();
    config->initStatisticsConfigWithComponentName(kComponentName, kVersionInfo);
    // The activation's outcome is ignored: registration does not wait for it and reports no error
    // from it.
    VDSocialAPIRequest::shareAPIRequest()->statisticsActivateWithresult(
        [](int, const std::optional<std::string>&, const pf::Id&, const std::shared_ptr<pf::Error>&) {});
}

void VDSocialShareSDK_mbaas::setSupportPlatforms(const std::optional<std::vector<std::string>>& platforms) {
    auto config = VDSocialConfig::currentConfig();
    const auto& fullAuth = VDSocialConfig::fullAuthPlatforms();
    const auto& fullShare = VDSocialConfig::fullSharePlatforms();
    // No value restores the full lists, whereas an empty vector is a selection of its own and
    // leaves both lists empty.
    if (!platforms) {
        config->supportPlatforms[kVDSAuthPlatform] = fullAuth;
        config->supportPlatforms[kVDSSharePlatform] = fullShare;
        return;
    }
    std::vector<std::string> auth, share;
    // Each key is tested against both full lists, so it may enter both, one or neither; an unknown
    // key is dropped without an error. The caller's order and duplicates are kept.
    for (const auto& key : *platforms) {
        if (std::find(fullAuth.begin(), fullAuth.end(), key) != fullAuth.end()) {
            auth.push_back(key);
        }
        if (std::find(fullShare.begin(), fullShare.end(), key) != fullShare.end()) {
            share.push_back(key);
        }
    }
    config->supportPlatforms[kVDSAuthPlatform] = std::move(auth);
    config->supportPlatforms[kVDSSharePlatform] = std::move(share);
}

void VDSocialShareSDK_mbaas::registerWXApp(const std::optional<std::string>& appId) {
    if (empty(appId)) {
        VDSocialUtility::showErrorAlertWithError(invalidArgument(VDSocialError::kMessageInvalidAppId));
        return;
    }
    // The ID goes to two places: the config keeps it for the kit, and the WeChat share object
    // registers with it at once.
    VDSocialConfig::currentConfig()->thirdPlatformsAppID[kVDSAppIdWeixin] = *appId;
    VDSocialShareWX::shareWX()->registerApp(*appId);
}

void VDSocialShareSDK_mbaas::registerSinaWeiboApp(const std::optional<std::string>& appKey) {
    if (empty(appKey)) {
        VDSocialUtility::showErrorAlertWithError(invalidArgument(VDSocialError::kMessageInvalidAppId));
        return;
    }
    auto config = VDSocialConfig::currentConfig();
    config->thirdPlatformsAppID[kVDSPlatformSinaWeibo] = *appKey;
    // The flag is added with OR so that the single sign-on bits of other platforms stay set.
    config->thirdPlatformsSSOFlag |= kVDSSSOSinaWeibo;
}

void VDSocialShareSDK_mbaas::registerQQApp(const std::optional<std::string>& appId, bool enableSSO) {
    if (empty(appId)) {
        VDSocialUtility::showErrorAlertWithError(invalidArgument(VDSocialError::kMessageInvalidAppId));
        return;
    }
    auto config = VDSocialConfig::currentConfig();
    // One app ID serves both QZone and QQ friends, so it is stored under both keys and the two
    // must stay equal.
    config->thirdPlatformsAppID[kVDSPlatformQQDenglu] = *appId;
    config->thirdPlatformsAppID[kVDSPlatformQQFriend] = *appId;
    // False only skips setting the bit; it does not clear one set by an earlier call.
    if (enableSSO) {
        config->thirdPlatformsSSOFlag |= kVDSSSOQQ;
    }
}

// False has three causes: a refused check, which also shows an alert, no stored session, or a
// session whose token information is no longer valid.
bool VDSocialShareSDK_mbaas::isAccessTokenValidWithShareType(const std::optional<std::string>& platform) {
    if (!checkListedPlatform(platform)) {
        return false;
    }
    auto session = VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(*platform);
    return session && session->isTokenInfoValid();
}

void VDSocialShareSDK_mbaas::clearAuthorizeWithShareType(const std::optional<std::string>& platform) {
    // The check has already shown its alert when it fails, so nothing more is reported here.
    if (checkListedPlatform(platform)) {
        VDSocialUserVector::defaultUserVector()->clearUserInfoWithPlatformType(*platform);
    }
}

void VDSocialShareSDK_mbaas::clearAllAuthorize() {
    auto config = VDSocialConfig::currentConfig();
    if (!config->isSDKAvailable()) {
        VDSocialUtility::showErrorAlertWithError(notInitialized());
        return;
    }
    auto store = VDSocialUserVector::defaultUserVector();
    // Walks the login list as currently configured, so a platform taken out with
    // setSupportPlatforms keeps its stored session.
    for (const auto& platform : config->platformList(kVDSAuthPlatform)) {
        store->clearUserInfoWithPlatformType(platform);
    }
}

void VDSocialShareSDK_mbaas::authorizeWithShareType(const std::optional<std::string>& platform,
                                                    int supportedInterfaceOrientations, bool isStatusBarHidden,
                                                    VDSocialResult result) {
    if (!VDSocialConfig::currentConfig()->isSDKAvailable()) {
        VDSocialUtility::reportFailure(result, platform, notInitialized());
        return;
    }
    // An unsupported platform is reported without a name, since the value may be missing or
    // unknown; the other two failures pass the caller's value on.
    if (!listed(kVDSAuthPlatform, platform)) {
        VDSocialUtility::reportFailure(result, std::nullopt, invalidArgument(kMessageUnsupportedShareType));
        return;
    }
    // Connectivity is tested last, so wrong arguments are reported as such even when the device is
    // offline.
    if (!VDSocialUtility::isExistenceNetwork()) {
        VDSocialUtility::reportFailure(result, platform, error(VDSocialError::kCodeNoNetwork, kMessageNoNetwork));
        return;
    }
    takeScreenSettings(supportedInterfaceOrientations, isStatusBarHidden);
    auto sso = VDSocialSSOManager::shareSSOManager();
    // Single sign-on is preferred, and the login page opens only when it is not possible for this
    // platform. The return is essential: the result block has been moved away and must not be
    // handed on twice.
    if (sso->canSSOWithPlatformType(*platform)) {
        sso->doSSOWithPlatformType(*platform, std::nullopt, std::move(result));
        return;
    }
    VDSocialAuthPageClass::showLoginPage(*platform, std::move(result));
}

void VDSocialShareSDK_mbaas::shareWithShareType(const std::optional<std::string>& platform,
                                                const std::shared_ptr<VDSocialShareContent>& content,
                                                int supportedInterfaceOrientations, bool isStatusBarHidden,
                                                VDSocialResult result) {
    if (!VDSocialConfig::currentConfig()->isSDKAvailable()) {
        VDSocialUtility::reportFailure(result, platform, notInitialized());
        return;
    }
    // Sharing is checked against the share list, not the login list, so a platform can be valid
    // here and refused by authorizeWithShareType, or the other way round.
    if (!listed(kVDSSharePlatform, platform)) {
        VDSocialUtility::reportFailure(result, std::nullopt, invalidArgument(kMessageUnsupportedShareType));
        return;
    }
    if (!content) {
        VDSocialUtility::reportFailure(result, platform, invalidArgument(kMessageInvalidContent));
        return;
    }
    takeScreenSettings(supportedInterfaceOrientations, isStatusBarHidden);
    // The manager picks the component from the platform key. The block moves into it, so from here
    // on the component is responsible for the answer.
    if (auto component = VDSocialShareManager::getShareInstanceWithPlatformType(*platform)) {
        component->shareWithPlatform(*platform, content, std::move(result));
    }
}

// Checks the whole batch before anything is sent: one element that is not a string or not allowed
// refuses all of them. The single request's reply is then sorted by platform in finishBatchShare.
void VDSocialShareSDK_mbaas::shareToCommunitiesWithShareTypes(const std::shared_ptr<const pf::Array>& shareTypes,
                                                              const std::shared_ptr<VDSocialShareContent>& content,
                                                              VDSocialResult result) {
    if (!VDSocialConfig::currentConfig()->isSDKAvailable()) {
        // The elements have not been checked yet, so the failure names the joined list as given,
        // or nothing without an array.
        VDSocialUtility::reportFailure(
            result, shareTypes ? std::optional<std::string>(shareTypes->componentsJoinedByString(",")) : std::nullopt,
            notInitialized());
        return;
    }
    if (!shareTypes || shareTypes->empty()) {
        VDSocialUtility::reportFailure(result, std::nullopt, invalidArgument(kMessageInvalidShareTypes));
        return;
    }
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < shareTypes->count(); ++i) {
        auto key = pf::as<pf::String>(shareTypes->objectAtIndex(i));
        if (!key) {
            VDSocialUtility::reportFailure(result, std::nullopt, invalidArgument(kMessageInvalidShareTypesElement));
            return;
        }
        // Stricter than a single share: the key must be in the login list and must not be QZone.
        if (!listedForPosting(key->utf8())) {
            VDSocialUtility::reportFailure(result, std::nullopt,
                                           invalidArgument(kMessageUnsupportedShareTypesPlatform));
            return;
        }
        keys.push_back(key->utf8());
    }
    if (!content) {
        VDSocialUtility::reportFailure(result, std::nullopt, invalidArgument(kMessageInvalidContent));
        return;
    }
    auto entry = content->lastImageEntry();
    // The image source is handed over in whatever form the content holds it. It is null without an
    // image entry, and the post then goes out without a picture.
    pf::Id image = entry ? entry->objectForKey(kVDSShareSourceImage) : nullptr;
    // The joined keys take the place of the platform name in the answers to this request.
    std::string joined = shareTypes->componentsJoinedByString(",");
    VDSocialAPIRequest::shareAPIRequest()->multiplePlatformShareWithPlatformTypes(
        keys, content->title(), content->url(), content->description(), image, content->location(),
        [result, keys, joined](int status, const std::optional<std::string>&, const pf::Id& response,
                               const std::shared_ptr<pf::Error>& err) {
            finishBatchShare(result, keys, joined, status, response, err);
        });
}

void VDSocialShareSDK_mbaas::getUserInfoWithShareType(const std::optional<std::string>& platform,
                                                      VDSocialResult result) {
    if (!VDSocialConfig::currentConfig()->isSDKAvailable()) {
        VDSocialUtility::reportFailure(result, platform, notInitialized());
        return;
    }
    if (!listed(kVDSAuthPlatform, platform)) {
        VDSocialUtility::reportFailure(result, std::nullopt, invalidArgument(kMessageUnsupportedShareType));
        return;
    }
    // Copied because platform is a reference to the caller's value, which may be gone when the
    // reply arrives.
    std::string key = *platform;
    VDSocialAPIRequest::shareAPIRequest()->getUserInfoWithPlatformType(
        key, [result, key](int status, const std::optional<std::string>&, const pf::Id& response,
                           const std::shared_ptr<pf::Error>& err) {
            if (status != VDSocialStatusSuccess) {
                if (result) {
                    // Whatever the request's status was, the caller sees a plain failure without a
                    // response, but with the original error.
                    result(VDSocialStatusFailure, key, nullptr, err);
                }
                return;
            }
            // The service's reply is nested under "userInfo", so its own fields cannot collide
            // with the token fields added beside it.
            auto profile = pf::mutableDict({{"userInfo", response}});
            // The session is read when the reply arrives, not when the request starts. Without a
            // session, or without one of its values, the matching key is simply absent, so a
            // reader must allow for that.
            if (auto session = VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(key)) {
                if (session->access_token) {
                    profile->setObject(pf::str(*session->access_token), "access_token");
                }
                if (session->expires_in) {
                    // The key is "expire_in", without the s of the session's field; a reader has
                    // to ask for this spelling.
                    profile->setObject(session->expires_in, "expire_in");
                }
            }
            if (result) {
                result(VDSocialStatusSuccess, key, profile, nullptr);
            }
        });
}

// Reduces the requested platforms to the supported ones, picks a menu layout from the device and
// their number, and passes the content and the block to the menu class registered for that layout.
void VDSocialShareSDK_mbaas::showShareMenuWithShareContent(
    const std::shared_ptr<VDSocialShareContent>& content,
    const std::optional<std::vector<std::string>>& displayPlatforms, int supportedInterfaceOrientations,
    bool isStatusBarHidden, const std::shared_ptr<pf::UIView>& targetViewForPad, VDSocialResult result) {
    if (!VDSocialConfig::currentConfig()->isSDKAvailable()) {
        VDSocialUtility::reportFailure(result, std::nullopt, notInitialized());
        return;
    }
    if (!content) {
        VDSocialUtility::reportFailure(result, std::nullopt, invalidArgument(kMessageInvalidContent));
        return;
    }
    if (!displayPlatforms) {
        VDSocialUtility::reportFailure(result, std::nullopt, invalidArgument(kMessageInvalidPlatforms));
        return;
    }
    std::vector<std::string> platforms;
    // Unsupported keys are dropped silently and the rest keep the caller's order. Only when
    // nothing remains is it an error, the same one as for a missing list.
    for (const auto& key : *displayPlatforms) {
        if (listed(kVDSSharePlatform, key)) {
            platforms.push_back(key);
        }
    }
    if (platforms.empty()) {
        VDSocialUtility::reportFailure(result, std::nullopt, invalidArgument(kMessageInvalidPlatforms));
        return;
    }
    takeScreenSettings(supportedInterfaceOrientations, isStatusBarHidden);
    VDSocialShareMenuVariant variant;
    std::vector<std::string> entries;
    std::shared_ptr<pf::UIView> targetView;
    // A pad gets the multi-platform entry in front, however few platforms there are. The target
    // view decides the layout: with one the menu is PadDirect, without one PadLayer.
    if (pf::DeviceProfile::current()->isPad()) {
        entries.push_back(kVDSPlatformMulti);
        entries.insert(entries.end(), platforms.begin(), platforms.end());
        variant = targetViewForPad ? VDSocialShareMenuVariant::PadDirect : VDSocialShareMenuVariant::PadLayer;
        targetView = targetViewForPad;
    } else if (platforms.size() < 5) {
        // Up to four platforms make a plain list without the multi-platform entry. With four the
        // list has four entries; with five the branch below adds the extra one and the matrix has
        // six.
        entries = platforms;
        variant = VDSocialShareMenuVariant::List;
    } else {
        entries.push_back(kVDSPlatformMulti);
        entries.insert(entries.end(), platforms.begin(), platforms.end());
        variant = VDSocialShareMenuVariant::Matrix;
    }
    // The menu class is looked up by a name derived from the variant, so this code needs no link
    // to a concrete menu. A lookup that finds nothing is logged.
    const char* className = VDSocialShareMenuClass::classNameOf(variant);
    auto menuClass = pf::ClassRegistry::classNamedAs<VDSocialShareMenuClass>(className);
    auto menu =
        menuClass ? menuClass->initWithShareContent(variant, content, entries, targetView, std::move(result)) : nullptr;
    if (!menu) {
        VDS_LOG(std::string("no share menu class ") + className);
        return;
    }
    // The first argument is false for PadDirect alone, the one layout that comes with the caller's
    // target view.
    menu->show(variant != VDSocialShareMenuVariant::PadDirect, nullptr);
}

void VDSocialShareSDK_mbaas::showEditViewWithShareType(const std::optional<std::string>& platform,
                                                       const std::shared_ptr<VDSocialShareContent>& content,
                                                       int supportedInterfaceOrientations, bool isStatusBarHidden,
                                                       VDSocialResult result) {
    if (!VDSocialConfig::currentConfig()->isSDKAvailable()) {
        VDSocialUtility::reportFailure(result, platform, notInitialized());
        return;
    }
    // The edit view follows the batch share's rule, the login list without QZone, and not the
    // share list that shareWithShareType uses.
    if (!listedForPosting(platform)) {
        VDSocialUtility::reportFailure(result, std::nullopt, invalidArgument(kMessageUnsupportedShareType));
        return;
    }
    if (!content) {
        VDSocialUtility::reportFailure(result, platform, invalidArgument(kMessageInvalidContent));
        return;
    }
    takeScreenSettings(supportedInterfaceOrientations, isStatusBarHidden);
    auto component = VDSocialShareManager::getShareInstanceWithPlatformType(*platform);
    // Not each component offers an edit view, so it is asked before the call.
    if (component && component->respondsToShareForEditView()) {
        component->shareForEditViewWithPlatform(*platform, content, std::move(result));
    }
}

void VDSocialShareSDK_mbaas::closeShareViewController() {
    auto base =
        pf::ClassRegistry::classNamedAs<VDSocialBaseViewControllerClass>(VDSocialBaseViewControllerClass::kClassName);
    // The view controller class comes from the registry; when it is not registered there is
    // nothing to close.
    if (base) {
        base->closeAll();
    }
}

bool VDSocialShareSDK_mbaas::handleOpenURL(const std::string& url) {
    // handleApp names the app that was opened last for a share. For QQ, sendRequest sets it and
    // handleOpenURL clears it again, so the following URL falls to the default branch, where the
    // SSO manager also receives all other values.
    switch (VDSocialConfig::currentConfig()->handleApp) {
    case VDSocialHandleAppWeixinShare:
        return VDSocialShareWX::shareWX()->handleOpenURL(url);
    case VDSocialHandleAppQQShare:
        return VDSocialShareQQ::shareQQ()->handleOpenURL(url);
    default:
        return VDSocialSSOManager::shareSSOManager()->handleOpenURL(url);
    }
}

// Drops the shared objects, including the config with its API key, app IDs and platform lists, so
// the kit has to be registered again before further use. destroyQQ may follow destroyConfig
// because it only releases a pointer and does not read the config.
void VDSocialShareSDK_mbaas::destroy() {
    VDSocialShareWX::destroyWX();
    VDSocialAPIRequest::destroyAPIRequest();
    VDSocialUserVector::destroyUserVector();
    VDSocialSSOManager::destroyManager();
    VDSocialConfig::destroyConfig();
    VDSocialShareQQ::destroyQQ();
}
