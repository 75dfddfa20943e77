/*
 * Puts a listener-based login module in front of an adapter that does the actual work. A login or
 * profile call stores its listeners and forwards to the adapter, which answers through the
 * delegate methods; these take the listeners out, clear the stored set and then translate the
 * response into a user or user detail. Login and profile listeners are separate sets, so one kind
 * of answer does not drop the other's. The adapter is created in initWithApiKey, which must have
 * run before the forwarding methods are used, and newInstanceWithApiKey takes care of that.
 */
#include "sdk/social/module/NimbraAuthorization.h"

#include "sdk/social/config/VDSocialPlatformLocation.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "sdk/cloud/core/CommonUtilitits.h"
#include "sdk/cloud/data/NimbraUser.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialLog.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::shared_ptr<NimbraAuthorization> gShared;

// The factory stored in the class registry. Despite the method's name it hands out the shared
// module, so repeated calls return the same object until a reset.
class NimbraAuthorizationClass : public IModule {
public:
    std::shared_ptr<NimbraModule> newInstanceWithApiKey(const std::optional<std::string>& apiKey) override {
        return NimbraAuthorization::newInstanceWithApiKey(apiKey);
    }
};

// The expiry as a date (seconds since the reference date): a stored session's date as it is, the service's number
// of seconds counted from now.
std::optional<double> expiryOf(const pf::Id& expires) {
    // Three cases: a date is taken unchanged; a number or string such as 3600 or "3600" becomes
    // now plus 3600 seconds; anything else, including a missing value, gives no expiry.
    if (auto date = pf::as<pf::Date>(expires)) {
        return date->timeIntervalSinceReferenceDate();
    }
    if (pf::is<pf::Number>(expires) || pf::is<pf::String>(expires)) {
        return pf::Date::date()->timeIntervalSinceReferenceDate() + static_cast<double>(pf::integerValue(expires));
    }
    return std::nullopt;
}
} // namespace

std::shared_ptr<NimbraAuthorization>
NimbraAuthorization::newInstanceWithApiKey(const std::optional<std::string>& apiKey) {
    std::lock_guard lock(gMutex);
    if (!gShared) {
        gShared = std::make_shared<NimbraAuthorization>();
        // Initialisation is a separate step after make_shared because it calls shared_from_this,
        // which does not work inside a constructor. It runs under the lock, so nothing in it may
        // call newInstanceWithApiKey again. Keys given on later calls are ignored; setApiKey
        // changes the key.
        gShared->initWithApiKey(apiKey);
    }
    return gShared;
}

void NimbraAuthorization::registerModuleClass() {
    pf::ClassRegistry::registerClass(kClassName, std::make_shared<NimbraAuthorizationClass>());
    VDSocialPlatformLocationClass::registerIfAbsent();
}

// Holders of the old module keep it working; the next newInstanceWithApiKey call builds another
// one with the key it is given.
void NimbraAuthorization::resetSharedInstance() {
    std::lock_guard lock(gMutex);
    gShared.reset();
}

// Replaces the adapter and makes this module both of its delegates. Without the first, login
// answers would not arrive here, and without the second, profile answers would not.
void NimbraAuthorization::initWithApiKey(const std::optional<std::string>& apiKey) {
    mAuth = NimbraAuthorizationImpl::initWithApiKey(apiKey);
    mAuth->setDelegate(std::static_pointer_cast<NimbraAuthorizationDelegate>(shared_from_this()));
    mAuth->setUserInfoDelegate(std::static_pointer_cast<NimbraAuthorizeUserInfoDelegate>(shared_from_this()));
}

// Stored listeners survive the change, because they belong to the module and not to the adapter.
void NimbraAuthorization::setApiKey(const std::optional<std::string>& apiKey) {
    // The profile delegate is set too, so that profile results keep reaching their listeners.
    initWithApiKey(apiKey);
}

void NimbraAuthorization::authorizeWithPlatform(const std::optional<std::string>& platform,
                                                int supportedInterfaceOrientations, bool isStatusBarHidden,
                                                CancelListener onCancel, FailureListener onFailure,
                                                ResultListener onResult) {
    authorizeWithPlatform(platform, std::nullopt, supportedInterfaceOrientations, isStatusBarHidden,
                          std::move(onCancel), std::move(onFailure), std::move(onResult));
}

void NimbraAuthorization::authorizeWithPlatform(const std::optional<std::string>& platform,
                                                const std::optional<std::vector<std::string>>& scope,
                                                int supportedInterfaceOrientations, bool isStatusBarHidden,
                                                CancelListener onCancel, FailureListener onFailure,
                                                ResultListener onResult) {
    // All three listeners are required and the network must be up. A refused call reports -1 if it
    // has a failure listener, and returns before anything is stored, so the listeners of a login
    // under way are left alone.
    if (!CommonUtilitits::isNetworkConnectionAvailable() || !onCancel || !onFailure || !onResult) {
        if (onFailure) {
            onFailure(-1, "authorization failed");
        }
        return;
    }
    onCancelCallback = std::move(onCancel);
    onFailureCallback = std::move(onFailure);
    onResultCallback = std::move(onResult);
    // The caller's scope is forwarded for this one platform; for others, or with no platform, it
    // is replaced by no scope.
    bool keepsScope = platform && *platform == kVDSPlatformVadez;
    mAuth->authorizeWithPlatform(platform, keepsScope ? scope : std::nullopt, supportedInterfaceOrientations,
                                 isStatusBarHidden);
}

void NimbraAuthorization::getUserInfoWithPlatform(const std::optional<std::string>& platform, FailureListener onFailure,
                                                  UserInfoListener onResult) {
    if (!platform || platform->empty()) {
        return;
    }
    // These are stored before the adapter is called, so that even an answer given during the call
    // would find them.
    onUserInfoFailureCallback = std::move(onFailure);
    onUserInfoSuccessCallback = std::move(onResult);
    mAuth->getUserInfoWithPlatform(platform);
}

bool NimbraAuthorization::handleOpenURL(const std::string& url) {
    return mAuth->handleOpenURL(url);
}

void NimbraAuthorization::enableQQSSOWithQQApiKey(const std::optional<std::string>& appId) {
    mAuth->enableQQSSOWithQQApiKey(appId);
}

void NimbraAuthorization::enableSinaWeiboSSOWithSinaWeiboApiKey(const std::optional<std::string>& appId) {
    mAuth->enableSinaWeiboSSOWithSinaWeiboApiKey(appId);
}

bool NimbraAuthorization::isAuthorizationInfoValidWithPlatform(const std::optional<std::string>& platform) {
    return mAuth->isAuthorizationInfoValidWithPlatform(platform);
}

// The result tells whether a platform was given, not whether anything was stored for it: absent or
// empty gives false, any other name gives true.
bool NimbraAuthorization::clearAuthorizationInfoWithPlatform(const std::optional<std::string>& platform) {
    VDS_LOG("remove by type " + platform.value_or("(null)"));
    if (!platform || platform->empty()) {
        return false;
    }
    mAuth->clearAuthorizationInfoByType(platform);
    return true;
}

bool NimbraAuthorization::clearAllAuthorizationInfo() {
    mAuth->clearAllAuthorizationInfo();
    return true;
}

// This and the other look settings go straight to the current adapter. The module keeps no copy,
// so it does not pass them on when setApiKey replaces the adapter.
void NimbraAuthorization::setLayerForPadRoundCorner(long long roundCorner) {
    mAuth->setLayerForPadRoundCorner(roundCorner);
}

void NimbraAuthorization::setStatusBarStyle(long long style) {
    mAuth->setStatusBarStyle(style);
}

void NimbraAuthorization::setHeaderThemeWithBackgroundColor(
    const std::optional<pf::UIColor>& backgroundColor, const std::optional<pf::UIColor>& headerTitleColor,
    const std::shared_ptr<const pf::UIImage>&, const std::optional<pf::UIColor>&,
    const std::shared_ptr<const pf::UIImage>& authPageGoBackImage) {
    mAuth->setHeaderThemeWithBackgroundColor(backgroundColor, headerTitleColor, authPageGoBackImage);
}

void NimbraAuthorization::setDefaultTheme() {
    mAuth->setDefaultTheme();
}

void NimbraAuthorization::onCompleteWithResponse(const std::shared_ptr<NimbraAuthorizeResponse>& response) {
    // The listeners are moved to locals and the members cleared before any of them runs. A
    // listener may therefore start a new login, whose own listeners would otherwise be wiped by
    // the cleanup.
    auto onResult = std::move(onResultCallback);
    auto onFailure = std::move(onFailureCallback);
    cleanAuthorizeCallBacks();
    // No result listener means that no login is waiting, for example because it was already
    // answered, so the response is dropped.
    if (!onResult) {
        return;
    }
    // An answer without a response is turned into a failure with code -1, so the result listener
    // is not handed a null user.
    if (!response) {
        if (onFailure) {
            onFailure(-1, "unknown error");
        }
        return;
    }
    auto user = NimbraUser::create();
    user->setAccessToken(response->accessToken);
    // The response may carry its expiry as a date or as a count of seconds; expiryOf brings both
    // to one form.
    user->setExperidDate(expiryOf(response->expiresDate));
    user->setPlatform(response->platform);
    user->setMediaUid(response->mediaUid);
    user->setAccountId(response->socialUid);
    user->setAccountName(response->userName);
    onResult(user);
}

void NimbraAuthorization::onCancel() {
    auto onCancelListener = std::move(onCancelCallback);
    // Drops the result and failure listeners too, so a late answer after a cancel finds nobody to
    // call.
    cleanAuthorizeCallBacks();
    if (onCancelListener) {
        onCancelListener();
    }
}

void NimbraAuthorization::onErrorCode(int code, const std::string& errorMessage) {
    auto onFailure = std::move(onFailureCallback);
    cleanAuthorizeCallBacks();
    // The adapter's code and message pass through unchanged; the -1 codes come from this module's
    // own checks.
    if (onFailure) {
        onFailure(code, errorMessage);
    }
}

void NimbraAuthorization::onGetUserInfoSuccessWithResponse(
    const std::shared_ptr<NimbraAuthorizeUserInfoResponse>& response) {
    // Follows the same order as the login answer: take out, clear, then call, so the listener may
    // request another profile at once.
    auto onResult = std::move(onUserInfoSuccessCallback);
    auto onFailure = std::move(onUserInfoFailureCallback);
    cleanUserInfoCallBacks();
    if (!onResult) {
        return;
    }
    if (!response) {
        if (onFailure) {
            onFailure(-1, "get user info failed");
        }
        return;
    }
    // The social uid becomes the account id and the media uid is kept beside it, the same mapping
    // as for the login's user, so the two objects can be matched.
    auto detail = std::make_shared<NimbraUserDetail>();
    detail->setAccountId(response->social_uid);
    detail->setAccountName(response->userName);
    detail->birthday = response->birthday;
    detail->city = response->city;
    detail->province = response->province;
    detail->sex = response->sex;
    detail->headUrl = response->headUrl;
    detail->setMediaUid(response->media_uid);
    onResult(detail);
}

void NimbraAuthorization::onGetUserInfoFailWithErrorCode(int code, const std::string& errorMessage) {
    // Clears the success listener as well, which ends the profile request after its first answer.
    auto onFailure = std::move(onUserInfoFailureCallback);
    cleanUserInfoCallBacks();
    if (onFailure) {
        onFailure(code, errorMessage);
    }
}

// Callers that have moved a listener out still need this, since a moved-from std::function is not
// guaranteed to be empty and a later check could take it for a live one.
void NimbraAuthorization::cleanAuthorizeCallBacks() {
    onResultCallback = nullptr;
    onCancelCallback = nullptr;
    onFailureCallback = nullptr;
}

// Leaves the login listeners untouched, so a profile answer does not end a login in progress.
void NimbraAuthorization::cleanUserInfoCallBacks() {
    onUserInfoSuccessCallback = nullptr;
    onUserInfoFailureCallback = nullptr;
}
