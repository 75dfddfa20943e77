#pragma once

#include <string>
#include <vector>

namespace pf {
class RSASigningKey;
} // namespace pf

// Signs script folders the way the SDK checks them: writes "verify.json" (each file's name with its last "." as
// "_", mapped to its SHA-1 in lower-case hexadecimal) and "verify.signature" (PKCS #1 v1.5 SHA-1 over the
// manifest's bytes), and packs folders as zip archives.
class ZOSDKPackageSigner {
public:
    ZOSDKPackageSigner() = delete;

    // Signs the named files of the folder (paths relative to it); false when one cannot be read or written.
    static bool signFolder(const std::string& folder, const std::vector<std::string>& files,
                           const pf::RSASigningKey& key);
    // Signs the folder, then packs its contents into the archive.
    static bool signAndPack(const std::string& folder, const std::vector<std::string>& files,
                            const pf::RSASigningKey& key, const std::string& archivePath);
};
