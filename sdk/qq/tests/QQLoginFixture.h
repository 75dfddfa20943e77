#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/OtherApps.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/testing/FakeHttpServer.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/Login/ZCAlertPresenter.h"
#include "sdk/qq/Login/ZCLoginViewKit.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/QQApi/QQPasteboard.h"
#include "sdk/qq/QQApi/QQWebViewKit.h"
#include "sdk/qq/tests/QQMessagingFixture.h"
#include "sdk/qq/tests/QQScriptFixture.h"

// Records the alerts shown, as "title / message / buttons".
class AlertRecorder : public ZCAlertPresenter {
public:
    std::vector<std::string> alerts;
    void showAlert(const std::string& title, const std::string& message,
                   const std::vector<std::string>& buttons) override {
        std::string line = title + " / " + message + " /";
        for (const std::string& button : buttons)
            line += " " + button;
        alerts.push_back(line);
    }
};

// A browser app (QQ Browser, old and new, and the system browser): opened with a login address, it answers as the
// login service does after the user logged in, by opening the address's redirect_uri with the token enciphered by
// the address's token_key, the open id, the lifetime and the serial in the fragment. `reply` replaces the fragment
// when set.
class FakeBrowser : public FakeOtherApp {
public:
    std::string token = "browser-token";
    std::string openId = "browser-openid";
    std::string expiresIn = "7776000";
    std::optional<std::string> reply;
    std::map<std::string, std::string> lastQuery;

    explicit FakeBrowser(std::vector<std::string> schemes = {"mqqbrowser", "mttbrowser", "http", "https"})
        : FakeOtherApp(std::move(schemes)) {
        onOpen = [this](const std::string& url) {
            std::string address = url;
            for (const char* prefix : {"mqqbrowser://url=", "mttbrowser://url="})
                if (address.rfind(prefix, 0) == 0) address = address.substr(std::string(prefix).size());
            lastQuery = QQWebViewKit::dictionaryByParseUrlFromSeparator(address, "?");
            std::string fragment =
                reply ? *reply + "&serial=" + lastQuery["serial"]
                      : "access_token=" + ZcApiTool::encryAccessToken(token, lastQuery["token_key"]).value_or("") +
                            "&openid=" + openId + "&expires_in=" + expiresIn + "&serial=" + lastQuery["serial"];
            answer = lastQuery["redirect_uri"] + "#" + fragment;
        };
    }
};

// The QQ or QZone app answering a login: it reads the request from the pasteboard its launch URL names
// ("generalpastboard=1": the general pasteboard under that type; else the named pasteboard under
// "qzappDataType"), leaves `reply` in the same place and opens "<app scheme>://qzapp/<name>/0" back, the app
// scheme being the one the launch URL names.
class FakeLoginApp : public FakeOtherApp {
public:
    pf::Id reply;
    std::shared_ptr<pf::Dictionary> request;
    bool general = false;

    explicit FakeLoginApp(std::vector<std::string> schemes) : FakeOtherApp(std::move(schemes)) {
        onOpen = [this](const std::string& url) {
            auto parsed = pf::URL::create(url);
            if (!parsed) return;
            std::vector<std::string> parts;
            for (size_t start = 1; start <= parsed->path().size();) {
                size_t end = parsed->path().find('/', start);
                if (end == std::string::npos) end = parsed->path().size();
                parts.push_back(parsed->path().substr(start, end - start));
                start = end + 1;
            }
            std::string name = parts.size() > 1 ? pf::percentUnescape(parts[1]).value_or(parts[1]) : "";
            general = url.find("generalpastboard=1") != std::string::npos;
            auto board =
                general ? pf::Pasteboard::generalPasteboard() : pf::Pasteboard::pasteboardWithName(name, false);
            std::string type = general ? name : "qzappDataType";
            if (!board) return;
            if (auto data = board->dataForPasteboardType(type))
                request = pf::as<pf::Dictionary>(QQArchive::unarchivedPlainObject(data->toString()));
            board->setDataForPasteboardType(pf::Data::create(QQArchive::archivedPlainData(reply).value_or("")), type);
            std::string scheme = parts.empty() ? "" : parts[0];
            answer = scheme + "://qzapp/" + name + "/0?generalpastboard=" + (general ? "1" : "0");
        };
    }
};

// Records what the web login kit reports, as "ok:<serial>" or "fail:<serial>:<error code or nil>".
class RecordingLoginViewDelegate : public ZCLoginViewDelegate {
public:
    std::vector<std::string> calls;
    void loginViewKitDidSucceedLoginSerial(ZCLoginViewKit&, const std::optional<std::string>& serial) override {
        calls.push_back("ok:" + serial.value_or(""));
    }
    void loginViewKitDidFailuredWithErrorSerial(ZCLoginViewKit&, const std::shared_ptr<pf::Error>& error,
                                                const std::optional<std::string>& serial) override {
        calls.push_back("fail:" + serial.value_or("") + ":" + (error ? std::to_string(error->code()) : "nil"));
    }
};

// A home with the SDK's signed script package, a pasteboard directory, alerts recorded, and an Info dictionary that
// registers the scheme "zozirov1101" and points the login's endpoints at a loopback server: the mobile endpoint at
// the server, the web portal at http://127.0.0.1/ (so the pages' redirect address is "auth://127.0.0.1/") and the
// login service's callback host "callback.login".
class QQLoginFixture : public QQScriptFixture {
public:
    static constexpr const char* kAppId = "1101";
    pf::FakeHttpServer server;
    std::string pasteboards = home.file("Pasteboards");
    std::shared_ptr<AlertRecorder> alerts = std::make_shared<AlertRecorder>();

    void SetUp() override {
        QQScriptFixture::SetUp();
        pf::Pasteboard::setDirectory(pasteboards);
        ZCAlertPresenter::setShared(alerts);
        setInfo({});
        const std::string built = KM_QQ_BUILT_PACKAGE;
        for (const char* name : {"js.zip", "public_key.der", "local.html"})
            write(bundle + "/" + name, read(built + "/" + name));
    }
    void TearDown() override {
        ZCAlertPresenter::setShared(nullptr);
        pf::OtherApps::removeAll();
        pf::Pasteboard::setDirectory("");
        QQScriptFixture::TearDown();
    }
    void setInfo(const std::map<std::string, std::string>& values) {
        std::map<std::string, std::string> all = {
            {"CFBundleIdentifier", "com.example.kemmo"},
            {"CFBundleDisplayName", "Kemmo"},
            {"ZozirovJsUpdateHost", "127.0.0.1:9"},
            {kZCMobileEndpointInfoKey, server.url("/")},
            {kZCWebPortalInfoKey, "http://127.0.0.1/"},
            {kQQOAuthHostInfoKey, "callback.login"},
            {"ZozirovQZoneWebDomain", "127.0.0.1:" + std::to_string(server.port())}};
        for (const auto& [key, value] : values)
            all[key] = value;
        std::vector<std::pair<pf::Id, pf::Id>> entries{
            {pf::str("CFBundleURLTypes"),
             pf::arr({pf::dict({{"CFBundleURLSchemes", pf::arr({pf::str(std::string("zozirov") + kAppId)})}})})}};
        for (const auto& [key, value] : all)
            if (!value.empty()) entries.emplace_back(pf::str(key), pf::str(value));
        ASSERT_TRUE(
            pf::PropertyList::writeToFile(pf::Dictionary::create(std::move(entries)), resources + "/Info.plist"));
        pf::Bundle::resetMain();
    }
    // The requests the server got for the path, oldest first.
    std::vector<pf::FakeHttpServer::Request> requestsFor(const std::string& path) const {
        std::vector<pf::FakeHttpServer::Request> found;
        for (const auto& request : server.requests())
            if (request.path == path) found.push_back(request);
        return found;
    }
    static std::map<std::string, std::string> queryOf(const std::string& target) {
        return QQWebViewKit::dictionaryByParseUrlFromSeparator(target, "?");
    }
};
