/*
 * Forwards logins, profile requests and settings to the social login facade and reports back
 * through two weakly held delegates. A login passes the network check, opens a statistics record
 * in mAction and goes to the facade; the reply handler closes that record, registers the token
 * with the cloud core and then tells the delegate. A profile request takes a shorter path, with no
 * network check and no record. Both handlers hold the adapter weakly, so a reply that arrives
 * after the adapter is gone is dropped. The delegate has to be set before a login, because without
 * one the login is not started.
 */
#include "sdk/social/module/NimbraAuthorizationImpl.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "sdk/cloud/core/CommonUtilitits.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/social/config/VDSocialLoginTheme.h"
#include "sdk/social/core/VDSocialLog.h"
#include "sdk/social/login/VDSocialLoginSDK_mbaas.h"
#include "sdk/social/module/VDSocialShareSDKClass.h"

namespace {
// The text of a string or a number; nothing otherwise.
std::optional<std::string> text(const pf::Dictionary& dictionary, const char* key) {
    // The kind is checked before conversion, so an id sent as the number 42 and one sent as the
    // string "42" are both accepted, while a missing key, an array or a nested dictionary gives
    // nothing.
    auto value = dictionary.objectForKey(key);
    if (pf::is<pf::String>(value) || pf::is<pf::Number>(value)) {
        return pf::stringValue(value);
    }
    return std::nullopt;
}

// Used for statistics and log text only; response objects keep the empty optional, so the literal
// "(null)" never reaches a delegate as a value.
std::string orNull(const std::optional<std::string>& value) {
    return value ? *value : "(null)";
}
} // namespace

std::shared_ptr<NimbraAuthorizationImpl>
NimbraAuthorizationImpl::initWithApiKey(const std::optional<std::string>& apiKey) {
    auto impl = std::make_shared<NimbraAuthorizationImpl>();
    impl->mApiKey = apiKey;
    // The share class is looked up by name at run time, so its absence is an ordinary case handled
    // by the else branch. Only one of the two facades gets the key from here.
    if (auto share = pf::ClassRegistry::classNamedAs<VDSocialShareSDKClass>(VDSocialShareSDKClass::kClassName)) {
        share->registerApiKey(apiKey);
    } else {
        VDSocialLoginSDK_mbaas::registerApiKey(apiKey);
    }
    return impl;
}

void NimbraAuthorizationImpl::authorizeWithPlatform(const std::optional<std::string>& platform,
                                                    int supportedInterfaceOrientations, bool isStatusBarHidden) {
    // No scope is passed on as nullopt, not as an empty list, so the facade can tell the two
    // apart.
    authorizeWithPlatform(platform, std::nullopt, supportedInterfaceOrientations, isStatusBarHidden);
}

void NimbraAuthorizationImpl::authorizeWithPlatform(const std::optional<std::string>& platform,
                                                    const std::optional<std::vector<std::string>>& scope,
                                                    int supportedInterfaceOrientations, bool isStatusBarHidden) {
    // Checked first, so being offline is reported even when the platform is empty. The error is
    // delivered before this call returns, not later through the handler.
    if (!CommonUtilitits::isNetworkConnectionAvailable()) {
        if (auto delegate = mDelegate.lock()) {
            delegate->onErrorCode(-1, "network connection is not available");
        }
        return;
    }
    // These cases end without any callback and without touching mAction. Past this point the
    // platform is known to hold a value, which the dereferences below and in the reply handler
    // rely on.
    if (!platform || platform->empty() || !mDelegate.lock()) {
        return;
    }
    // The joined names serve the statistics text only; the facade receives the scope list itself.
    std::string scopeText;
    for (const auto& name : scope.value_or(std::vector<std::string>{})) {
        scopeText += name;
    }
    // The record is opened before the facade is called, so its timestamp marks the request and the
    // reply handler finds it in mAction. A new login replaces the record held here.
    mAction = ApiBehavior::create();
    mAction->setActionName(std::string(kLoginAction));
    mAction->setTimestamp(ApiBehavior::now());
    mAction->setRequestParam("login request with platform " + *platform + ", client id " + orNull(mApiKey) +
                             ", scope:" + scopeText);

    // shared_from_this needs an adapter owned by a shared_ptr, which initWithApiKey provides. The
    // handler captures the weak pointer so that a pending login does not prolong the adapter's
    // life, and it captures the platform by value because the caller's reference may be gone by
    // then.
    std::weak_ptr<NimbraAuthorizationImpl> weak = shared_from_this();
    VDSocialLoginSDK_mbaas::authorizeWithPlatformType(
        platform, scope, supportedInterfaceOrientations, isStatusBarHidden,
        [weak, platform](int status, const std::optional<std::string>&, const pf::Id& response,
                         const std::shared_ptr<pf::Error>& error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // The delegate is looked up when the reply arrives, so one set during the login gets
            // the answer. It may also have gone by now, hence the null check before each use.
            auto delegate = self->mDelegate.lock();
            // Cancellation has to be tested before the general failure check, since 2 is also
            // non-zero and would otherwise reach the delegate as an error. Neither branch hands
            // the record to the statistics manager.
            if (status == 2) {
                if (delegate) {
                    delegate->onCancel();
                }
                return;
            }
            if (status != 0) {
                if (delegate) {
                    // Without an error object the delegate gets -1 and "unknown error"; with one,
                    // its code is narrowed to int.
                    delegate->onErrorCode(error ? static_cast<int>(error->code()) : -1,
                                          error ? error->localizedDescription() : "unknown error");
                }
                return;
            }
            // A success whose response is not a dictionary is still a success: the record is sent
            // with the user name "(null)", no token is registered and the delegate gets a null
            // response.
            auto reply = pf::as<pf::Dictionary>(response);
            auto userName = reply ? text(*reply, "name") : std::nullopt;
            if (self->mAction) {
                self->mAction->setResponseParam("Get authorization response info with user name " + orNull(userName) +
                                                " and platform " + *platform);
                self->mAction->setResTimestamp(ApiBehavior::now());
                VUzudStatisticsManager::addAction(self->mAction);
            }
            auto token = reply ? text(*reply, "access_token") : std::nullopt;
            // Registration comes before the delegate call, so the cloud core has been handed the
            // token by the time the app hears of the login. It also happens when no delegate is
            // left.
            if (token) {
                NimbraImpl::registerUser(*token);
            }
            if (delegate) {
                std::shared_ptr<NimbraAuthorizeResponse> result;
                if (reply) {
                    result = std::make_shared<NimbraAuthorizeResponse>();
                    result->accessToken = token;
                    // The raw object is kept without going through text(), since it may be a date,
                    // which text() would turn into nothing.
                    result->expiresDate = reply->objectForKey("expires_in");
                    result->platform = platform;
                    result->userName = userName;
                    result->socialUid = text(*reply, "social_uid");
                    result->mediaUid = text(*reply, "media_uid");
                }
                delegate->onCompleteWithResponse(result);
            }
        });
}

void NimbraAuthorizationImpl::getUserInfoWithPlatform(const std::optional<std::string>& platform) {
    // Weak for the same reason as in a login: the pending request must not keep the adapter alive.
    std::weak_ptr<NimbraAuthorizationImpl> weak = shared_from_this();
    VDSocialLoginSDK_mbaas::getUserInfoWithPlatformType(
        platform, [weak, platform](int status, const std::optional<std::string>&, const pf::Id& response,
                                   const std::shared_ptr<pf::Error>& error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            auto delegate = self->mUserInfoDelegate.lock();
            // Every non-zero status counts as a failure here, including the 2 that a login treats
            // as cancellation, because the profile delegate has no cancel callback.
            if (status != 0) {
                // Code and message are worked out before the delegate check because the log line
                // below uses them even when no delegate is left.
                int code = error ? static_cast<int>(error->code()) : -1;
                std::string message = error ? error->localizedDescription() : "get user info failed";
                if (delegate) {
                    delegate->onGetUserInfoFailWithErrorCode(code, message);
                }
                VDS_LOG(orNull(platform) + "获取用户信息失败\n error code:" + std::to_string(code) +
                        ";\n error message:" + message);
                return;
            }
            auto reply = pf::as<pf::Dictionary>(response);
            // Stays null when the response is not a dictionary. The delegate's success method is
            // then called with null, so implementers have to check for it.
            std::shared_ptr<NimbraAuthorizeUserInfoResponse> result;
            std::string lines = "获取用户信息返回结果:\n";
            if (reply) {
                result = std::make_shared<NimbraAuthorizeUserInfoResponse>();
                // Each field is read on its own, so a missing or oddly typed one stays empty
                // without affecting the others. The profile's key is "username", whereas a login
                // reply uses "name".
                result->social_uid = text(*reply, "social_uid");
                result->userName = text(*reply, "username");
                result->birthday = text(*reply, "birthday");
                result->city = text(*reply, "city");
                result->province = text(*reply, "province");
                result->sex = text(*reply, "sex");
                result->headUrl = text(*reply, "headurl");
                result->media_uid = text(*reply, "media_uid");
                // The log lists every pair of the reply, including keys that have no field in the
                // response object.
                for (const auto& [key, value] : reply->keyObjectPairs()) {
                    lines += pf::stringValue(key) + " = " + pf::description(value) + "\n";
                }
            }
            if (delegate) {
                delegate->onGetUserInfoSuccessWithResponse(result);
            }
            VDS_LOG(lines);
        });
}

bool NimbraAuthorizationImpl::handleOpenURL(const std::string& url) {
    return VDSocialLoginSDK_mbaas::handleOpenURL(url);
}

void NimbraAuthorizationImpl::enableQQSSOWithQQApiKey(const std::optional<std::string>& appId) {
    VDSocialLoginSDK_mbaas::registerQQApp(appId);
}

void NimbraAuthorizationImpl::enableSinaWeiboSSOWithSinaWeiboApiKey(const std::optional<std::string>& appId) {
    VDSocialLoginSDK_mbaas::registerSinaWeiboApp(appId);
}

bool NimbraAuthorizationImpl::isAuthorizationInfoValidWithPlatform(const std::optional<std::string>& platform) {
    return VDSocialLoginSDK_mbaas::isAccessTokenValidWithPlatformType(platform);
}

void NimbraAuthorizationImpl::clearAuthorizationInfoByType(const std::optional<std::string>& platform) {
    VDSocialLoginSDK_mbaas::clearAuthorizeInfoWithPlatformType(platform);
}

void NimbraAuthorizationImpl::clearAllAuthorizationInfo() {
    VDSocialLoginSDK_mbaas::clearAllAuthorizeInfo();
}

void NimbraAuthorizationImpl::setLayerForPadRoundCorner(long long roundCorner) {
    // Any non-zero number turns round corners on, so 1 and -1 have the same effect and only 0
    // turns them off.
    VDSocialLoginTheme::setLayerRoundCorner(roundCorner != 0);
}

void NimbraAuthorizationImpl::setStatusBarStyle(long long style) {
    VDSocialLoginTheme::setStatusBarStyle(style);
}

void NimbraAuthorizationImpl::setHeaderThemeWithBackgroundColor(const std::optional<pf::UIColor>& backgroundColor,
                                                                const std::optional<pf::UIColor>& headerTitleColor,
                                                                const std::shared_ptr<const pf::UIImage>& goBackImage) {
    VDSocialLoginTheme::setHeaderThemeWithBackgroundColor(backgroundColor, headerTitleColor, goBackImage);
}

void NimbraAuthorizationImpl::setDefaultTheme() {
    VDSocialLoginTheme::buildDefaultTheme();
}
