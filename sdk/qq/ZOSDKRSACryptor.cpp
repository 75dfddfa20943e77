/*
 * Checks signatures against the certificate in the SDK's resource bundle, and keeps RSA public
 * keys in the key store by tag. For a check, the certificate is read from disk on each call and
 * its public key verifies the data. For storing, key text is base64-decoded, its outer wrapper is
 * cut off and the bare PKCS #1 key is saved, the form keyRefWithTag needs to build a key again.
 * The two paths share no state.
 */
#include "sdk/qq/ZOSDKRSACryptor.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/KeyStore.h"
#include "platform/crypto/PublicKey.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"

// The key argument has to be present, but its content is not used: the public key comes from the
// bundled certificate. A missing certificate, or one that yields no key, gives false.
bool ZOSDKRSACryptor::verify(const std::optional<std::string>& data, const std::optional<std::string>& key,
                             const std::optional<std::string>& sig) {
    if (!data || !key || !sig) {
        return false;
    }
    auto certificate = bundleCertificate();
    auto publicKey = certificate ? getPublicKey(*certificate) : nullptr;
    return publicKey && publicKey->verifyPKCS1SHA1(*data, *sig);
}

std::shared_ptr<pf::PublicKey> ZOSDKRSACryptor::getPublicKey(std::string_view certificate) {
    return pf::PublicKey::createWithDERCertificate(certificate);
}

// The raw digest of 20 bytes; hashValueForFile gives the same hash as 40 hexadecimal digits.
std::string ZOSDKRSACryptor::getHashBytes(std::string_view data) {
    return pf::sha1Digest(data);
}

std::optional<std::string> ZOSDKRSACryptor::hashValueForFile(const std::optional<std::string>& data) {
    if (!data) {
        return std::nullopt;
    }
    return pf::sha1Hex(*data);
}

// Characters outside the base64 alphabet, padding and line breaks included, are skipped rather
// than refused. Text that yields no byte gives nothing, not an empty string.
std::optional<std::string> ZOSDKRSACryptor::dataWithBase64EncodedString(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned accumulator = 0;
    int count = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) {
            continue;
        }
        // Each character adds 6 bits, so four fill the 24 bits of three bytes before the
        // accumulator is reset.
        accumulator = (accumulator << 6) | static_cast<unsigned>(v);
        if (++count == 4) {
            out.push_back(static_cast<char>((accumulator >> 16) & 0xFF));
            out.push_back(static_cast<char>((accumulator >> 8) & 0xFF));
            out.push_back(static_cast<char>(accumulator & 0xFF));
            accumulator = 0;
            count = 0;
        }
    }
    // Two left-over characters hold 12 bits, of which the low 4 are padding: "QQ==" gives 16 and
    // 16, so 1040, and 1040 >> 4 is 65, "A". Three hold 18 bits, with 2 of padding. A single one
    // holds too few bits for a byte and is dropped.
    if (count == 2) {
        out.push_back(static_cast<char>((accumulator >> 4) & 0xFF));
    } else if (count == 3) {
        out.push_back(static_cast<char>((accumulator >> 10) & 0xFF));
        out.push_back(static_cast<char>((accumulator >> 2) & 0xFF));
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> ZOSDKRSACryptor::bundleCertificate() {
    std::string bundlePath = pf::FileUtil::join(pf::Bundle::main()->resourcePath(),
                                                std::string(kZOSDKResourceBundleName) + "." + kZOSDKResourceBundleType);
    if (!pf::FileUtil::isDirectory(bundlePath)) {
        return std::nullopt;
    }
    std::string path = pf::FileUtil::join(bundlePath, std::string(kZOSDKCertificateName) + "." + kZOSDKCertificateType);
    if (!pf::FileUtil::isRegularFile(path)) {
        return std::nullopt;
    }
    return pf::FileUtil::readFile(path);
}

// Takes the PKCS #1 key out of an X.509 SubjectPublicKeyInfo. The text must already be without its
// header and footer lines, because their letters would be decoded as base64.
std::optional<std::string> ZOSDKRSACryptor::strippedPublicKey(std::string_view keyText) {
    std::string text;
    for (char c : keyText) {
        if (c != '\n' && c != ' ') {
            text.push_back(c);
        }
    }
    auto decoded = dataWithBase64EncodedString(text);
    if (!decoded) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(decoded->data());
    std::size_t n = decoded->size();
    if (n < 2 || bytes[0] != 0x30) {
        return std::nullopt;
    }
    // p is where the algorithm identifier starts. A length byte above 0x80 tells how many length
    // bytes follow: 0x82 means two, so p is 2 + 2 = 4.
    std::size_t p = bytes[1] <= 0x80 ? 2 : 2 + (bytes[1] - 0x80u);
    // The algorithm identifier is taken to be 15 bytes long, as it is for RSA, with the bit
    // string's tag 0x03 right behind it. The bound also keeps the read of bytes[p + 16] inside the
    // data.
    if (p >= n || bytes[p] != 0x30 || n < 2 || p + 15 >= n - 2 || bytes[p + 15] != 0x03) {
        return std::nullopt;
    }
    unsigned c = bytes[p + 16];
    // Skips the bit string's tag and length in the same way: with p = 4 and a length byte of 0x82,
    // contents is 4 + 17 + 2 = 23.
    std::size_t contents = c <= 0x80 ? p + 17 : p + 17 + (c - 0x80u);
    // The first content byte counts the unused bits and must be 0; at least one key byte has to
    // follow it. In the example the key starts at 24.
    if (contents + 1 >= n || bytes[contents] != 0) {
        return std::nullopt;
    }
    return decoded->substr(contents + 1);
}

std::string ZOSDKRSACryptor::strippedKeyHeaderFooter(std::string_view text, std::string_view header,
                                                     std::string_view footer) {
    std::string out(text);
    for (std::string_view cut : {header, footer}) {
        // find() matches an empty text at position 0 every time, so the loop below would never
        // end.
        if (cut.empty()) {
            continue;
        }
        for (auto at = out.find(cut); at != std::string::npos; at = out.find(cut)) {
            out.erase(at, cut.size());
        }
    }
    // Done after the cuts, since a header or footer containing spaces would no longer match once
    // the spaces were gone.
    std::erase(out, '\n');
    std::erase(out, ' ');
    return out;
}

// Both markers must occur, but neither their order nor their position is checked.
bool ZOSDKRSACryptor::isX509PublicKey(std::string_view text) {
    return text.find(X509PublicHeader()) != std::string_view::npos &&
           text.find(X509PublicFooter()) != std::string_view::npos;
}

bool ZOSDKRSACryptor::isPKCS1PublicKey(std::string_view text) {
    return text.find(PKCS1PublicHeader()) != std::string_view::npos &&
           text.find(PKCS1PublicFooter()) != std::string_view::npos;
}

std::shared_ptr<pf::Dictionary> ZOSDKRSACryptor::keyQueryDictionary(const std::string& tag) {
    auto query = pf::MutableDictionary::create();
    query->setObject(pf::String::create("key"), "class");
    query->setObject(pf::String::create("RSA"), "keyType");
    // The tag is stored as data, unlike the other values, which are strings.
    query->setObject(pf::Data::create(std::string_view(tag)), "applicationTag");
    query->setObject(pf::String::create("whenUnlocked"), "accessible");
    return query;
}

void ZOSDKRSACryptor::setPublicKeyTag(const std::optional<std::string>& keyText, const std::string& tag) {
    // Removed before the new text is looked at, so missing or unreadable text leaves the tag
    // without a key instead of with the old one.
    removeKey(tag);
    if (!keyText) {
        return;
    }
    if (auto key = strippedPublicKey(*keyText)) {
        pf::KeyStore::add(tag, *key);
    }
}

void ZOSDKRSACryptor::removeKey(const std::string& tag) {
    pf::KeyStore::remove(tag);
}

std::optional<std::string> ZOSDKRSACryptor::keyDataWithTag(const std::string& tag) {
    return pf::KeyStore::copy(tag);
}

std::shared_ptr<pf::PublicKey> ZOSDKRSACryptor::keyRefWithTag(const std::string& tag) {
    auto bytes = keyDataWithTag(tag);
    // Works for keys stored by setPublicKeyTag because strippedPublicKey has already removed the
    // X.509 wrapper.
    return bytes ? pf::PublicKey::createWithPKCS1RSAPublicKeyDER(*bytes) : nullptr;
}

std::string ZOSDKRSACryptor::publicKeyIdentifierWithTag(const std::optional<std::string>& tag) {
    std::string identifier = pf::Bundle::main()->bundleIdentifier() + ".publicKey";
    // With bundle identifier "app" and tag "main" the result is "app.publicKey.main"; without a
    // tag it is "app.publicKey".
    if (tag) {
        identifier += "." + *tag;
    }
    return identifier;
}
