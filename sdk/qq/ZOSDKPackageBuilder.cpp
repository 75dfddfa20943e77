/*
 * Turns script sources into a signed zip package, and a scripts folder into a complete resource
 * bundle. buildBundle collects the scripts and hands them to buildPackage, which writes them to a
 * work folder, signs them there and zips the result. Each step works on files the previous one
 * left on disk, so the order matters, and the first failed step ends the build with false.
 */
#include "sdk/qq/ZOSDKPackageBuilder.h"

#include "platform/crypto/PublicKey.h"
#include "platform/foundation/FileUtil.h"
#include "sdk/qq/ZOSDKPackageSigner.h"
#include "sdk/qq/ZWArchive.h"

#include <algorithm>
#include <filesystem>
#include <vector>

bool ZOSDKPackageBuilder::buildPackage(const std::map<std::string, std::string>& scripts,
                                       const std::optional<std::string>& config, const pf::RSASigningKey& key,
                                       const std::string& workFolder, const std::string& archivePath) {
    using pf::FileUtil;
    // Leftovers of an earlier build would otherwise be packed too, since the whole folder goes
    // into the archive.
    if (FileUtil::exists(workFolder)) FileUtil::remove(workFolder);
    std::string js = FileUtil::join(workFolder, "js");
    if (!FileUtil::createDirectories(js)) return false;
    std::vector<std::string> names;
    for (const auto& [name, text] : scripts) {
        if (!FileUtil::writeFileAtomically(FileUtil::join(js, name), text)) return false;
        names.push_back(name);
    }
    if (config && !FileUtil::writeFileAtomically(FileUtil::join(workFolder, "config.json"), *config)) return false;
    // The signer reads the scripts back from disk, so they must all be written by now; it must
    // also run before packing so that the manifest and signature get into the archive.
    if (!ZOSDKPackageSigner::signFolder(js, names, key)) return false;
    if (FileUtil::exists(archivePath)) FileUtil::remove(archivePath);
    FileUtil::createDirectories(FileUtil::directoryOf(archivePath));
    return ZWArchive::createZipFileAtPathWithContentsOfDirectory(archivePath, workFolder);
}

// For example, version 3 and frequency 60 give {"version":3,"frequency":60}.
std::string ZOSDKPackageBuilder::configText(long long version, long long frequency) {
    return "{\"version\":" + std::to_string(version) + ",\"frequency\":" + std::to_string(frequency) + "}";
}

bool ZOSDKPackageBuilder::buildBundle(const std::string& scriptsFolder, const std::string& bundleFolder,
                                      const pf::RSASigningKey& key, long long version, long long frequency) {
    using pf::FileUtil;
    std::map<std::string, std::string> scripts;
    std::error_code error;
    // Subfolders are not entered. If the folder cannot be opened, the loop body never runs and the
    // error is caught by the test after it.
    for (const auto& entry : std::filesystem::directory_iterator(scriptsFolder, error)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || entry.path().extension() != ".js") continue;
        auto text = FileUtil::readFile(entry.path().string());
        if (!text) return false;
        scripts[name] = *text;
    }
    // A bundle needs at least "init.js".
    if (error || scripts.count("init.js") == 0) return false;
    auto page = FileUtil::readFile(FileUtil::join(scriptsFolder, "local.html"));
    if (!page) return false;
    if (!FileUtil::createDirectories(bundleFolder)) return false;
    // The work folder stands beside the bundle folder, not in it, so its files do not become part
    // of the bundle.
    std::string work = bundleFolder + ".work";
    bool built =
        buildPackage(scripts, configText(version, frequency), key, work, FileUtil::join(bundleFolder, "js.zip"));
    // Done whether or not the build succeeded.
    if (FileUtil::exists(work)) FileUtil::remove(work);
    // The certificate comes from the key that signed the scripts, so the two match. Neither it nor
    // the page is written when the package failed.
    return built &&
           FileUtil::writeFileAtomically(FileUtil::join(bundleFolder, "public_key.der"),
                                         key.selfSignedCertificateDER("Zozirov SDK package signer")) &&
           FileUtil::writeFileAtomically(FileUtil::join(bundleFolder, "local.html"), *page);
}
