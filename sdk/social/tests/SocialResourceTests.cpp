/*
 * Tests how the social kit finds its pictures and reads the Wi-Fi hardware address. The fixture
 * writes a small main bundle into a temporary home, and both the image lookup and the default
 * theme are expected to find its one 12 x 8 picture, recognised by that size. The bundle, the
 * interface source and the configuration are process-wide, so the destructor resets them.
 */
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/social/config/VDSocialLoginTheme.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A main bundle of the test's own, with the kit's image bundle holding one picture.
class SocialResourceTest : public ::testing::Test {
protected:
    SocialResourceTest() {
        std::string dir = home.file("bundle");
        // The folders have to exist first, because std::ofstream creates a file but not its parent
        // directory.
        std::filesystem::create_directories(dir + "/RevidirAverod.bundle/authorizemodal");
        EXPECT_TRUE(pf::PropertyList::writeToFile(pf::dict({{"CFBundleIdentifier", pf::str("com.example.social")}}),
                                                  dir + "/Info.plist"));
        auto image = VDSocialUtility::imageWithImageSimple(nullptr, pf::CGSize{12, 8});
        auto png = pf::UIImagePNGRepresentation(image);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it.
        std::ofstream(dir + "/RevidirAverod.bundle/" + VDSocialLoginTheme::kGoBackImageName, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->bytes()), static_cast<std::streamsize>(png->length()));
        setenv("KM_RESOURCES_DIR", dir.c_str(), 1);
        pf::Bundle::resetMain();
    }
    ~SocialResourceTest() override {
        unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
        pf::NetworkInterfaces::setSource({});
        VDSocialConfig::destroyConfig();
    }
    pf::TempHome home;
};

TEST_F(SocialResourceTest, ImagesComeFromTheNamedBundle) {
    struct Case {
        std::optional<std::string> name, bundle;
        bool found;
    };
    // The later rows each change one thing in the first: a missing file, a missing bundle, no
    // name, no bundle. Each must give null.
    const std::vector<Case> cases = {
        {VDSocialLoginTheme::kGoBackImageName, "RevidirAverod.bundle", true},
        {"authorizemodal/none.png", "RevidirAverod.bundle", false},
        {VDSocialLoginTheme::kGoBackImageName, "Other.bundle", false},
        {std::nullopt, "RevidirAverod.bundle", false},
        {VDSocialLoginTheme::kGoBackImageName, std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto image = VDSocialUtility::getSourceImage(c.name, c.bundle);
        EXPECT_EQ(image != nullptr, c.found) << c.name.value_or("(nil)") << " in " << c.bundle.value_or("(nil)");
        if (image) {
            EXPECT_EQ(image->size().width, 12);
            EXPECT_EQ(image->size().height, 8);
        }
    }
    // Both sides grow by 2.5 (12 to 30, 8 to 20), so the proportions stay the same.
    auto scaled = VDSocialUtility::imageWithImageSimple(VDSocialUtility::getSourceImage(cases[0].name, cases[0].bundle),
                                                        pf::CGSize{30, 20});
    EXPECT_EQ(scaled->size().width, 30);
    EXPECT_EQ(scaled->size().height, 20);
}

TEST_F(SocialResourceTest, DefaultThemeTakesTheGoBackImageOfTheKitsBundle) {
    auto config = VDSocialConfig::currentConfig();
    VDSocialLoginTheme::buildDefaultTheme();
    EXPECT_FALSE(config->theme.image(kVDSThemeGoBackImage)); // no bundle named yet
    config->imageBundleName = "RevidirAverod.bundle";
    // The theme is built again because the first build ran without a bundle name and stored no
    // image.
    VDSocialLoginTheme::buildDefaultTheme();
    auto image = config->theme.image(kVDSThemeGoBackImage);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 12);
}

TEST_F(SocialResourceTest, MacAddressOfTheWiFiInterface) {
    socialtest::InfoKey wifi("ZRWiFiInterfaceName", "wlfake0");
    pf::NetworkInterfaces::setSource([] {
        pf::NetworkInterface interface;
        interface.name = "wlfake0";
        interface.linkLevelAddress = std::array<uint8_t, 6>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
        return std::vector<pf::NetworkInterface>{interface};
    });
    // Each byte becomes two upper-case hex digits without separators, and leading zeros stay: 0x00
    // gives "00", 0x1a gives "1A".
    EXPECT_EQ(VDSocialUtility::getMacAddress(), "001A2B3C4D5E");
    pf::NetworkInterfaces::setSource([] { return std::vector<pf::NetworkInterface>{}; });
    // With no interface listed the result is empty, not a string of zeros.
    EXPECT_EQ(VDSocialUtility::getMacAddress(), std::nullopt);
}

} // namespace
