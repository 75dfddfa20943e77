/*
 * Offers the login operations to the application and ties the shared config, session store, single
 * sign-on manager and request object together. Registering the API key comes first, since the
 * other operations apart from app registration, URL handling and teardown check that the SDK is
 * available. A login goes from these checks to a stored session, then to single sign-on and
 * finally to the web page, stopping at the first that applies. Operations with a result block
 * report failures through it, while the others show the alert.
 */
#include "sdk/social/login/VDSocialLoginSDK_mbaas.h"

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/MutableDictionary.h"
#include "sdk/social/api/VDSocialAPIRequest.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/config/VDSocialLoginTheme.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/core/VDSocialLog.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/login/VDSocialAuthPage.h"
#include "sdk/social/login/VDSocialSSOManager.h"
#include "sdk/social/store/VDSocialUserVector.h"

namespace {

std::shared_ptr<VDSocialError> error(long code, const char* message) {
    return VDSocialError::errorWithErrorCode(code, std::string(message));
}

bool empty(const std::optional<std::string>& text) {
    // Absent and empty text count alike, so a false answer also means that the optional may be
    // dereferenced.
    return !text || text->empty();
}

// The registration and platform checks of the token operations; shows the alert when one fails.
bool checkListedPlatform(const std::optional<std::string>& platform) {
    // Registration is checked before the platform, so an unregistered SDK is what gets reported
    // when both are wrong. A true answer guarantees that the platform has a value, which the
    // callers rely on when they dereference it.
    auto config = VDSocialConfig::currentConfig();
    if (!config->isSDKAvailable()) {
        VDSocialUtility::showErrorAlertWithError(
            error(VDSocialError::kCodeNotInitialized, VDSocialError::kMessageNotInitialized));
        return false;
    }
    if (empty(platform) || !config->isPlatformListed(kVDSAuthPlatform, *platform)) {
        VDSocialUtility::showErrorAlertWithError(
            error(VDSocialError::kCodeInvalidArgument, VDSocialError::kMessageUnsupportedPlatform));
        return false;
    }
    return true;
}

void registerApp(const std::optional<std::string>& appId, const char* key, int32_t ssoFlag) {
    if (empty(appId)) {
        VDSocialUtility::showErrorAlertWithError(
            error(VDSocialError::kCodeInvalidArgument, VDSocialError::kMessageInvalidAppId));
        return;
    }
    auto config = VDSocialConfig::currentConfig();
    // Registering the same platform again replaces its id. The flag is added with a bitwise or, so
    // registering a second platform keeps the first one's bit.
    config->thirdPlatformsAppID[key] = *appId;
    config->thirdPlatformsSSOFlag |= ssoFlag;
}

} // namespace

void VDSocialLoginSDK_mbaas::registerApiKey(const std::optional<std::string>& apiKey) {
    // An empty key returns before the config is touched, so an earlier registration stays in
    // force.
    if (empty(apiKey)) {
        VDSocialUtility::showErrorAlertWithError(
            error(VDSocialError::kCodeInvalidArgument, VDSocialError::kMessageInvalidApiKeyLogin));
        return;
    }
    auto config = VDSocialConfig::currentConfig();
    config->apiKey = apiKey;
    // The platform checks of the other operations look up the list under this same key.
    config->supportPlatforms[kVDSAuthPlatform] = VDSocialConfig::fullAuthPlatforms();
    config->imageBundleName = kImageBundleName;
    VDSocialLoginTheme::buildDefaultTheme();
    config->initStatisticsConfigWithComponentName(kComponentName, kVersionInfo);
    // The registration does not wait for the activation or depend on it; the empty block ignores
    // whatever outcome it is given.
    VDSocialAPIRequest::shareAPIRequest()->statisticsActivateWithresult(
        [](int, const std::optional<std::string>&, const pf::Id&, const std::shared_ptr<pf::Error>&) {});
}

void VDSocialLoginSDK_mbaas::registerSinaWeiboApp(const std::optional<std::string>& appId) {
    registerApp(appId, kVDSPlatformSinaWeibo, kVDSSSOSinaWeibo);
}

void VDSocialLoginSDK_mbaas::registerQQApp(const std::optional<std::string>& appId) {
    registerApp(appId, kVDSPlatformQQDenglu, kVDSSSOQQ);
}

// The API key, app ids and sign-on flags are kept in the config, so they have to be registered
// again before the next login.
void VDSocialLoginSDK_mbaas::destroy() {
    VDSocialUserVector::destroyUserVector();
    VDSocialConfig::destroyConfig();
    VDSocialSSOManager::destroyManager();
    VDSocialAPIRequest::destroyAPIRequest();
}

// False has three causes: a failed check, which also shows the alert, no stored session, or a
// session whose token is no longer valid.
bool VDSocialLoginSDK_mbaas::isAccessTokenValidWithPlatformType(const std::optional<std::string>& platform) {
    if (!checkListedPlatform(platform)) {
        return false;
    }
    auto session = VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(*platform);
    return session && session->isTokenInfoValid();
}

void VDSocialLoginSDK_mbaas::clearAuthorizeInfoWithPlatformType(const std::optional<std::string>& platform) {
    if (!checkListedPlatform(platform)) {
        return;
    }
    VDSocialUserVector::defaultUserVector()->clearUserInfoWithPlatformType(*platform);
}

void VDSocialLoginSDK_mbaas::clearAllAuthorizeInfo() {
    auto config = VDSocialConfig::currentConfig();
    if (!config->isSDKAvailable()) {
        VDSocialUtility::showErrorAlertWithError(
            error(VDSocialError::kCodeNotInitialized, VDSocialError::kMessageNotInitialized));
        return;
    }
    auto store = VDSocialUserVector::defaultUserVector();
    // Goes by the configured platform list, so a session stored under a platform outside that list
    // is not cleared.
    for (const auto& platform : config->platformList(kVDSAuthPlatform)) {
        store->clearUserInfoWithPlatformType(platform);
    }
}

void VDSocialLoginSDK_mbaas::authorizeWithPlatformType(const std::optional<std::string>& platform,
                                                       const std::optional<std::vector<std::string>>& scope,
                                                       int supportedInterfaceOrientations, bool isStatusBarHidden,
                                                       VDSocialResult result) {
    auto config = VDSocialConfig::currentConfig();
    // Every check that fails reports and returns at once, so the steps below can count on a
    // registered SDK, a listed platform and a network.
    if (!config->isSDKAvailable()) {
        VDSocialUtility::reportFailure(
            result, platform, error(VDSocialError::kCodeNotInitialized, VDSocialError::kMessageNotInitialized));
        return;
    }
    if (empty(platform) || !config->isPlatformListed(kVDSAuthPlatform, *platform)) {
        VDSocialUtility::reportFailure(
            result, std::nullopt,
            error(VDSocialError::kCodeInvalidArgument, VDSocialError::kMessageUnsupportedPlatform));
        return;
    }
    // Comes before the look at the stored session, so without a network the login fails even when
    // a valid session is held.
    if (!VDSocialUtility::isExistenceNetwork()) {
        VDSocialUtility::reportFailure(result, platform,
                                       error(VDSocialError::kCodeNoNetwork, VDSocialError::kMessageNoNetworkLogin));
        return;
    }
    auto session = VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(*platform);
    // A valid session answers straight away, before this method returns, and no page or client
    // application is opened. Without a result block the success passes silently.
    if (session && session->isTokenInfoValid()) {
        if (result) {
            result(VDSocialStatusSuccess, platform, session->prepareDictionaryParams(), nullptr);
        }
        return;
    }
    auto sso = VDSocialSSOManager::shareSSOManager();
    if (sso->canSSOWithPlatformType(*platform)) {
        // The block is moved into the manager, so this path must return: the page code below would
        // otherwise be given a moved-from block.
        sso->doSSOWithPlatformType(*platform, scope, std::move(result));
        return;
    }
    // Written only when the web page is used, and before it is shown, because the frame's layout
    // reads the status bar setting from the config. On a phone with system 7 or later, a hidden
    // status bar makes the room above the header 0 instead of 20.
    config->supportedInterfaceOrientations = supportedInterfaceOrientations;
    config->isStatusBarHidden = isStatusBarHidden;
    VDSocialAuthPageClass::showLoginPage(*platform, std::move(result));
}

void VDSocialLoginSDK_mbaas::getUserInfoWithPlatformType(const std::optional<std::string>& platform,
                                                         VDSocialResult result) {
    auto config = VDSocialConfig::currentConfig();
    if (!config->isSDKAvailable()) {
        VDSocialUtility::reportFailure(
            result, platform, error(VDSocialError::kCodeNotInitialized, VDSocialError::kMessageNotInitialized));
        return;
    }
    if (empty(platform) || !config->isPlatformListed(kVDSAuthPlatform, *platform)) {
        VDSocialUtility::reportFailure(
            result, std::nullopt,
            error(VDSocialError::kCodeInvalidArgument, VDSocialError::kMessageUnsupportedPlatform));
        return;
    }
    auto session = VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(*platform);
    // Does not start a login when the session is missing or out of date; the caller has to
    // authorize first. This check precedes the network check, so an invalid token is what gets
    // reported when both would fail.
    if (!session || !session->isTokenInfoValid()) {
        VDSocialUtility::reportFailure(result, platform,
                                       error(VDSocialError::kCodeInvalidToken, VDSocialError::kMessageInvalidToken));
        return;
    }
    if (!VDSocialUtility::isExistenceNetwork()) {
        VDSocialUtility::reportFailure(result, platform,
                                       error(VDSocialError::kCodeNoNetwork, VDSocialError::kMessageNoNetworkLogin));
        return;
    }
    VDSocialAPIRequest::shareAPIRequest()->getUserInfoWithPlatformType(*platform, std::move(result));
}

bool VDSocialLoginSDK_mbaas::handleOpenURL(const std::string& url) {
    // Makes no registration check of its own; the URL goes straight to the manager, whose answer
    // is returned unchanged.
    return VDSocialSSOManager::shareSSOManager()->handleOpenURL(url);
}
