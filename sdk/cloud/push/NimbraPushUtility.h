#pragma once

#include "platform/foundation/Object.h"

#include <optional>
#include <string>

// The push layer's helpers: its configuration ("VUzudConfig.plist", shipped in the bundle and copied to Documents),
// the digest of the check code and its clock.
class NimbraPushUtility {
public:
    static constexpr const char* kConfigName = "VUzudConfig";

    static bool isEmptyString(const std::optional<std::string>& text) { return !text || text->empty(); }
    // The bundle configuration's "DEBUG" (NO when absent or unreadable).
    static bool isDebugMode();
    // 2 when the bundle configuration's "PRODUCTION_MODE" is YES, else 1.
    static long getProductionMode();
    static std::string md5(const std::string& text);
    // The value of the key in Documents/<name>.plist; nothing when the file (a dictionary) or the key is missing.
    static pf::Id getPlist(const std::string& name, const std::string& key);
    // Sets (or, with no value, removes) the key in Documents/<name>.plist and writes it back; a missing or unreadable
    // file stays as it is.
    static bool setPlist(const std::string& name, const std::string& key, const pf::Id& value);
    static pf::Id getVUzudConfigAttr(const std::string& key) { return getPlist(kConfigName, key); }
    static bool setVUzudConfigAttr(const std::string& key, const pf::Id& value) {
        return setPlist(kConfigName, key, value);
    }
    // The text of a configuration value; nothing when absent or not a string or number.
    static std::optional<std::string> configString(const std::string& key);
    // Copies the bundle's <name>.plist to Documents unless it is there already.
    static void copyPlistToDocuments(const std::string& name);
    // Local wall-clock time: whole seconds since 1970 plus the time zone's offset from GMT now.
    static long long getCurrentSenconds();
    // Writes a line when the configuration's debug switch is on.
    static void log(const std::string& line);

private:
    static std::string documentsPath(const std::string& name);
};
