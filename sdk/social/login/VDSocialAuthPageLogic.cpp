/*
 * Drives the web login from building the authorization URL to reporting its outcome. The screen's
 * show hook loads the URL; each navigation is then compared with the error and success page
 * addresses, and a match reports, asks for the screen to close and refuses the load. Outcomes,
 * load failures and cancels all go through one report step that gives up the callback on first
 * use. The close hook raises a detached flag, after which web-view events are ignored until the
 * next load. The host is held weakly, so calls to it are skipped once it is gone.
 */
#include "sdk/social/login/VDSocialAuthPageLogic.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/net/URL.h"
#include "platform/net/URLErrors.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialDeployment.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/store/VDSocialUserVector.h"

#include <cstdio>

namespace {
constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
constexpr long kWebKitErrorFrameLoadInterrupted = 102;

// The parameters a result page carries: its fragment, or its query when it has no fragment.
std::vector<std::pair<std::string, std::string>> resultParams(const std::string& url) {
    // The fragment wins over the query: "p?x=1#access_token=a" yields access_token alone and drops
    // x.
    std::size_t hash = url.find('#');
    if (hash != std::string::npos) {
        return VDSocialUtility::parseURLParamsInOrder(url.substr(hash + 1));
    }
    std::size_t question = url.find('?');
    if (question != std::string::npos) {
        return VDSocialUtility::parseURLParamsInOrder(url.substr(question + 1));
    }
    return {};
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}
} // namespace

VDSocialAuthPageLogic::VDSocialAuthPageLogic(std::optional<std::string> platformType,
                                             std::optional<std::vector<std::string>> scope, VDSocialResult result)
    : mPlatformType(std::move(platformType)), mScope(std::move(scope)), mCallback(std::move(result)) {}

// Values that are not set are left out rather than sent empty, and the vector keeps the parameters
// in the order they are added.
std::vector<std::pair<std::string, std::string>> VDSocialAuthPageLogic::prepareAuthParams() const {
    std::vector<std::pair<std::string, std::string>> params = {
        {"response_type", "token"}, {"redirect_uri", "oob"}, {"secure", "1"}, {"display", "mobile"}};
    if (mPlatformType) {
        params.emplace_back("media_type", *mPlatformType);
    }
    if (mScope) {
        std::string scope;
        for (std::size_t i = 0; i < mScope->size(); ++i) {
            // The comma goes before each item but the first, so the items a and b give "a,b". A
            // list that is present but empty still adds an empty scope parameter.
            scope += (i ? "," : "") + (*mScope)[i];
        }
        params.emplace_back("scope", scope);
    }
    auto config = VDSocialConfig::currentConfig();
    if (config->apiKey) {
        params.emplace_back("client_id", *config->apiKey);
    }
    for (const auto& [name, value] : {std::pair{"cuid", config->cuid}, std::pair{"cua", config->cua},
                                      std::pair{"cut", config->cut}, std::pair{"crd", config->crd}}) {
        if (value) {
            params.emplace_back(name, *value);
        }
    }
    return params;
}

std::string VDSocialAuthPageLogic::generateURL() const {
    return VDSocialUtility::generateURL(VDSocialDeployment::authorizePageURL(), prepareAuthParams());
}

void VDSocialAuthPageLogic::loadAuthWebPage() {
    // A previous close leaves the flag raised; unless it is lowered here, the hooks would ignore
    // the new page's events.
    mDetached = false;
    if (auto host = mHost.lock()) {
        host->loadRequest(generateURL());
    }
}

void VDSocialAuthPageLogic::viewControllerDidShow() {
    loadAuthWebPage();
}

void VDSocialAuthPageLogic::viewControllerWillClose() {
    if (auto host = mHost.lock()) {
        host->evaluateScript(kBlurScript);
    }
    // Raised even when the host is gone. From here on a late load failure neither reports nor
    // closes.
    mDetached = true;
}

void VDSocialAuthPageLogic::report(int status, const pf::Id& response, const std::shared_ptr<pf::Error>& error) {
    // The callback leaves the member before it is called, so a nested or later report cannot call
    // it twice. The explicit null is needed because a move alone need not leave the source empty.
    // With no callback, a failure shows the alert, while success and cancel pass silently.
    auto callback = std::move(mCallback);
    mCallback = nullptr;
    if (callback) {
        callback(status, mPlatformType, response, error);
    } else if (status == VDSocialStatusFailure) {
        VDSocialUtility::showErrorAlertWithError(error);
    }
}

bool VDSocialAuthPageLogic::webViewShouldStartLoadWithRequest(const std::string& url, int) {
    if (mDetached) {
        return true;
    }
    auto params = resultParams(url);
    if (startsWith(url, VDSocialDeployment::loginErrorPageURL())) {
        // Stays 0 when the page gives no error_code, which is then reported as a failure with code
        // 0. If the parameter is repeated, the last one counts. Code 150 becomes a cancel without
        // an error object.
        long code = 0;
        for (const auto& [name, value] : params) {
            if (name == "error_code") {
                code = pf::intValue(pf::str(value));
            }
        }
        if (code == kCancelErrorCode) {
            report(VDSocialStatusCancel, nullptr, nullptr);
        } else {
            report(VDSocialStatusFailure, nullptr, VDSocialError::errorWithErrorCode(code, kErrorMessage));
        }
        closeAuthorizeController();
        return false;
    }
    bool hasToken = false;
    for (const auto& [name, value] : params) {
        hasToken = hasToken || name == "access_token";
    }
    // The address alone is not enough: a success page without access_token is treated as an
    // ordinary navigation and loads.
    if (startsWith(url, VDSocialDeployment::loginSuccessPageURL()) && hasToken) {
        auto response = pf::mutableDict();
        for (const auto& [name, value] : params) {
            response->setObject(pf::str(value), name);
        }
        auto session = VDSocialUserInfo::create();
        // The session is filled and stored before the report, so the callback runs after the store
        // has been updated. Without a platform type there is no key to store it under, and only
        // the report is made.
        session->storeTokenInfo(*response);
        if (mPlatformType) {
            VDSocialUserVector::defaultUserVector()->updateUserInfo(session, *mPlatformType);
        }
        report(VDSocialStatusSuccess, response, nullptr);
        closeAuthorizeController();
        return false;
    }
    if (!mIndicatorMade) {
        // Limits the indicator to one request per logic object, made on the first navigation that
        // is let through.
        mIndicatorMade = true;
        if (auto host = mHost.lock()) {
            host->showLoadingIndicator(kLoadingLabel);
        }
    }
    return true;
}

void VDSocialAuthPageLogic::webViewDidFinishLoad() {
    if (mDetached) {
        return;
    }
    auto host = mHost.lock();
    if (!host) {
        return;
    }
    // For these two platforms the page's first viewport tag is rewritten to the web view's width
    // with zooming fixed; a page without such a tag is left alone. A width of 320 prints as
    // "320.000000" and gives 91 characters, well inside the buffer.
    if (mPlatformType && (*mPlatformType == kVDSPlatformSinaWeibo || *mPlatformType == kVDSPlatformQQWeibo)) {
        char viewport[160];
        std::snprintf(viewport, sizeof viewport,
                      "width=%f, initial-scale=1.0, minimum-scale=1.0, maximum-scale=1.0, user-scalable=no",
                      host->webViewWidth());
        host->evaluateScript(std::string("var metas = document.getElementsByName(\"viewport\"); if (metas.length) { "
                                         "metas[0].content = \"") +
                             viewport + "\"; }");
    }
    if (mIndicatorMade) {
        host->hideLoadingIndicator();
    }
}

void VDSocialAuthPageLogic::webViewDidFailLoadWithError(const std::shared_ptr<pf::Error>& error) {
    if (mDetached) {
        return;
    }
    // Refusing a navigation makes the web view report an interrupted frame load, and a newer load
    // cancels the running one. Neither means that the login failed, so the page stays open. A null
    // error does count as a failure.
    if (error && ((error->domain() == kWebKitErrorDomain && error->code() == kWebKitErrorFrameLoadInterrupted) ||
                  (error->domain() == pf::kURLErrorDomain && error->code() == pf::kURLErrorCancelled))) {
        return;
    }
    report(VDSocialStatusFailure, nullptr, error);
    closeAuthorizeController();
}

void VDSocialAuthPageLogic::closeAuthorizeController() {
    if (mIsAttachedToSocialPage) {
        return;
    }
    if (auto host = mHost.lock()) {
        host->closeScreen();
    }
}

void VDSocialAuthPageLogic::userDidCancel() {
    // Once an outcome has been reported the callback is gone, and a tap on go-back just asks for
    // the close.
    if (mCallback) {
        report(VDSocialStatusCancel, nullptr, nullptr);
    }
    closeAuthorizeController();
}
