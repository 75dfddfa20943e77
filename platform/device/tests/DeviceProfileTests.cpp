#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"

namespace {

class DeviceProfileTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* key : {"KM_INFO_KMDeviceIdiom", "KM_INFO_KMDeviceSystemVersion", "KM_INFO_KMDeviceScreenScale",
                                "KM_INFO_KMDeviceMachine", "KM_INFO_KMDeviceScreenWidth"}) {
            ::unsetenv(key);
        }
        pf::Bundle::resetMain();
        pf::DeviceProfile::resetCurrent();
    }
    void reload() {
        pf::Bundle::resetMain();
        pf::DeviceProfile::resetCurrent();
    }
};

TEST_F(DeviceProfileTest, DefaultsDescribeThePhoneTheAppWasDesignedFor) {
    reload();
    auto profile = pf::DeviceProfile::current();
    EXPECT_EQ(profile->screenWidth, 320);
    EXPECT_EQ(profile->screenHeight, 568);
    EXPECT_EQ(profile->screenScale, 2);
    EXPECT_EQ(profile->systemVersion, "7.0");
    EXPECT_EQ(profile->systemMajorVersion(), 7);
    EXPECT_EQ(profile->idiom, pf::UserInterfaceIdiom::Phone);
    EXPECT_EQ(profile->model, "iPhone");
    EXPECT_FALSE(profile->machine.empty());
    EXPECT_GE(profile->cpuCount, 1);
    EXPECT_EQ(pf::DeviceProfile::current(), profile) << "read once";
}

TEST_F(DeviceProfileTest, InfoKeysFromTheEnvironmentDescribeAnotherDevice) {
    ::setenv("KM_INFO_KMDeviceIdiom", "pad", 1);
    ::setenv("KM_INFO_KMDeviceSystemVersion", "6.1", 1);
    ::setenv("KM_INFO_KMDeviceScreenScale", "1", 1);
    ::setenv("KM_INFO_KMDeviceMachine", "iPhone5,2", 1);
    reload();
    auto profile = pf::DeviceProfile::current();
    EXPECT_TRUE(profile->isPad());
    EXPECT_EQ(profile->model, "iPad");
    EXPECT_EQ(profile->screenWidth, 768);
    EXPECT_EQ(profile->screenHeight, 1024);
    EXPECT_EQ(profile->screenScale, 1);
    EXPECT_EQ(profile->machine, "iPhone5,2");
    EXPECT_FALSE(profile->systemVersionAtLeast("7.0"));
}

TEST_F(DeviceProfileTest, UnreadableNumbersKeepTheDefault) {
    ::setenv("KM_INFO_KMDeviceScreenWidth", "wide", 1);
    ::setenv("KM_INFO_KMDeviceScreenScale", "-3", 1);
    reload();
    EXPECT_EQ(pf::DeviceProfile::current()->screenWidth, 320);
    EXPECT_EQ(pf::DeviceProfile::current()->screenScale, 2);
}

TEST_F(DeviceProfileTest, VersionsCompareByTheirNumbers) {
    struct Case {
        const char* system;
        const char* asked;
        bool atLeast;
    } cases[] = {
        {"7.0", "7.0", true},    {"7.0", "7", true},     {"7.0", "6.1", true},  {"6.1", "7.0", false},
        {"7.0", "7.0.1", false}, {"7.0.1", "7.0", true}, {"10.0", "9.3", true}, {"5.0", "5.0", true},
    };
    for (const Case& c : cases) {
        pf::DeviceProfile profile;
        profile.systemVersion = c.system;
        EXPECT_EQ(profile.systemVersionAtLeast(c.asked), c.atLeast) << c.system << " vs " << c.asked;
    }
}

TEST_F(DeviceProfileTest, ATestProfileStaysUntilReset) {
    pf::DeviceProfile pad;
    pad.idiom = pf::UserInterfaceIdiom::Pad;
    pad.systemVersion = "6.1";
    pf::DeviceProfile::setCurrent(pad);
    EXPECT_TRUE(pf::DeviceProfile::current()->isPad());
    EXPECT_EQ(pf::DeviceProfile::current()->systemMajorVersion(), 6);
    pf::DeviceProfile::resetCurrent();
    EXPECT_FALSE(pf::DeviceProfile::current()->isPad());
}

} // namespace
