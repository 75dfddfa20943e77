/*
 * Checks how the device profile is built from Info keys, which the tests supply as KM_INFO_
 * environment variables. Bundle and DeviceProfile both cache what they read, so a test sets its
 * variables, calls reload() and only then asks for the current profile. The identifier test also
 * runs work in forked children, to show that the values survive in the home directory and not just
 * in memory.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/crypto/Digest.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "platform/testing/TempHome.h"

namespace {

class DeviceProfileTest : public ::testing::Test {
protected:
    // Clears the keys listed here and both caches, so the next test starts from the defaults. A
    // test that sets other keys has to unset them itself.
    void TearDown() override {
        for (const char* key : {"KM_INFO_KMDeviceIdiom", "KM_INFO_KMDeviceSystemVersion", "KM_INFO_KMDeviceScreenScale",
                                "KM_INFO_KMDeviceMachine", "KM_INFO_KMDeviceScreenWidth"}) {
            ::unsetenv(key);
        }
        pf::Bundle::resetMain();
        pf::DeviceProfile::resetCurrent();
    }
    // Both caches must go: a fresh profile built from an old bundle would not see the new
    // variables.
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
    // Compares the returned handles, so a second call must give the same object and not an equal
    // copy.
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
    // The model follows the idiom, while the machine keeps the text it was given, even one naming
    // a phone. The screen size also follows the idiom, as no size key is set.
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
    // Neither text gives a usable size: "wide" is no number, and "-3" is a number but not a
    // positive one.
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
    // Components compare as numbers and a lacking one counts as zero: "7.0" satisfies "7" but not
    // "7.0.1". "10.0" against "9.3" would come out false if compared as text.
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
    // After the reset the profile is built from the Info keys again, which name no pad.
    EXPECT_FALSE(pf::DeviceProfile::current()->isPad());
}

} // namespace

namespace {

// Runs `work` in a child process and answers what it printed to the pipe.
std::string inChildProcess(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string text = work();
        // The child leaves through _exit, so it neither returns into the test runner nor runs the
        // parent's exit handlers.
        ssize_t written = ::write(fds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    // The parent has closed its own writing end; otherwise this loop would never see the end of
    // the data. Reading comes before waitpid, so a child blocked on a full pipe could still
    // finish.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

TEST_F(DeviceProfileTest, VendorAndUniqueGlobalIdentifiersStayTheSameAcrossProcessesOnOneHome) {
    pf::TempHome home;
    // Drops what is held in memory, so each run has to find its identifiers through the home
    // directory.
    auto identifiers = [] {
        pf::UserDefaults::resetStandard();
        pf::DeviceProfile::resetCurrent();
        return pf::DeviceProfile::identifierForVendor() + " " +
               pf::DeviceProfile::current()->uniqueGlobalDeviceIdentifier();
    };
    std::string first = inChildProcess(identifiers);
    std::string second = inChildProcess(identifiers);
    // A UUID of 36 characters, one space, and 32 hexadecimal digits of an MD5 digest.
    ASSERT_EQ(first.size(), 36u + 1 + 32u) << first;
    // The children share no memory with each other, so a generated vendor identifier can match
    // only if the first child stored it.
    EXPECT_EQ(first, second);
    EXPECT_EQ(identifiers(), first);
    EXPECT_TRUE(pf::Uuid::fromString(first.substr(0, 36)));

    pf::TempHome otherHome;
    // Compares the vendor part alone; nothing is claimed about the other identifier on a new home.
    EXPECT_NE(identifiers().substr(0, 36), first.substr(0, 36)) << "a new vendor identifier on another home";
}

TEST_F(DeviceProfileTest, TheProfileHasNoCarrierOrAdvertisingIdentifierAndReadsMultitaskingAndMachineIdentity) {
    ::setenv("KM_INFO_KMDeviceMultitasking", "NO", 1);
    ::setenv("KM_INFO_KMDeviceMachineID", "0123456789abcdef", 1);
    reload();
    auto profile = pf::DeviceProfile::current();
    EXPECT_FALSE(profile->multitaskingSupported);
    // The machine identity is not handed out as it is: the identifier is the MD5 digest of its
    // text.
    EXPECT_EQ(profile->uniqueGlobalDeviceIdentifier(), pf::md5Hex("0123456789abcdef"));
    EXPECT_EQ(profile->advertisingIdentifier, "");
    EXPECT_EQ(profile->carrierName, "");
    EXPECT_EQ(profile->mobileCountryCode, "");
    EXPECT_EQ(profile->mobileNetworkCode, "");
    ::unsetenv("KM_INFO_KMDeviceMultitasking");
    ::unsetenv("KM_INFO_KMDeviceMachineID");
    // TearDown does not list these two keys, so they are unset here. With them gone, multitasking
    // must return to its default, true.
    reload();
    EXPECT_TRUE(pf::DeviceProfile::current()->multitaskingSupported);
}

} // namespace
