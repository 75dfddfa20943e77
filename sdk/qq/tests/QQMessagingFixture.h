#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/device/OtherApps.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/QQApi/QQApiMessageUtil.h"
#include "sdk/qq/QQApi/QQPasteboard.h"

// Another app on the device: registered under the schemes the test chooses, it records the URLs it is opened with,
// lets the test look at the pasteboards at that moment and answers by opening a URL of the caller's scheme.
class FakeOtherApp {
public:
    using Reader = std::function<void(const std::string& url)>;

    explicit FakeOtherApp(std::vector<std::string> schemes) : mSchemes(std::move(schemes)) {
        for (const std::string& scheme : mSchemes) {
            pf::OtherApps::registerApp(scheme, [this](const std::string& url) {
                opened.push_back(url);
                if (onOpen) onOpen(url);
                if (!answer.empty()) pf::OtherApps::openURL(answer);
            });
        }
    }
    ~FakeOtherApp() {
        for (const std::string& scheme : mSchemes)
            pf::OtherApps::unregisterApp(scheme);
    }
    FakeOtherApp(const FakeOtherApp&) = delete;
    FakeOtherApp& operator=(const FakeOtherApp&) = delete;

    std::vector<std::string> opened;
    // Runs when a URL arrives, before the answer: the app reads the pasteboards here.
    Reader onOpen;
    // The URL opened in answer; none when empty.
    std::string answer;

private:
    std::vector<std::string> mSchemes;
};

// The QQ app as far as the messaging side needs it: it reads the large share data and the message from the
// pasteboards when it is opened.
class FakeQQApp : public FakeOtherApp {
public:
    explicit FakeQQApp(std::vector<std::string> schemes) : FakeOtherApp(std::move(schemes)) {
        onOpen = [this](const std::string&) {
            auto& store = QQApiDatastore::instance();
            largeData = store.getApiLargeData();
            largeDataOnGeneral = store.getApiLargeDataByGeneralPastboard();
            message = store.getApiMessage();
        };
    }
    std::shared_ptr<pf::Dictionary> largeData;
    std::shared_ptr<pf::Dictionary> largeDataOnGeneral;
    std::shared_ptr<QQApiMessage> message;
};

// A home, a pasteboard directory inside it and a main bundle with the Info entries a test gives.
class QQMessagingFixture : public ::testing::Test {
public:
    pf::TempHome home;
    pf::RunLoopDriver driver;
    std::string resources = home.file("resources");
    std::string pasteboards = home.file("Pasteboards");

    void SetUp() override {
        pf::Pasteboard::setDirectory(pasteboards);
        pf::FileUtil::createDirectories(resources);
        setInfo({{"CFBundleIdentifier", "com.example.kemmo"}, {"CFBundleDisplayName", "Kemmo"}});
        QQApiDatastore::instance().setScheme("");
        QQApiDatastore::instance().setAppId("");
        QQApiDatastore::instance().setOpenId("");
        QQApiDatastore::instance().setAppName("");
    }
    void TearDown() override {
        pf::OtherApps::removeAll();
        QQApiLogClose();
        pf::Pasteboard::setDirectory("");
        ::unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
    }
    // Info.plist of the main bundle: string values, or any property-list value.
    void setInfo(const std::map<std::string, std::string>& values, const std::map<std::string, pf::Id>& objects = {}) {
        std::vector<std::pair<pf::Id, pf::Id>> entries;
        for (const auto& [key, value] : values)
            entries.emplace_back(pf::String::create(key), pf::String::create(value));
        for (const auto& [key, value] : objects)
            entries.emplace_back(pf::String::create(key), value);
        ASSERT_TRUE(
            pf::PropertyList::writeToFile(pf::Dictionary::create(std::move(entries)), resources + "/Info.plist"));
        ::setenv("KM_RESOURCES_DIR", resources.c_str(), 1);
        pf::Bundle::resetMain();
    }
    void writeResource(const std::string& name, const std::string& contents) {
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(resources + "/" + name, contents));
    }
    // What another process sees: the pasteboard files only.
    void forgetProcessPasteboards() { pf::Pasteboard::setDirectory(pasteboards); }
};
