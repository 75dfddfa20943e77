/*
 * Hashes each named file into a manifest, signs the manifest's text and stores both beside the
 * files. Packing, when asked for, follows a successful signing so that the archive holds both.
 */
#include "sdk/qq/ZOSDKPackageSigner.h"

#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/PublicKey.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "sdk/qq/ZOSDKUpdateVerify.h"
#include "sdk/qq/ZWArchive.h"

bool ZOSDKPackageSigner::signFolder(const std::string& folder, const std::vector<std::string>& files,
                                    const pf::RSASigningKey& key) {
    auto manifest = pf::MutableDictionary::create();
    for (const auto& file : files) {
        auto bytes = pf::FileUtil::readFile(pf::FileUtil::join(folder, file));
        if (!bytes) {
            return false;
        }
        std::string name = file;
        // Only the last dot changes: "init.js" becomes "init_js" and "a.b.js" becomes "a.b_js". A
        // name without a dot stays as it is.
        if (auto at = name.rfind('.'); at != std::string::npos) {
            name[at] = '_';
        }
        manifest->setObject(pf::String::create(pf::sha1Hex(*bytes)), pf::String::create(name));
    }
    auto text = ZCOSDKSRJSONWriter::create()->stringWithFragment(manifest);
    if (!text) {
        return false;
    }
    // The signature covers exactly the bytes written below; serializing the manifest again or
    // reformatting it could break the match.
    std::string signature = key.signPKCS1SHA1(text->utf8());
    // An empty signature counts as failure, and then neither file is written. If only the second
    // write fails, the manifest stays behind without a new signature.
    return !signature.empty() &&
           pf::FileUtil::writeFileAtomically(pf::FileUtil::join(folder, kZOSDKVerifyManifestName), text->utf8()) &&
           pf::FileUtil::writeFileAtomically(pf::FileUtil::join(folder, kZOSDKVerifySignatureName), signature);
}

bool ZOSDKPackageSigner::signAndPack(const std::string& folder, const std::vector<std::string>& files,
                                     const pf::RSASigningKey& key, const std::string& archivePath) {
    return signFolder(folder, files, key) && ZWArchive::createZipFileAtPathWithContentsOfDirectory(archivePath, folder);
}
