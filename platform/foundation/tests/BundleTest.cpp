/*
 * Checks how a bundle finds resource files, reads its info dictionary and string tables, and
 * applies overrides. The main bundle is shared between calls, so tests that change the environment
 * call resetMain() before asking for it again, and the fixture undoes both afterwards. Other tests
 * build small resource directories under a TempHome and open them by path or through
 * KM_RESOURCES_DIR.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace pf {
namespace {

class BundleTest : public ::testing::Test {
protected:
    // Environment variables outlive a test within the process, so they are cleared here, where a
    // failed assertion can't skip it. resetMain() then drops the bundle made under them.
    void TearDown() override {
        for (const char* name :
             {"KM_INFO_ZRServerPort", "KM_INFO_CFBundleName", "KM_INFO_ZRNewKey", "KM_RESOURCES_DIR"})
            ::unsetenv(name);
        Bundle::resetMain();
    }
};

TEST_F(BundleTest, MainBundleReadsTheRepositoryResources) {
    auto bundle = Bundle::main();
    // Repeated calls must give the same object, not an equal copy.
    EXPECT_EQ(bundle, Bundle::main());
    EXPECT_FALSE(bundle->bundleIdentifier().empty());
    for (const char* key : {"CFBundleName", "CFBundleDisplayName", "CFBundleShortVersionString", "CFBundleVersion"})
        EXPECT_FALSE(bundle->infoString(key).empty()) << key;
    EXPECT_EQ(bundle->infoString(Bundle::kServerHostKey), "127.0.0.1");
    // Checks that the value is held as a number object, which infoString() alone wouldn't show.
    auto port = as<Number>(bundle->objectForInfoDictionaryKey(Bundle::kServerPortKey));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->longLongValue(), 8013);

    EXPECT_EQ(bundle->localizedString("OK"), "OK");
    // A missing key gives the fallback, or the key itself when there is none; a missing table does
    // the same.
    EXPECT_EQ(bundle->localizedString("NO_SUCH_KEY"), "NO_SUCH_KEY");
    EXPECT_EQ(bundle->localizedString("NO_SUCH_KEY", "fallback"), "fallback");
    EXPECT_EQ(bundle->localizedString("OK", "", "NoSuchTable"), "OK");
    EXPECT_EQ(localizedString("Cellular"), "Cellular");
    EXPECT_EQ(bundle->pathForResource("Info", "plist"), FileUtil::join(bundle->resourcePath(), "Info.plist"));
    EXPECT_EQ(bundle->pathForResource("sms-received1", "caf"),
              FileUtil::join(bundle->resourcePath(), "sms-received1.caf"));
    EXPECT_EQ(bundle->pathForResource("no-such-sound", "caf"), "");
}

// Resources in subdirectories are found by name, type and directory; nothing outside the resources is reachable.
TEST_F(BundleTest, ResourcesInADirectory) {
    TempHome home;
    const std::string dir = home.file("bundle");
    // Creates mv/light on the way. The directory 3.mp4.d itself serves the case where a name
    // matches but isn't a file.
    ASSERT_TRUE(FileUtil::createDirectories(dir + "/mv/light/3.mp4.d"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/mv/light/3.mp4", "light"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/mv/ending.rpx", "ending"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/top.png", "top"));
    // Really exists beside the bundle directory, so the empty results for the ".." cases show a
    // refusal and not just a missing file.
    ASSERT_TRUE(FileUtil::writeFileAtomically(home.file("outside.png"), "outside"));
    auto bundle = Bundle::bundleWithPath(dir);
    struct Case {
        const char *name, *type, *directory, *found;
    } cases[] = {
        {"3", "mp4", "mv/light", "/mv/light/3.mp4"},
        {"3", "mp4", "mv/light/", "/mv/light/3.mp4"},
        {"ending", "rpx", "mv", "/mv/ending.rpx"},
        {"top", "png", "", "/top.png"},
        {"3.mp4", "", "mv/light", "/mv/light/3.mp4"},
        {"light/3", "mp4", "mv", "/mv/light/3.mp4"},
        {"mv/ending", "rpx", "", "/mv/ending.rpx"},
        {"4", "mp4", "mv/light", nullptr},      // no such resource
        {"3", "mp4", "mv/mask", nullptr},       // no such directory
        {"3", "mp4.d", "mv/light", nullptr},    // a directory is no resource
        {"3", "mp4", "mv", nullptr},            // not searched below the directory
        {"", "mp4", "mv/light", nullptr},
        {"outside", "png", "..", nullptr},
        {"outside", "png", "mv/../..", nullptr},
        {"../../outside", "png", "mv", nullptr},
        {"outside", "png", "/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.type + " in " + c.directory);
        // A null found stands for the empty path, which is how a failed lookup is reported.
        EXPECT_EQ(bundle->pathForResource(c.name, c.type, c.directory), c.found ? dir + c.found : "");
    }
    // Leaving out the directory must mean the same as passing the empty one in the table.
    EXPECT_EQ(bundle->pathForResource("top", "png"), dir + "/top.png");
}

// An override takes the type of the value it replaces: the port is a number in the property list,
// so the text "9100" comes back as a number, while "42" for a new key stays text.
TEST_F(BundleTest, EnvironmentOverridesInfoKeysKeepingTheirType) {
    ::setenv("KM_INFO_ZRServerPort", "9100", 1);
    ::setenv("KM_INFO_CFBundleName", "Test Build", 1);
    ::setenv("KM_INFO_ZRNewKey", "42", 1);
    // main() could still hold a bundle made before the variables were set.
    Bundle::resetMain();
    auto bundle = Bundle::main();
    auto port = as<Number>(bundle->objectForInfoDictionaryKey("ZRServerPort"));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->longLongValue(), 9100);
    EXPECT_EQ(bundle->infoString("CFBundleName"), "Test Build");
    EXPECT_TRUE(is<String>(bundle->objectForInfoDictionaryKey("ZRNewKey"))); // no type to follow: text

    ::setenv("KM_INFO_ZRServerPort", "not a port", 1);
    Bundle::resetMain();
    // Text that doesn't read as a number is passed on as text, not dropped or turned into 0.
    EXPECT_EQ(Bundle::main()->infoString("ZRServerPort"), "not a port");
}

// A test sets and drops overrides while the app's network thread makes the main bundle (a reply's dates are shown
// through its strings): the environment must not change under the thread reading it.
TEST_F(BundleTest, AnOverrideChangedWhileAnotherThreadMakesTheMainBundle) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            // The result is ignored because it depends on timing. The loop is there to overlap
            // reads with the changes below; a race would show as a crash or under a thread
            // sanitizer.
            Bundle::main()->objectForInfoDictionaryKey("ZRNewKey");
        }
    });
    for (int i = 0; i < 2000; ++i) {
        Bundle::setInfoOverride("ZRNewKey", std::to_string(i));
        Bundle::setInfoOverride("ZRNewKey", std::nullopt);
    }
    // The thread holds stop by reference, so it must be joined before the test returns. The last
    // change in the loop was a removal, hence the null expected next.
    stop.store(true);
    reader.join();
    EXPECT_EQ(Bundle::main()->objectForInfoDictionaryKey("ZRNewKey"), nullptr);
    // Unlike the variables set in the test above, this override must show without a resetMain()
    // here.
    Bundle::setInfoOverride("ZRNewKey", "7");
    EXPECT_EQ(Bundle::main()->infoString("ZRNewKey"), "7");
}

TEST_F(BundleTest, OtherResourceDirectories) {
    TempHome home;
    std::string dir = home.file("res");
    ASSERT_TRUE(FileUtil::createDirectories(dir));
    // Cut off in the middle of the dictionary. The bundle must still be made, with a dictionary
    // that is empty but not null.
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/Info.plist", "<plist><dict><key>CFBundleDisplayName</key>"));
    auto broken = Bundle::bundleWithPath(dir);
    EXPECT_EQ(broken->infoDictionary()->count(), 0u);
    EXPECT_EQ(broken->bundleIdentifier(), "");
    EXPECT_EQ(broken->localizedString("OK"), "OK");

    // Replaces the broken file; the checks from here on go through a new main bundle, not through
    // broken.
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/Info.plist",
                                              "<plist><dict><key>CFBundleIdentifier</key><string>com.example.t</string>"
                                              "<key>CFBundleDisplayName</key><string>Plain</string></dict></plist>"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(
        dir + "/InfoPlist.strings",
        "<plist><dict><key>CFBundleDisplayName</key><string>Localized</string></dict></plist>"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/RatingPromptLocalizable.strings",
                                              "<plist><dict><key>RATE</key><string>Rate it</string></dict></plist>"));
    // Malformed beside a good table, so the checks below show that one bad file leaves the other
    // readable.
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/Localizable.strings", "garbage"));
    ::setenv("KM_RESOURCES_DIR", dir.c_str(), 1);
    Bundle::resetMain();
    auto bundle = Bundle::main();
    EXPECT_EQ(bundle->resourcePath(), dir);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.t");
    // The display name is given twice on purpose: infoDictionary() keeps "Plain", and infoString()
    // prefers the value from InfoPlist.strings.
    EXPECT_EQ(bundle->infoDictionary()->textForKey("CFBundleDisplayName"), "Plain");
    EXPECT_EQ(bundle->localizedInfoDictionary()->textForKey("CFBundleDisplayName"), "Localized");
    EXPECT_EQ(bundle->infoString("CFBundleDisplayName"), "Localized");
    EXPECT_EQ(bundle->localizedString("RATE", "", "RatingPromptLocalizable"), "Rate it");
    EXPECT_EQ(bundle->localizedString("RATE"), "RATE"); // the malformed main table reads as empty
}

} // namespace
} // namespace pf
