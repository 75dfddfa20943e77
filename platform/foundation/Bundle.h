#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace pf {

class Dictionary;

// The app's bundle: a resources directory holding Info.plist (the Info dictionary), string tables
// (<table>.strings, property lists of string to string) and other resource files.
//
// The main bundle's directory is $KM_RESOURCES_DIR, else the resources/ folder of the source tree.
// Every Info key can be overridden from the environment: KM_INFO_<Key>=value. The text is read as the type the
// Info.plist gives the key (an integer, a real, a boolean from YES / true / 1) and as a string otherwise; this is
// how tests point the deployment settings (server host and port, service URLs, app keys) at loopback servers.
class Bundle {
public:
    static std::shared_ptr<Bundle> main();
    // Drops the main bundle; the next main() reads its directory and the environment again.
    static void resetMain();
    // Sets (or, with no value, removes) the environment's override "KM_INFO_<key>" and drops the main bundle. The
    // change is made while no thread is making the main bundle, which reads the environment meanwhile.
    static void setInfoOverride(const std::string& key, const std::optional<std::string>& value);
    // A bundle on another resources directory (a missing or malformed Info.plist gives an empty Info dictionary).
    static std::shared_ptr<Bundle> bundleWithPath(const std::string& resourceDirectory);

    const std::string& resourcePath() const { return mResourcePath; }
    const std::string& bundlePath() const { return mResourcePath; }

    // Never null.
    std::shared_ptr<Dictionary> infoDictionary() const { return mInfo; }
    // The Info dictionary with the entries of InfoPlist.strings laid over it. Never null.
    std::shared_ptr<Dictionary> localizedInfoDictionary() const { return mLocalizedInfo; }
    // Localized value first, then the plain one; null when neither has the key.
    Id objectForInfoDictionaryKey(std::string_view key) const;
    // The text of a string value (or of a number); empty when absent.
    std::string infoString(std::string_view key) const;
    std::string bundleIdentifier() const { return infoString("CFBundleIdentifier"); }

    // The text for the key in the table (default "Localizable"); when the table lacks it, `value` when that is not
    // empty, else the key itself.
    std::string localizedString(std::string_view key, std::string_view value = {}, std::string_view table = {}) const;

    // Full path of "<name>.<type>" (or of "<name>" for an empty type) in the resources; empty when there is none.
    std::string pathForResource(std::string_view name, std::string_view type) const;
    // The same, in a subdirectory of the resources ("mv/light"; empty: the resources themselves). A name or a
    // directory that would lead out of the resources finds nothing.
    std::string pathForResource(std::string_view name, std::string_view type, std::string_view directory) const;

    // Info keys this app reads for its deployment.
    static constexpr const char* kServerHostKey = "ZRServerHost";
    static constexpr const char* kServerPortKey = "ZRServerPort";

    explicit Bundle(std::string resourceDirectory);

private:
    std::shared_ptr<Dictionary> table(std::string_view name) const;

    std::string mResourcePath;
    std::shared_ptr<Dictionary> mInfo;
    std::shared_ptr<Dictionary> mLocalizedInfo;
    mutable std::mutex mMutex;
    mutable std::map<std::string, std::shared_ptr<Dictionary>, std::less<>> mTables;
};

// The main bundle's localized text of the key (NSLocalizedString).
std::string localizedString(std::string_view key);

} // namespace pf
