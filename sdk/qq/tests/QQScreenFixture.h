/*
 * Puts a small application in place before each test: a resource folder with artwork and an
 * Info.plist, a loopback server for reports, a reachable network and a key window. SetUp fills the
 * folder and sets the environment variables before it builds the window. A test can call setInfo
 * again to replace the Info entries, and actions runs the main loop until enough reports have
 * reached the server. TearDown gives back the process-wide settings, which would otherwise leak
 * into the next test.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UIDriver.h"

inline const std::string kQQGoldens = std::string(KM_SOURCE_DIR) + "/sdk/qq/tests/goldens";

// The QQ kit's screens over an application: a UI driver in virtual time, a main bundle holding the kit's artwork
// and the Info entries a test gives, the report host on a loopback server, the network up, and the app's own
// window ("App") shown and key.
class QQScreenFixture : public ::testing::Test {
public:
    pf::TempHome home;
    pf::UIDriver ui;
    // Members are initialised in declaration order, so this one has to stay below home, from which
    // it is derived.
    std::string resources = home.file("resources");
    pf::FakeHttpServer reports;
    std::shared_ptr<pf::InjectedReachabilitySource> network =
        std::make_shared<pf::InjectedReachabilitySource>(pf::kReachabilityFlagsReachable);
    std::shared_ptr<pf::UIWindow> appWindow;

    void SetUp() override {
        ASSERT_TRUE(pf::FileUtil::createDirectories(resources));
        for (const char* file :
             {"DidovadOvovUdo_IOS_Bundle.bundle/qqicon.png", "DidovadOvovUdo_IOS_Bundle.bundle/error.png",
              "DidovadOvovUdo_IOS_Bundle.bundle/success.png",
              "RidovevArizAzi_RUV_Evoruz.irizez/zozirovSDKNavigationBar.png"}) {
            auto bytes = pf::FileUtil::readFile(std::string(KM_SOURCE_DIR) + "/sdk/qq/artwork/" + file);
            // A fatal assertion returns from SetUp at once, leaving appWindow null. gtest then
            // skips the test body but still runs TearDown.
            ASSERT_TRUE(bytes) << file;
            writeResource(file, *bytes);
        }
        // The root URL ends in a slash, which is cut off below, so "host:8080/" is stored as
        // "host:8080".
        std::string host = reports.url("/");
        ::setenv("KM_INFO_ZCReportHost", host.substr(0, host.size() - 1).c_str(), 1);
        setInfo({});
        pf::ReachabilitySource::setShared(network);

        appWindow = pf::UIView::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
        auto root = pf::UIViewController::create();
        root->view()->setBackgroundColor(pf::UIColor::colorWithRed(0.85f, 0.93f, 0.85f, 1));
        auto label = pf::UIView::create<pf::UILabel>(pf::CGRectMake(20, 200, 280, 40));
        label->setText("App");
        label->setTextAlignment(pf::UITextAlignmentCenter);
        root->view()->addSubview(label);
        appWindow->setRootViewController(root);
        appWindow->makeKeyAndVisible();
        ui.drain();
    }
    void TearDown() override {
        // Environment variables are cleared before the main bundle is reset, so a bundle built
        // later cannot pick up this test's folder.
        pf::UIAlertView::reset();
        pf::ReachabilitySource::setShared(nullptr);
        ::unsetenv("KM_INFO_ZCReportHost");
        ::unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
        reports.stop();
    }
    // The Info dictionary: a bundle name, the web portal of the login pages and the given entries.
    void setInfo(const std::map<std::string, std::string>& values, const std::map<std::string, pf::Id>& objects = {}) {
        // Each call writes the whole list anew: entries from an earlier call are gone unless they
        // are passed again. The plain values become strings, while objects go in with the type
        // they have.
        std::vector<std::pair<pf::Id, pf::Id>> entries{
            {pf::String::create("CFBundleIdentifier"), pf::String::create("com.example.kemmo")},
            {pf::String::create("ZozirovQQWebPortal"), pf::String::create("http://portal.example/")}};
        for (const auto& [key, value] : values)
            entries.emplace_back(pf::String::create(key), pf::String::create(value));
        for (const auto& [key, value] : objects)
            entries.emplace_back(pf::String::create(key), value);
        ASSERT_TRUE(
            pf::PropertyList::writeToFile(pf::Dictionary::create(std::move(entries)), resources + "/Info.plist"));
        ::setenv("KM_RESOURCES_DIR", resources.c_str(), 1);
        // Resetting comes last, once the list and the variable are both in place, so that the next
        // main bundle reads the new entries.
        pf::Bundle::resetMain();
    }
    void writeResource(const std::string& name, const std::string& contents) {
        // A name may contain folders, so its parent is created first. A failed assertion here
        // returns only from this helper, and the caller carries on.
        ASSERT_TRUE(pf::FileUtil::createDirectories(pf::FileUtil::directoryOf(resources + "/" + name)));
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(resources + "/" + name, contents));
    }
    // The action ids reported so far, once `count` have arrived.
    std::vector<std::string> actions(size_t count) {
        ui.loop().runMainUntil([&] { return reports.requests().size() >= count; });
        std::vector<std::string> ids;
        for (const auto& request : reports.requests()) {
            size_t at = request.target.find("nValue=");
            // "nValue=" is 7 characters long and the id is taken as the 5 after it:
            // "nValue=12345&x" gives "12345". A request without the parameter yields "?", which
            // keeps the ids aligned with the requests.
            ids.push_back(at == std::string::npos ? "?" : request.target.substr(at + 7, 5));
        }
        return ids;
    }
    double appX() const { return appWindow->frame().origin.x; }
};
