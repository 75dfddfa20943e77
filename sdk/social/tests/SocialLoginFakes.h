/*
 * Plays the QQ and Weibo client libraries and the login page, so that login code can be tested
 * without the client apps. The fakes record the calls they get and answer from public fields,
 * which a test may change first. The client fakes never call their delegates: a test ends a login
 * by calling the delegate a fake has kept. Class objects are put in the class registry through a
 * `Registered` object, which must live as long as the code that looks them up.
 */
#pragma once

#include "platform/foundation/ClassRegistry.h"
#include "sdk/social/login/VDSocialAuthPage.h"
#include "sdk/social/login/VDSocialAuthPageLogic.h"
#include "sdk/social/login/VDSocialClientLibraries.h"

#include <memory>
#include <string>
#include <vector>

namespace socialtest {

// The QQ login session of a fake QQ client library.
class FakeZozirovSession : public VDSocialZozirovSession {
public:
    void logout() override { calls.push_back("logout"); }
    void authorize(const std::vector<std::string>& permissions, bool inSafari) override {
        calls.push_back(inSafari ? "authorize in Safari" : "authorize");
        asked = permissions;
    }
    std::optional<std::string> accessToken() const override { return token; }
    std::optional<std::string> openId() const override { return openid; }

    // Logouts and authorizations share one list, so that a test can check their order.
    std::vector<std::string> calls;
    std::vector<std::string> asked;
    // Optional, so that a test can play a login that brings no token or no open id by clearing the
    // field.
    std::optional<std::string> token = "qq-access-token";
    std::optional<std::string> openid = "qq-open-id";
    std::weak_ptr<VDSocialZozirovSessionDelegate> delegate;
};

// Gives the same session to every caller. A later call replaces the delegate and the app id of the
// earlier one, and `made` counts the calls.
class FakeZozirovOAuthClass : public VDSocialZozirovOAuthClass {
public:
    std::shared_ptr<VDSocialZozirovSession> initWithAppId(const std::string& id,
                                                          std::weak_ptr<VDSocialZozirovSessionDelegate> d) override {
        appId = id;
        session->delegate = std::move(d);
        ++made;
        return session;
    }
    // Only records the address; the session's delegate hears nothing until the test calls it.
    bool HandleOpenURL(const std::string& url) override {
        handled.push_back(url);
        return true;
    }
    // Gives null once the object that passed itself as the delegate is gone.
    std::shared_ptr<VDSocialZozirovSessionDelegate> delegate() const { return session->delegate.lock(); }

    std::shared_ptr<FakeZozirovSession> session = std::make_shared<FakeZozirovSession>();
    std::string appId;
    int made = 0;
    std::vector<std::string> handled;
};

// A fake Sina Weibo client library.
class FakeWeiboRequest : public VDSocialWeiboAuthorizeRequest {
public:
    void setRedirectURI(const std::string& uri) override { redirectURI = uri; }
    void setScope(const std::string& s) override { scope = s; }
    std::string redirectURI;
    // Stays unset until setScope() is called, which keeps "no scope" apart from an empty one.
    std::optional<std::string> scope;
};

class FakeWeiboResponse : public VDSocialWeiboAuthorizeResponse {
public:
    FakeWeiboResponse(int code, std::optional<std::string> t, std::optional<std::string> u)
        : status(code), token(std::move(t)), uid(std::move(u)) {}
    int statusCode() const override { return status; }
    std::optional<std::string> accessToken() const override { return token; }
    std::optional<std::string> userID() const override { return uid; }
    int status;
    std::optional<std::string> token, uid;
};

// A response that is not an authorization: FakeWBAuthorizeResponseClass answers false for it,
// although it reports a status code like the others.
class FakeOtherWeiboResponse : public VDSocialWeiboResponse {
public:
    int statusCode() const override { return 0; }
};

class FakeWeiboSDKClass : public VDSocialWeiboSDKClass {
public:
    bool registerApp(const std::string& id) override {
        registered = id;
        return true;
    }
    bool isWeiboAppInstalled() override { return installed; }
    std::string getWeiboAppSupportMaxSDKVersion() override { return version; }
    bool sendRequest(const std::shared_ptr<VDSocialWeiboRequest>& request) override {
        // The cast gives null for any other request type, and the null is stored too. Requests
        // should therefore come from FakeWBAuthorizeRequestClass.
        sent.push_back(std::dynamic_pointer_cast<FakeWeiboRequest>(request));
        return true;
    }
    // The delegate becomes known only here, so a test must pass an address in before it can send a
    // response through `delegate`.
    bool handleOpenURL(const std::string& url, std::weak_ptr<VDSocialWeiboSDKDelegate> d) override {
        handled.push_back(url);
        delegate = std::move(d);
        return true;
    }
    bool installed = true;
    std::string version = "2.1";
    std::string registered;
    std::vector<std::shared_ptr<FakeWeiboRequest>> sent;
    std::vector<std::string> handled;
    std::weak_ptr<VDSocialWeiboSDKDelegate> delegate;
};

class FakeWBAuthorizeRequestClass : public VDSocialWBAuthorizeRequestClass {
public:
    // A new object for each call, so that the entries in FakeWeiboSDKClass::sent do not share
    // their scope or redirect address.
    std::shared_ptr<VDSocialWeiboAuthorizeRequest> request() override { return std::make_shared<FakeWeiboRequest>(); }
};

class FakeWBAuthorizeResponseClass : public VDSocialWBAuthorizeResponseClass {
public:
    bool isKindOfClass(const VDSocialWeiboResponse& response) override {
        return dynamic_cast<const FakeWeiboResponse*>(&response) != nullptr;
    }
};

// The screen around the login page's logic: records what the logic asks of it.
class RecordingPageHost : public VDSocialAuthPageHost {
public:
    void loadRequest(const std::string& url) override { loaded.push_back(url); }
    void evaluateScript(const std::string& script) override { scripts.push_back(script); }
    // Fixed, so that a script built from the width can be compared as exact text.
    double webViewWidth() const override { return 320; }
    void showLoadingIndicator(const std::string& label) override { indicators.push_back(label); }
    void hideLoadingIndicator() override { ++hidden; }
    void closeScreen() override { ++closed; }

    std::vector<std::string> loaded, scripts, indicators;
    int hidden = 0;
    int closed = 0;
};

// A login page form: the logic with a recording screen, as the page container will hold it.
class FakeAuthPage : public VDSocialAuthPage {
public:
    FakeAuthPage(const std::string& platform, const std::optional<std::vector<std::string>>& scope,
                 VDSocialResult result)
        : logic(std::make_shared<VDSocialAuthPageLogic>(platform, scope, std::move(result))) {
        // The host must be in place before show(), since the logic asks it to load and to show
        // indicators. `host` is built by its own initializer before this body runs.
        logic->setHost(host);
        logic->setIsAttachedToSocialPage(false);
    }
    // Reports the page as shown at once, whatever `animated` says, and drops the completion
    // callback without calling it.
    void show(bool animated, std::function<void()>) override {
        shownAnimated = animated;
        logic->viewControllerDidShow();
    }
    std::shared_ptr<RecordingPageHost> host = std::make_shared<RecordingPageHost>();
    std::shared_ptr<VDSocialAuthPageLogic> logic;
    bool shownAnimated = false;
};

// Keeps each page it makes, so a test can reach the page's logic after the caller has let go of
// it. The entries of `scopes` and `pages` match by index.
class FakeAuthPageClass : public VDSocialAuthPageClass {
public:
    std::shared_ptr<VDSocialAuthPage> initWithPlatformType(const std::string& platform,
                                                           const std::optional<std::vector<std::string>>& scope,
                                                           VDSocialResult result) override {
        scopes.push_back(scope);
        pages.push_back(std::make_shared<FakeAuthPage>(platform, scope, std::move(result)));
        return pages.back();
    }
    std::vector<std::shared_ptr<FakeAuthPage>> pages;
    std::vector<std::optional<std::vector<std::string>>> scopes;
};

// Registers fakes by name for the test's lifetime.
class Registered {
public:
    // Returns the object itself, so that several classes can be added in one statement.
    Registered& add(const std::string& name, std::shared_ptr<pf::ClassObject> object) {
        pf::ClassRegistry::registerClass(name, std::move(object));
        mNames.push_back(name);
        return *this;
    }
    // Removes by name, whatever is registered there by then; a class that add() replaced does not
    // come back.
    ~Registered() {
        for (const auto& name : mNames) {
            pf::ClassRegistry::removeClass(name);
        }
    }

private:
    std::vector<std::string> mNames;
};

} // namespace socialtest
