/*
 * Checks a script folder against its signed manifest. The signature is checked over the manifest's
 * raw bytes first; only then is the JSON parsed and every file it names hashed and compared.
 * isNativeResourceFileValid drives this through fileNameForKey and verifyFileValid, and the first
 * failure ends it with false.
 */
#include "sdk/qq/ZOSDKUpdateVerify.h"

#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Enumerator.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/String.h"
#include "sdk/qq/ZOSDKRSACryptor.h"

namespace {

// The SDK's public key text passed along with every check; the signature is verified with the bundle
// certificate's key, so only its presence matters.
constexpr const char* kZOSDKPublicKeyText = "bundle:public_key.der";

} // namespace

std::string ZOSDKUpdateVerify::fileNameForKey(const std::string& key) {
    std::string name = key;
    // Only the last underscore changes: "main_ui_js" becomes "main_ui.js", and a key without one
    // is returned as it is.
    if (auto at = name.rfind('_'); at != std::string::npos) {
        name[at] = '.';
    }
    return name;
}

bool ZOSDKUpdateVerify::verifyFileValid(const std::optional<std::string>& path,
                                        const std::optional<std::string>& digest) {
    if (!path || !digest) {
        return false;
    }
    auto bytes = pf::FileUtil::readFile(*path);
    if (!bytes) {
        return false;
    }
    // Compares an optional with a string, so a missing hash counts as unequal.
    return ZOSDKRSACryptor::hashValueForFile(bytes) == *digest;
}

bool ZOSDKUpdateVerify::isNativeResourceFileValid(const std::string& folder) {
    if (!pf::FileUtil::isDirectory(folder)) {
        return false;
    }
    auto manifest = pf::FileUtil::readFile(pf::FileUtil::join(folder, kZOSDKVerifyManifestName));
    auto signature = pf::FileUtil::readFile(pf::FileUtil::join(folder, kZOSDKVerifySignatureName));
    if (!ZOSDKRSACryptor::verify(manifest, std::string(kZOSDKPublicKeyText), signature)) {
        return false;
    }
    std::string stray = pf::FileUtil::join(folder, ".DS_STORE");
    if (pf::FileUtil::exists(stray)) {
        pf::FileUtil::remove(stray);
    }
    // The manifest can be dereferenced here because verify has already returned false for a
    // missing one.
    auto parsed = ZCOSDKSRJSONParser::create()->objectWithString(pf::String::create(*manifest));
    auto entries = pf::as<pf::Dictionary>(parsed);
    // A manifest that is not a dictionary, or names no file, fails instead of passing with nothing
    // checked.
    if (!entries || entries->count() == 0) {
        return false;
    }
    auto keys = entries->keyEnumerator();
    for (pf::Id key = keys->nextObject(); key; key = keys->nextObject()) {
        auto name = pf::as<pf::String>(key);
        auto digest = pf::as<pf::String>(entries->objectForKey(key));
        // A key or digest that is not a string fails the folder; it is not skipped.
        if (!name || !digest) {
            return false;
        }
        std::string path = pf::FileUtil::join(folder, fileNameForKey(name->utf8()));
        if (!verifyFileValid(path, digest->utf8())) {
            return false;
        }
    }
    return true;
}
