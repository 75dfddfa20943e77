#pragma once

#include <map>
#include <optional>
#include <string>

namespace pf {
class RSASigningKey;
}

// Builds script packages as the update installs them: an archive holding "config.json" and a folder "js" with the
// scripts, their signed manifest "verify.json" and "verify.signature"; and the SDK's resource bundle
// ("js.zip", the signer's certificate "public_key.der", the local page "local.html").
class ZOSDKPackageBuilder {
public:
    ZOSDKPackageBuilder() = delete;

    // Writes the scripts (name -> text) and the config text (none: no "config.json") into `workFolder` (made
    // afresh), signs the scripts with the key and packs the folder into `archivePath`.
    static bool buildPackage(const std::map<std::string, std::string>& scripts,
                             const std::optional<std::string>& config, const pf::RSASigningKey& key,
                             const std::string& workFolder, const std::string& archivePath);
    // The config text of a package: {"version":<version>,"frequency":<frequency>}.
    static std::string configText(long long version, long long frequency);
    // Makes the resource bundle folder from the ".js" files and "local.html" of `scriptsFolder`.
    static bool buildBundle(const std::string& scriptsFolder, const std::string& bundleFolder,
                            const pf::RSASigningKey& key, long long version, long long frequency);
};
