#pragma once

#include "sdk/social/core/VDSocialResult.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pf {
class Error;
}

// What the web login page's logic asks of the screen that holds it (its web view, loading indicator and closing).
class VDSocialAuthPageHost {
public:
    virtual ~VDSocialAuthPageHost() = default;
    // Loads the URL in the web view, with the logic as its delegate.
    virtual void loadRequest(const std::string& url) = 0;
    // Runs a script in the page.
    virtual void evaluateScript(const std::string& script) = 0;
    // The web view's frame width in points.
    virtual double webViewWidth() const = 0;
    // Makes the loading indicator on the screen's view (touches pass through it), labels it and shows it animated.
    virtual void showLoadingIndicator(const std::string& label) = 0;
    // Hides the loading indicator animated and takes it off the view.
    virtual void hideLoadingIndicator() = 0;
    // Closes the screen animated, without a completion.
    virtual void closeScreen() = 0;
};

// The logic of the OAuth web login page: the authorization URL and its parameters, the decisions on every
// navigation (the service's success and error pages end the login), storing the session, reporting through the
// result block, load failures and close requests. The screen forwards its web-view delegate calls and life-cycle
// hooks here. Main thread.
class VDSocialAuthPageLogic {
public:
    static constexpr const char* kLoadingLabel = "加载中";
    static constexpr const char* kErrorMessage = "授权过程发生错误";
    static constexpr const char* kBlurScript = "document.activeElement.blur()";
    static constexpr long kCancelErrorCode = 150;

    // initWithPlatformType:scope:result:
    VDSocialAuthPageLogic(std::optional<std::string> platformType, std::optional<std::vector<std::string>> scope,
                          VDSocialResult result);

    void setHost(std::weak_ptr<VDSocialAuthPageHost> host) { mHost = std::move(host); }
    // When YES, finishing does not close the screen.
    void setIsAttachedToSocialPage(bool attached) { mIsAttachedToSocialPage = attached; }
    bool isAttachedToSocialPage() const { return mIsAttachedToSocialPage; }

    std::vector<std::pair<std::string, std::string>> prepareAuthParams() const;
    std::string generateURL() const;
    void loadAuthWebPage();

    // Screen hooks.
    void viewControllerDidShow();
    void viewControllerWillClose();

    // Web-view delegate operations (navigation type as the web view gives it).
    bool webViewShouldStartLoadWithRequest(const std::string& url, int navigationType);
    void webViewDidStartLoad() {}
    void webViewDidFinishLoad();
    void webViewDidFailLoadWithError(const std::shared_ptr<pf::Error>& error);

    void closeAuthorizeController();
    // The user's cancel (the go-back button): status 2, then the page closes.
    void userDidCancel();

    const std::optional<std::string>& platformType() const { return mPlatformType; }
    const std::optional<std::vector<std::string>>& scope() const { return mScope; }
    bool isLoadingIndicatorMade() const { return mIndicatorMade; }

private:
    void report(int status, const pf::Id& response, const std::shared_ptr<pf::Error>& error);

    std::optional<std::string> mPlatformType;
    std::optional<std::vector<std::string>> mScope;
    VDSocialResult mCallback;
    std::weak_ptr<VDSocialAuthPageHost> mHost;
    bool mIsAttachedToSocialPage = false;
    bool mIndicatorMade = false;
    bool mDetached = false;
};
