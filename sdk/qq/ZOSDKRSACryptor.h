#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pf {
class Dictionary;
class PublicKey;
} // namespace pf

// The SDK's resource bundle inside the main bundle, and the certificate in it whose key verifies script packages.
inline constexpr const char* kZOSDKResourceBundleName = "RidovevArizAzi_RUV_Evoruz";
inline constexpr const char* kZOSDKResourceBundleType = "irizez";
inline constexpr const char* kZOSDKCertificateName = "public_key";
inline constexpr const char* kZOSDKCertificateType = "der";

// Digest, Base64 and RSA routines of the script package check.
class ZOSDKRSACryptor {
public:
    ZOSDKRSACryptor() = delete;

    // Whether `sig` is the PKCS #1 v1.5 SHA-1 signature of `data` under the bundle certificate's key. False when any
    // argument is missing or the certificate cannot be read; `key` only has to be present.
    static bool verify(const std::optional<std::string>& data, const std::optional<std::string>& key,
                       const std::optional<std::string>& sig);
    // The public key of a DER certificate; nullptr when the bytes are not one.
    static std::shared_ptr<pf::PublicKey> getPublicKey(std::string_view certificate);
    // The 20-byte SHA-1 digest.
    static std::string getHashBytes(std::string_view data);
    // The SHA-1 digest in lower-case hexadecimal; nullopt for missing data.
    static std::optional<std::string> hashValueForFile(const std::optional<std::string>& data);
    // Lenient Base64: every character outside the alphabet ("=" too) is skipped; nullopt when no byte results.
    static std::optional<std::string> dataWithBase64EncodedString(std::string_view text);

    // The bundle certificate's bytes; nullopt when the bundle has none.
    static std::optional<std::string> bundleCertificate();

    // Key store (kept on a file store under Library, readable by the owner only).
    static std::shared_ptr<pf::Dictionary> keyQueryDictionary(const std::string& tag);
    // Removes the tag's key, then stores the stripped key of the text when there is one.
    static void setPublicKeyTag(const std::optional<std::string>& keyText, const std::string& tag);
    static void removeKey(const std::string& tag);
    static std::optional<std::string> keyDataWithTag(const std::string& tag);
    static std::shared_ptr<pf::PublicKey> keyRefWithTag(const std::string& tag);
    // "<bundle identifier>.publicKey", followed by ".<tag>" when there is one.
    static std::string publicKeyIdentifierWithTag(const std::optional<std::string>& tag);
    static std::string publicKeyIdentifier() { return publicKeyIdentifierWithTag(std::nullopt); }

    // Public key texts.
    static std::optional<std::string> strippedPublicKey(std::string_view keyText);
    static std::string strippedKeyHeaderFooter(std::string_view text, std::string_view header, std::string_view footer);
    static bool isX509PublicKey(std::string_view text);
    static bool isPKCS1PublicKey(std::string_view text);
    static const char* X509PublicHeader() { return "-----BEGIN PUBLIC KEY-----"; }
    static const char* X509PublicFooter() { return "-----END PUBLIC KEY-----"; }
    static const char* PKCS1PublicHeader() { return "-----BEGIN RSA PUBLIC KEY-----"; }
    static const char* PKCS1PublicFooter() { return "-----END RSA PUBLIC KEY-----"; }
};
