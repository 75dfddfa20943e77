/*
 * Runs a login through an installed client app and turns the client's token into a stored session.
 * doSSOWithPlatformType notes in the shared config which client was started, keeps the caller's
 * block and opens the client; handleOpenURL uses that note to pass the returning URL to the
 * matching library. The library then answers through a delegate method, which either exchanges the
 * token in convertToken or ends the login in finish. Both take the kept block out of the manager
 * first, so a repeated answer cannot reach the caller's block twice.
 */
#include "sdk/social/login/VDSocialSSOManager.h"

#include "platform/device/OtherApps.h"
#include "platform/foundation/Dictionary.h"
#include "sdk/social/api/VDSocialAPIRequest.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialDeployment.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/store/VDSocialUserVector.h"

#include <cstdlib>

namespace {
// Guards gShared alone; the cached QQ session has its own mutex inside the manager.
std::mutex gMutex;
std::shared_ptr<VDSocialSSOManager> gShared;

std::shared_ptr<VDSocialError> unknownAuthorizationError() {
    return VDSocialError::errorWithErrorCode(VDSocialError::kCodeUnknownAuthorization,
                                             VDSocialError::kMessageUnknownAuthorization);
}
} // namespace

const std::vector<std::string>& VDSocialSSOManager::defaultQQPermissions() {
    static const std::vector<std::string> permissions = {
        "get_user_info",  "add_share",           "check_page_fans",       "add_t",
        "del_t",          "add_pic_t",           "get_repost_list",       "get_info",
        "get_other_info", "get_fanslist",        "get_idollist",          "add_idol",
        "del_idol",       "get_simple_userinfo", "match_nick_tips_weibo", "get_intimate_friends_weibo"};
    return permissions;
}

std::shared_ptr<VDSocialSSOManager> VDSocialSSOManager::shareSSOManager() {
    std::lock_guard lock(gMutex);
    if (!gShared) {
        gShared = std::make_shared<VDSocialSSOManager>();
    }
    return gShared;
}

// Whoever still holds the manager keeps it alive. The next shareSSOManager call builds a fresh
// one, with no kept block and no cached session.
void VDSocialSSOManager::destroyManager() {
    std::lock_guard lock(gMutex);
    gShared.reset();
}

bool VDSocialSSOManager::isInstalledQQClient() const {
    return pf::OtherApps::canOpenURL(kQQLoginScheme) || pf::OtherApps::canOpenURL(kQZoneLoginScheme);
}

// Builds the session on first need and caches it. A missing app id or library class yields null,
// which is not cached, so a later call tries again. Once a session exists, it is returned without
// looking at the app id again.
std::shared_ptr<VDSocialZozirovSession> VDSocialSSOManager::getQQSSOObj() {
    std::lock_guard lock(mSessionMutex);
    if (mQQSession) {
        return mQQSession;
    }
    auto appId = VDSocialConfig::currentConfig()->appId(kVDSPlatformQQDenglu);
    if (!appId) {
        return nullptr;
    }
    auto sessionClass =
        pf::ClassRegistry::classNamedAs<VDSocialZozirovOAuthClass>(VDSocialZozirovOAuthClass::kClassName);
    if (sessionClass) {
        // shared_from_this needs a shared_ptr that already owns the manager, so this cannot run on
        // an instance built on the stack.
        mQQSession = sessionClass->initWithAppId(
            *appId, std::static_pointer_cast<VDSocialZozirovSessionDelegate>(shared_from_this()));
    }
    return mQQSession;
}

bool VDSocialSSOManager::canSSOWithPlatformType(const std::string& platform) {
    auto config = VDSocialConfig::currentConfig();
    if (platform == kVDSPlatformSinaWeibo) {
        auto weibo = pf::ClassRegistry::classNamedAs<VDSocialWeiboSDKClass>(VDSocialWeiboSDKClass::kClassName);
        if (!weibo || !weibo->isWeiboAppInstalled()) {
            return false;
        }
        // strtof stops at the first character that does not fit: "2.5.1" gives 2.5 and passes the
        // 2.1 minimum, "2.0" fails, and an empty or non-numeric string gives 0 and fails as well.
        float version = std::strtof(weibo->getWeiboAppSupportMaxSDKVersion().c_str(), nullptr);
        return version >= kWeiboMinimumSDKVersion && config->appId(kVDSPlatformSinaWeibo) &&
               (config->thirdPlatformsSSOFlag & kVDSSSOSinaWeibo);
    }
    if (platform == kVDSPlatformQQDenglu) {
        // The installed check comes first because getQQSSOObj creates the session as a side
        // effect; without a client that step is skipped.
        return isInstalledQQClient() && getQQSSOObj() && (config->thirdPlatformsSSOFlag & kVDSSSOQQ);
    }
    return false;
}

void VDSocialSSOManager::doSSOWithPlatformType(const std::string& platform,
                                               const std::optional<std::vector<std::string>>& scope,
                                               VDSocialResult result) {
    auto config = VDSocialConfig::currentConfig();
    if (platform == kVDSPlatformQQDenglu) {
        // The handling app and the block are set before the client is opened, so that the
        // returning URL and the answer find both in place.
        config->handleApp = VDSocialHandleAppQQLogin;
        _callback = std::move(result);
        if (auto session = getQQSSOObj()) {
            session->logout();
            // The default permissions stand in only for an absent scope; an empty list from the
            // caller is passed on as it is.
            session->authorize(scope ? *scope : defaultQQPermissions(), false);
        }
    } else if (platform == kVDSPlatformSinaWeibo) {
        auto weibo = pf::ClassRegistry::classNamedAs<VDSocialWeiboSDKClass>(VDSocialWeiboSDKClass::kClassName);
        auto requestClass = pf::ClassRegistry::classNamedAs<VDSocialWBAuthorizeRequestClass>(
            VDSocialWBAuthorizeRequestClass::kClassName);
        if (!weibo || !requestClass) {
            return;
        }
        weibo->registerApp(config->appId(kVDSPlatformSinaWeibo).value_or(""));
        auto request = requestClass->request();
        if (request) {
            request->setRedirectURI(VDSocialDeployment::receiverPageURL());
            // The scope becomes one comma-separated string: {"a", "b"} gives "a,b". An empty list
            // sets an empty string, while an absent one leaves the request's scope untouched.
            if (scope) {
                std::string joined;
                for (std::size_t i = 0; i < scope->size(); ++i) {
                    joined += (i ? "," : "") + (*scope)[i];
                }
                request->setScope(joined);
            }
        }
        config->handleApp = VDSocialHandleAppSinaWeibo;
        _callback = std::move(result);
        weibo->sendRequest(request);
    }
}

// Routes by the client noted at the last login start, not by the URL's scheme. If neither client
// is noted, the URL is reported as not handled.
bool VDSocialSSOManager::handleOpenURL(const std::string& url) {
    auto config = VDSocialConfig::currentConfig();
    if (config->handleApp == VDSocialHandleAppSinaWeibo) {
        auto weibo = pf::ClassRegistry::classNamedAs<VDSocialWeiboSDKClass>(VDSocialWeiboSDKClass::kClassName);
        return weibo &&
               weibo->handleOpenURL(url, std::static_pointer_cast<VDSocialWeiboSDKDelegate>(shared_from_this()));
    }
    if (config->handleApp == VDSocialHandleAppQQLogin) {
        auto sessionClass =
            pf::ClassRegistry::classNamedAs<VDSocialZozirovOAuthClass>(VDSocialZozirovOAuthClass::kClassName);
        return sessionClass && sessionClass->HandleOpenURL(url);
    }
    return false;
}

// Static, so that the conversion's completion can call it without keeping the manager alive.
void VDSocialSSOManager::fail(const VDSocialResult& callback, const std::string& platform) {
    if (callback) {
        callback(VDSocialStatusFailure, platform, nullptr, unknownAuthorizationError());
    } else {
        VDSocialUtility::showErrorAlertWithError(unknownAuthorizationError());
    }
}

// A failure without a block still shows the alert, whereas a cancel without a block passes
// silently.
void VDSocialSSOManager::finish(int status, const std::string& platform) {
    // The member is emptied before the block runs, so a block that starts another login does not
    // have its new block wiped afterwards. The explicit null is needed because a move need not
    // leave its source empty.
    auto callback = std::move(_callback);
    _callback = nullptr;
    if (status == VDSocialStatusFailure) {
        fail(callback, platform);
    } else if (callback) {
        callback(status, platform, nullptr, nullptr);
    }
}

void VDSocialSSOManager::convertToken(const std::string& platform, const std::optional<std::string>& token,
                                      const std::optional<std::string>& uid) {
    auto callback = std::move(_callback);
    _callback = nullptr;
    // The completion captures the block and platform but not the manager, so destroyManager during
    // the request does not invalidate it.
    VDSocialAPIRequest::shareAPIRequest()->convertThirdPlatformTokenWithPlatformType(
        platform, token, uid,
        [callback, platform](int status, const std::optional<std::string>&, const pf::Id& response,
                             const std::shared_ptr<pf::Error>&) {
            // A success status whose response is not a dictionary counts as a failure, since there
            // would be no token to store.
            auto reply = pf::as<pf::Dictionary>(response);
            if (status != VDSocialStatusSuccess || !reply) {
                fail(callback, platform);
                return;
            }
            // The session is stored before the block is called, so the caller can already rely on
            // it there.
            auto session = VDSocialUserInfo::create();
            session->storeTokenInfo(*reply);
            VDSocialUserVector::defaultUserVector()->updateUserInfo(session, platform);
            if (callback) {
                callback(VDSocialStatusSuccess, platform, reply, nullptr);
            }
        });
}

void VDSocialSSOManager::zozirovDidLogin() {
    std::shared_ptr<VDSocialZozirovSession> session;
    {
        // Only the pointer copy is made under the lock. convertToken runs after it is released,
        // because the mutex is not recursive and getQQSSOObj takes it too.
        std::lock_guard lock(mSessionMutex);
        session = mQQSession;
    }
    convertToken(kVDSPlatformQQDenglu, session ? session->accessToken() : std::nullopt,
                 session ? session->openId() : std::nullopt);
}

void VDSocialSSOManager::zozirovDidNotLogin(bool cancelled) {
    finish(cancelled ? VDSocialStatusCancel : VDSocialStatusFailure, kVDSPlatformQQDenglu);
}

void VDSocialSSOManager::zozirovDidNotNetWork() {
    finish(VDSocialStatusFailure, kVDSPlatformQQDenglu);
}

void VDSocialSSOManager::didReceiveWeiboResponse(const std::shared_ptr<VDSocialWeiboResponse>& response) {
    auto responseClass =
        pf::ClassRegistry::classNamedAs<VDSocialWBAuthorizeResponseClass>(VDSocialWBAuthorizeResponseClass::kClassName);
    auto authorize = std::dynamic_pointer_cast<VDSocialWeiboAuthorizeResponse>(response);
    // Other kinds of response are ignored and leave the kept block in place for the authorize
    // response.
    if (!responseClass || !authorize || !responseClass->isKindOfClass(*response)) {
        return;
    }
    // Status 0 is a granted login and -1 a cancel by the user; any other value is reported as a
    // failure.
    if (authorize->statusCode() == 0) {
        convertToken(kVDSPlatformSinaWeibo, authorize->accessToken(), authorize->userID());
    } else if (authorize->statusCode() == -1) {
        finish(VDSocialStatusCancel, kVDSPlatformSinaWeibo);
    } else {
        finish(VDSocialStatusFailure, kVDSPlatformSinaWeibo);
    }
}
