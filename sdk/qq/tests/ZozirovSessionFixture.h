/*
 * Gives session tests a ready ZozirovOAuth and a delegate that logs what reaches it. Set-up writes
 * the Info dictionary and copies the script package into the bundle folder before it creates the
 * session, then hands session and delegate to OpenApi. A test fills the delegate's set of answered
 * selectors, drives the session and reads back the logged calls and responses. Tear-down drops the
 * session and resets the static state behind the kit, the script loader, the bridge and the
 * pasteboards, so one test's set-up does not carry over into the next.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/device/OtherApps.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/Login/OpenApi.h"
#include "sdk/qq/Login/ZCWebViewLoadJs.h"
#include "sdk/qq/Login/ZozirovOAuth.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/tests/QQScriptFixture.h"

// A session delegate that answers the operations the test names and records every call it gets, by the operation's
// name ("zozirovDidNotLogin:YES", "appChallengeResponse:", "responseDidReceived:forMessage:AppChallenge").
class RecordingSessionDelegate : public ZozirovSessionDelegate {
public:
    // Empty at first, so respondsToSelector says false to everything until a test adds names. The
    // set does not filter the log: a method that is called anyway is still recorded.
    std::set<std::string> answers;
    std::vector<std::string> calls;
    // Filled by got() alone, so its indexes do not match those of calls. After zozirovDidLogin and
    // then getUserInfoResponse, calls has two entries and responses has one.
    std::vector<std::shared_ptr<APIResponse>> responses;

    bool respondsToSelector(const std::string& selector) const override { return answers.count(selector) != 0; }
    void zozirovDidLogin() override { calls.push_back("zozirovDidLogin"); }
    void zozirovDidNotLogin(bool cancelled) override {
        calls.push_back(std::string("zozirovDidNotLogin:") + (cancelled ? "YES" : "NO"));
    }
    void zozirovDidNotNetWork() override { calls.push_back("zozirovDidNotNetWork"); }
    void zozirovDidLogout() override { calls.push_back("zozirovDidLogout"); }

    void getUserInfoResponse(const std::shared_ptr<APIResponse>& r) override { got("getUserInfoResponse:", r); }
    void getListAlbumResponse(const std::shared_ptr<APIResponse>& r) override { got("getListAlbumResponse:", r); }
    void getListPhotoResponse(const std::shared_ptr<APIResponse>& r) override { got("getListPhotoResponse:", r); }
    void addShareResponse(const std::shared_ptr<APIResponse>& r) override { got("addShareResponse:", r); }
    void setUserHeadpicResponse(const std::shared_ptr<APIResponse>& r) override { got("setUserHeadpicResponse:", r); }
    void sendStoryResponse(const std::shared_ptr<APIResponse>& r) override { got("sendStoryResponse:", r); }
    void responseDidReceivedForMessage(const std::shared_ptr<APIResponse>& r, const std::string& message) override {
        got("responseDidReceived:forMessage:" + message, r);
    }
    void zozirovOAuthDidSendBodyDataTotalBytesWrittenTotalBytesExpectedToWriteUserData(ZozirovOAuth&, std::int32_t sent,
                                                                                       std::int32_t total,
                                                                                       std::int32_t expected,
                                                                                       const pf::Id&) override {
        // The numbers keep the order of the parameters: sent 10, total 20 and expected 100 give
        // "didSendBodyData:10/20/100".
        calls.push_back("didSendBodyData:" + std::to_string(sent) + "/" + std::to_string(total) + "/" +
                        std::to_string(expected));
    }
    void zozirovOAuthDoCloseViewController(ZozirovOAuth&, const std::shared_ptr<pf::UIViewController>&) override {
        calls.push_back("doCloseViewController:");
    }
    void performOtherResponseSelector(const std::string& selector, const std::shared_ptr<APIResponse>& r) override {
        got(selector, r);
    }

private:
    // Adds one entry to each list, so calls that carry a response keep the same relative order in
    // both. A null response is stored as well.
    void got(const std::string& call, const std::shared_ptr<APIResponse>& response) {
        calls.push_back(call);
        responses.push_back(response);
    }
};

// A home with the SDK's own signed script package, a pasteboard directory, an Info dictionary registering the
// scheme "zozirov1101", and a session of the application id "1101" whose delegate records. The delegate is also the
// current session of the app-to-app kit, so it hears the outcome of app logins directly.
class ZozirovSessionFixture : public QQScriptFixture {
public:
    static constexpr const char* kAppId = "1101";
    // Built from the inherited home, which exists by then because base classes are constructed
    // before the members here.
    std::string pasteboards = home.file("Pasteboards");
    std::shared_ptr<RecordingSessionDelegate> delegate = std::make_shared<RecordingSessionDelegate>();
    std::shared_ptr<ZozirovOAuth> session;

    void SetUp() override {
        QQScriptFixture::SetUp();
        pf::Pasteboard::setDirectory(pasteboards);
        setInfo({});
        // The macro has to name a folder that holds the three files copied below.
        const std::string built = KM_QQ_BUILT_PACKAGE;
        for (const char* name : {"js.zip", "public_key.der", "local.html"}) {
            write(bundle + "/" + name, read(built + "/" + name));
        }
        session = ZozirovOAuth::initWithAppId(kAppId, delegate);
        // A failure here leaves SetUp before OpenApi is given anything. The test body is then
        // skipped, but TearDown still runs, and resetting the null session is harmless.
        ASSERT_TRUE(session);
        OpenApi::registerApp(kAppId, delegate, session);
        OpenApi::setCurrentSession(delegate);
    }
    // The open platform's mobile endpoint, for direct requests and (registered again) the script's calls.
    void setEndpoint(const std::string& base) {
        // The new Info dictionary has to be in place before jsRegister runs again. It replaces the
        // former one whole, so entries from an earlier setInfo call are lost unless they are
        // passed again.
        setInfo({{"ZozirovQQMobileEndpoint", base}});
        session->jsRegister();
    }
    void TearDown() override {
        session.reset();
        OpenApi::clearParam();
        ZCWebViewLoadJs::clear();
        if (auto shared = ZCOSDKJSBridge::shareInstance()) shared->deinit();
        pf::OtherApps::removeAll();
        pf::Pasteboard::setDirectory("");
        // The base class is torn down last, the reverse of SetUp, where it comes first.
        QQScriptFixture::TearDown();
    }
    // The Info dictionary: the display name, the registered scheme and the given entries.
    void setInfo(const std::map<std::string, std::string>& values, const std::map<std::string, pf::Id>& objects = {}) {
        // Each call starts again from these fixed entries. The host entries point at the local
        // machine, so a request sent to them does not leave it.
        std::vector<std::pair<pf::Id, pf::Id>> entries{
            {pf::str("CFBundleIdentifier"), pf::str("com.example.kemmo")},
            {pf::str("CFBundleDisplayName"), pf::str("Kemmo")},
            {pf::str("ZozirovJsUpdateHost"), pf::str("127.0.0.1:9")},
            {pf::str("ZCOpenCGIHost"), pf::str("http://127.0.0.1:9")},
            {pf::str("ZCReportHost"), pf::str("http://127.0.0.1:9")},
            {pf::str("CFBundleURLTypes"),
             pf::arr({pf::dict({{"CFBundleURLSchemes", pf::arr({pf::str(std::string("zozirov") + kAppId)})}})})}};
        for (const auto& [key, value] : values)
            entries.emplace_back(pf::str(key), pf::str(value));
        for (const auto& [key, value] : objects)
            entries.emplace_back(pf::str(key), value);
        // A failed write returns from setInfo alone, before resetMain; the caller carries on with
        // the failure recorded.
        ASSERT_TRUE(
            pf::PropertyList::writeToFile(pf::Dictionary::create(std::move(entries)), resources + "/Info.plist"));
        pf::Bundle::resetMain();
    }
    // Lets a test check one later step by itself. The answered selectors stay as they were.
    void clearCalls() {
        delegate->calls.clear();
        delegate->responses.clear();
    }
};
