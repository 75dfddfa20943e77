#include "platform/crypto/Digest.h"

#include <openssl/evp.h>

namespace pf {
namespace {

std::string digest(std::string_view bytes, const EVP_MD* kind) {
    unsigned char out[EVP_MAX_MD_SIZE] = {};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &size, kind, nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(out), size);
}

} // namespace

std::string md5Digest(std::string_view bytes) {
    return digest(bytes, EVP_md5());
}

std::string sha1Digest(std::string_view bytes) {
    return digest(bytes, EVP_sha1());
}

std::string md5Hex(std::string_view bytes, HexCase letters) {
    return hexString(md5Digest(bytes), letters);
}

std::string sha1Hex(std::string_view bytes, HexCase letters) {
    return hexString(sha1Digest(bytes), letters);
}

} // namespace pf
