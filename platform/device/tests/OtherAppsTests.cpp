/*
 * Checks how URLs are routed by scheme to handlers, both for other apps and for the app itself.
 * Handlers made by recorder() append to delivered; openURL() only accepts the URL, and
 * driver.drainMain() lets the handler run, so tests drain before they look at the result.
 * Registrations are static state, and so is the main bundle that supplies the app's own schemes,
 * so TearDown() resets both.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/device/OtherApps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

namespace {

using pf::OtherApps;

class OtherAppsTest : public ::testing::Test {
protected:
    pf::RunLoopDriver driver;
    std::vector<std::string> delivered;

    void TearDown() override {
        OtherApps::removeAll();
        ::unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
    }
    OtherApps::Handler recorder(const std::string& app) {
        // The handler writes to the fixture through this, so it must be unregistered before the
        // fixture goes away.
        return [this, app](const std::string& url) { delivered.push_back(app + " " + url); };
    }
};

TEST_F(OtherAppsTest, SchemesCompareWithoutCaseAndDeliveryComesOnALaterPass) {
    OtherApps::registerApp("mqqapi", recorder("qq"));
    EXPECT_TRUE(OtherApps::canOpenURL("MQQAPI://share/to_fri?x=1"));
    EXPECT_TRUE(OtherApps::canOpenURL("mqqapi:"));
    EXPECT_FALSE(OtherApps::canOpenURL("zozirovchat://app"));
    EXPECT_FALSE(OtherApps::canOpenURL("no scheme here"));
    EXPECT_FALSE(OtherApps::canOpenURL(""));

    EXPECT_TRUE(OtherApps::openURL("MQQAPI://share/to_fri?x=1"));
    EXPECT_TRUE(delivered.empty()) << "never inside openURL";
    EXPECT_FALSE(OtherApps::openURL("zozirovchat://app"));
    driver.drainMain();
    // The scheme matched without regard to case, yet the handler gets the URL as it was written.
    EXPECT_EQ(delivered, std::vector<std::string>{"qq MQQAPI://share/to_fri?x=1"});

    OtherApps::unregisterApp("MqqApi");
    EXPECT_FALSE(OtherApps::canOpenURL("mqqapi://x"));
    EXPECT_FALSE(OtherApps::openURL("mqqapi://x"));
    driver.drainMain();
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(OtherAppsTest, TheAppsOwnSchemesComeFromItsInfoDictionary) {
    pf::TempHome home;
    // The second URL type has no CFBundleURLSchemes and adds nothing, so two schemes are expected
    // in all.
    auto info = pf::dict({{"CFBundleIdentifier", pf::str("com.example.kemmo")},
                          {"CFBundleURLTypes",
                           pf::arr({pf::dict({{"CFBundleURLSchemes", pf::arr({pf::str("kemmo"), pf::str("zozirov12345")})}}),
                                    pf::dict({{"CFBundleURLName", pf::str("no schemes")}})})}});
    ASSERT_TRUE(pf::PropertyList::writeToFile(info, home.file("Info.plist")));
    ::setenv("KM_RESOURCES_DIR", home.path().c_str(), 1);
    pf::Bundle::resetMain();
    EXPECT_EQ(OtherApps::ownURLSchemes(), (std::vector<std::string>{"kemmo", "zozirov12345"}));
    EXPECT_TRUE(OtherApps::canOpenURL("ZOZIROV12345://response"));
    // Declaring a scheme is enough for canOpenURL(), but openURL() also needs a handler to deliver
    // to.
    EXPECT_FALSE(OtherApps::openURL("zozirov12345://response")) << "no handler installed yet";
    OtherApps::setOwnAppHandler(recorder("self"));
    EXPECT_TRUE(OtherApps::openURL("zozirov12345://response"));
    driver.drainMain();
    EXPECT_EQ(delivered, std::vector<std::string>{"self zozirov12345://response"});
}

} // namespace
