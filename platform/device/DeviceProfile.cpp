/*
 * Builds the device profile from the main bundle's Info keys, with fallbacks from the kernel and
 * fixed defaults, and caches it for the process. current() builds it on first use through
 * fromInfo(), and setCurrent() and resetCurrent() replace or drop the cached copy under the same
 * mutex. The identifiers come from the machine identity or from a UUID kept in the user defaults,
 * and version checks compare lists of numbers.
 */
#include "platform/device/DeviceProfile.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/crypto/Digest.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"

namespace pf {
namespace {

constexpr const char* kIdentifierForVendorKey = "KMIdentifierForVendor";

std::mutex gMutex;
std::shared_ptr<const DeviceProfile> gCurrent;

std::string machineIdentity() {
    // The first file with text other than whitespace wins; the result is empty when neither has
    // one.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto text = FileUtil::readFile(path)) {
            std::string identity = trimAsciiWhitespace(*text);
            if (!identity.empty()) return identity;
        }
    }
    return {};
}

// Dot-separated numbers of a version; a part that is not a number reads as 0.
std::vector<long> versionParts(const std::string& version) {
    std::vector<long> parts;
    size_t start = 0;
    // The <= lets an empty last part count, so "7." gives 7 and 0. The loop still ends, because
    // start then becomes size + 1.
    while (start <= version.size()) {
        size_t dot = version.find('.', start);
        if (dot == std::string::npos) {
            dot = version.size();
        }
        parts.push_back(std::strtol(version.substr(start, dot - start).c_str(), nullptr, 10));
        start = dot + 1;
    }
    // Trailing zeros are dropped so that "7" and "7.0" both become {7}. Otherwise the shorter list
    // would compare as the smaller one, and version 7 would not count as at least 7.0.
    while (!parts.empty() && parts.back() == 0) {
        parts.pop_back();
    }
    return parts;
}

double infoNumber(const Bundle& bundle, const char* key, double fallback) {
    Id value = bundle.objectForInfoDictionaryKey(key);
    if (!value) {
        return fallback;
    }
    double number = value->doubleValue();
    // Zero, negative and NaN values take the fallback, so the result is positive as long as the
    // fallback is.
    return number > 0 ? number : fallback;
}

std::string infoText(const Bundle& bundle, const char* key, const std::string& fallback) {
    std::string text = bundle.infoString(key);
    return text.empty() ? fallback : text;
}

} // namespace

int DeviceProfile::systemMajorVersion() const {
    return static_cast<int>(std::strtol(systemVersion.c_str(), nullptr, 10));
}

bool DeviceProfile::systemVersionAtLeast(const std::string& version) const {
    // Vectors compare part by part as numbers, so "10.0" is later than "9.3", which a text
    // comparison would get wrong.
    return versionParts(systemVersion) >= versionParts(version);
}

std::string DeviceProfile::uniqueGlobalDeviceIdentifier() const {
    return md5Hex(machineIdentifier.empty() ? identifierForVendor() : machineIdentifier);
}

std::string DeviceProfile::identifierForVendor() {
    static std::mutex mutex;
    // Held from the lookup to the store; otherwise two threads on a first call could each make a
    // UUID, and one would return a value that is then overwritten.
    std::lock_guard<std::mutex> lock(mutex);
    auto defaults = UserDefaults::standard();
    if (auto stored = defaults->stringForKey(kIdentifierForVendorKey)) {
        // A stored text that does not parse as a UUID is replaced by a new one.
        if (Uuid::fromString(stored->utf8())) return stored->utf8();
    }
    std::string identifier = Uuid::randomString();
    defaults->setObject(String::create(identifier), kIdentifierForVendorKey);
    defaults->synchronize();
    return identifier;
}

DeviceProfile DeviceProfile::fromInfo() {
    auto bundle = Bundle::main();
    DeviceProfile profile;
    struct utsname names {};
    std::string machine = uname(&names) == 0 ? names.machine : "";
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);

    // The idiom is read first because it picks the fallbacks below: "pad" alone gives an iPad of
    // 768 x 1024 points. Any text other than "pad" or "Pad" means phone.
    std::string idiom = bundle->infoString("KMDeviceIdiom");
    profile.idiom = (idiom == "pad" || idiom == "Pad") ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
    bool pad = profile.isPad();
    profile.name = infoText(*bundle, "KMDeviceName", profile.name);
    profile.machine = infoText(*bundle, "KMDeviceMachine", machine);
    profile.model = infoText(*bundle, "KMDeviceModel", pad ? "iPad" : "iPhone");
    profile.systemName = infoText(*bundle, "KMDeviceSystemName", profile.systemName);
    profile.systemVersion = infoText(*bundle, "KMDeviceSystemVersion", profile.systemVersion);
    profile.screenWidth = infoNumber(*bundle, "KMDeviceScreenWidth", pad ? 768 : 320);
    profile.screenHeight = infoNumber(*bundle, "KMDeviceScreenHeight", pad ? 1024 : 568);
    profile.screenScale = infoNumber(*bundle, "KMDeviceScreenScale", 2);
    // sysconf gives -1 on failure, which becomes one processor.
    profile.cpuCount = static_cast<int>(infoNumber(*bundle, "KMDeviceCPUCount", cpus > 0 ? double(cpus) : 1));
    if (Id multitasking = bundle->objectForInfoDictionaryKey("KMDeviceMultitasking"))
        profile.multitaskingSupported = multitasking->boolValue();
    std::string machineID = bundle->infoString("KMDeviceMachineID");
    profile.machineIdentifier = machineID.empty() ? machineIdentity() : machineID;
    return profile;
}

std::shared_ptr<const DeviceProfile> DeviceProfile::current() {
    // The lock is held while fromInfo() runs, so concurrent first callers share one profile, and
    // fromInfo() must not call current(). A caller's pointer stays valid after setCurrent() or
    // resetCurrent() but keeps the old facts.
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gCurrent) {
        gCurrent = std::make_shared<const DeviceProfile>(fromInfo());
    }
    return gCurrent;
}

void DeviceProfile::setCurrent(const DeviceProfile& profile) {
    std::lock_guard<std::mutex> lock(gMutex);
    gCurrent = std::make_shared<const DeviceProfile>(profile);
}

void DeviceProfile::resetCurrent() {
    std::lock_guard<std::mutex> lock(gMutex);
    gCurrent.reset();
}

} // namespace pf
