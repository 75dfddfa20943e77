#pragma once

#include <optional>
#include <string>

// Files of a verified script folder.
inline constexpr const char* kZOSDKVerifyManifestName = "verify.json";
inline constexpr const char* kZOSDKVerifySignatureName = "verify.signature";

// Checks a script folder: the manifest "verify.json" must carry a valid signature in "verify.signature", and every
// file it names must have the SHA-1 digest it gives.
class ZOSDKUpdateVerify {
public:
    ZOSDKUpdateVerify() = delete;

    static bool isNativeResourceFileValid(const std::string& folder);
    // Whether the file's SHA-1 in lower-case hexadecimal is exactly `digest`.
    static bool verifyFileValid(const std::optional<std::string>& path, const std::optional<std::string>& digest);
    // The file a manifest key names: its last "_" read as ".".
    static std::string fileNameForKey(const std::string& key);
};
