// Builds the SDK's resource bundle at build time: signs the scripts with the build's own package key (made on the
// first run and kept beside the build, never shipped) and writes js.zip, public_key.der and local.html.
//
//   qq_package_tool <scripts folder> <bundle folder> <key file> [version] [frequency]

#include "platform/crypto/PublicKey.h"
#include "platform/foundation/FileUtil.h"
#include "sdk/qq/ZOSDKPackageBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <scripts folder> <bundle folder> <key file> [version] [frequency]\n", argv[0]);
        return 2;
    }
    std::string keyPath = argv[3];
    long long version = argc > 4 ? std::atoll(argv[4]) : 1;
    long long frequency = argc > 5 ? std::atoll(argv[5]) : 30;
    std::unique_ptr<pf::RSASigningKey> key;
    if (auto pem = pf::FileUtil::readFile(keyPath)) key = pf::RSASigningKey::createWithPEM(*pem);
    if (!key) {
        key = pf::RSASigningKey::generate(2048);
        if (!key || !pf::FileUtil::writeFileAtomically(keyPath, key->privateKeyPEM())) {
            std::fprintf(stderr, "qq_package_tool: cannot make the package key %s\n", keyPath.c_str());
            return 1;
        }
        ::chmod(keyPath.c_str(), 0600);
    }
    if (!ZOSDKPackageBuilder::buildBundle(argv[1], argv[2], *key, version, frequency)) {
        std::fprintf(stderr, "qq_package_tool: cannot build the bundle %s from %s\n", argv[2], argv[1]);
        return 1;
    }
    return 0;
}
