#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace pf {
class Date;
class UserDefaults;
} // namespace pf

class JsUpdateVersionInfo;

// Keys of the script package's version state in the standard user defaults.
inline constexpr const char* kJsUpdateIsUpdatedKey = "is_js_updated";
inline constexpr const char* kJsUpdateLatestVersionKey = "latest_js_version";
inline constexpr const char* kJsUpdateFrequencyKey = "update_frequency";
inline constexpr const char* kJsUpdateLastUpdateTimeKey = "last_update_time";

// The installed script package's version state and its files in load order.
class JsUpdateVersionController {
public:
    explicit JsUpdateVersionController(std::string localJsFolderPath);
    static std::unique_ptr<JsUpdateVersionController> initWithLocalFolderPath(const std::string& folder);

    const std::string& localJsFolderPath() const { return mLocalJsFolderPath; }

    bool isUpdated() const;
    pf::Id latestVersion() const;
    // "latest_js_version" of the standard defaults as text; empty when none is stored.
    static std::string getVersion();
    long long getFrequency() const;
    // getFrequency(), or 30 when that is 0.
    unsigned getFinalFrequency() const;
    std::shared_ptr<pf::Date> getLastUpdateTime() const;
    // Minutes until the next check: 0 without a last update time or once a period has passed since it.
    unsigned getTimerDelay() const;

    // Stores the version (removed when there is none), the frequency and "is_js_updated"; the current time as
    // "last_update_time" only when asked; then writes the defaults.
    void setVersionInfo(const std::optional<std::string>& version, long long frequency, bool updateTime);
    void clearVersionInfo();

    // The installed package, or nil when none is marked installed or it lists no file.
    std::shared_ptr<JsUpdateVersionInfo> getJsInfo() const;
    // The files the installed manifest names, "init.js" first; empty for a missing or unreadable manifest.
    std::vector<std::string> getFinalJsPaths() const;
    static std::string formatFileNameInJson(const std::string& key);
    static pf::Id JSONValue(const std::optional<std::string>& text);

private:
    std::shared_ptr<pf::UserDefaults> defaults() const;
    std::string mLocalJsFolderPath;
};
