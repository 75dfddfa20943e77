#pragma once

#include <memory>
#include <string>

namespace pf {

// The kind of device the app runs on, as the platform names it.
enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

// The facts about the device this client runs on: its screen, its hardware and its system. There is no phone
// here, so the facts are a profile: the defaults describe the phone the app was designed for (a 320 x 568 point
// screen at scale 2, system version "7.0"), and every fact can be changed through an Info key, so the
// environment (KM_INFO_<Key>=value) and tests describe another device.
//
//   KMDeviceName            device name                    "Kemmo"
//   KMDeviceMachine         hardware machine text           the kernel's machine name (uname)
//   KMDeviceModel           model                           "iPhone" ("iPad" for the pad idiom)
//   KMDeviceSystemName      system name                     "iPhone OS"
//   KMDeviceSystemVersion   system version                  "7.0"
//   KMDeviceIdiom           "phone" or "pad"                "phone"
//   KMDeviceScreenWidth     screen width in points          320 (pad: 768)
//   KMDeviceScreenHeight    screen height in points         568 (pad: 1024)
//   KMDeviceScreenScale     pixels per point                2
//   KMDeviceCPUCount        processors                      the machine's online processors
//   KMDeviceMultitasking    whether apps run in the background  YES
//   KMDeviceMachineID       the machine's identity          the text of /etc/machine-id
//
// There is no advertising identifier, no SIM and no carrier here: those facts are empty unless a test sets them.
struct DeviceProfile {
    std::string name = "Kemmo";
    std::string machine;
    std::string model = "iPhone";
    std::string systemName = "iPhone OS";
    std::string systemVersion = "7.0";
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    double screenWidth = 320;
    double screenHeight = 568;
    double screenScale = 2;
    int cpuCount = 1;
    bool multitaskingSupported = true;
    std::string machineIdentifier;
    std::string advertisingIdentifier; // empty: none
    std::string carrierName;           // empty: none
    std::string mobileCountryCode;     // empty: none
    std::string mobileNetworkCode;     // empty: none

    // The leading number of the system version ("7.0" gives 7; an unreadable version gives 0).
    int systemMajorVersion() const;
    // Whether the system version is `version` or later, comparing dot-separated numbers ("6.1" < "7.0" < "7.0.1").
    bool systemVersionAtLeast(const std::string& version) const;
    bool isPad() const { return idiom == UserInterfaceIdiom::Pad; }
    // A stable identifier of this machine: 32 lower-case hexadecimal digits of the MD5 of the machine identity (of
    // the vendor identifier when the machine has none).
    std::string uniqueGlobalDeviceIdentifier() const;

    // The identifier of this app's vendor on this device: a UUID text made once and kept in the user defaults
    // under "KMIdentifierForVendor", so it stays the same across launches.
    static std::string identifierForVendor();

    // The profile read from the main bundle's Info keys (read once; resetCurrent() reads them again).
    static std::shared_ptr<const DeviceProfile> current();
    // Tests describe another device; the profile stays until resetCurrent().
    static void setCurrent(const DeviceProfile& profile);
    // Forgets the profile in use; the next current() reads the Info keys again.
    static void resetCurrent();
    // The profile the Info keys describe now.
    static DeviceProfile fromInfo();
};

} // namespace pf
