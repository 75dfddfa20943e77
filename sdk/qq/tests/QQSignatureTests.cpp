/*
 * Checks when a script package folder is accepted, and the key and digest helpers behind that. A
 * package carries verify.json, which lists files with their SHA-1 digests, and verify.signature,
 * made over that text; the matching public key comes from a certificate in the main bundle's
 * resources. Verification therefore needs the signature to fit the manifest and the listed files
 * to fit their digests. The fixture prepares a correctly signed folder before each of its tests,
 * which then spoil, re-sign or pack it. The openssl command acts as an independent second opinion.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/crypto/Digest.h"
#include "platform/crypto/KeyStore.h"
#include "platform/crypto/PublicKey.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/TempHome.h"
#include "sdk/qq/ZOSDKPackageSigner.h"
#include "sdk/qq/ZOSDKRSACryptor.h"
#include "sdk/qq/ZOSDKUpdateVerify.h"
#include "sdk/qq/ZWArchive.h"

namespace {

using pf::FileUtil;

// Made once, on first use, and then shared by all tests in the process, so the certificate written
// in SetUp and the signatures made later belong to the same key pair.
const pf::RSASigningKey& packageKey() {
    static auto key = pf::RSASigningKey::generate(1024);
    return *key;
}

const pf::RSASigningKey& otherKey() {
    static auto key = pf::RSASigningKey::generate(1024);
    return *key;
}

std::string read(const std::string& path) {
    return FileUtil::readFile(path).value_or("");
}

void write(const std::string& path, const std::string& contents) {
    FileUtil::createDirectories(FileUtil::directoryOf(path));
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, contents));
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

// A main bundle whose SDK resource bundle holds the package key's certificate, and a signed package folder.
class QQSignatureTest : public ::testing::Test {
public:
    pf::TempHome home;
    std::string resources = home.file("resources");
    std::string certificate = resources + "/RidovevArizAzi_RUV_Evoruz.irizez/public_key.der";
    std::string folder = home.file("pkg");

    void SetUp() override {
        ::setenv("KM_RESOURCES_DIR", resources.c_str(), 1);
        // The bundle is reset after the variable is set, so that the next lookup of the main
        // bundle sees the new folder; TearDown does the same once the variable is gone.
        pf::Bundle::resetMain();
        write(resources + "/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n");
        write(certificate, packageKey().selfSignedCertificateDER("package signer"));
        write(folder + "/init.js", "var sdk = 'init';\n");
        write(folder + "/a_b.js", "var ab = 1;\n");
        ASSERT_TRUE(ZOSDKPackageSigner::signFolder(folder, {"init.js", "a_b.js"}, packageKey()));
    }
    void TearDown() override {
        ::unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
    }

    // Changes one bit and keeps the length. Offset 100, used on the signature, is in range because
    // a 1024-bit key gives signatures of 128 bytes.
    void flipByte(const std::string& path, std::size_t at) {
        std::string bytes = read(path);
        ASSERT_LT(at, bytes.size());
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        write(path, bytes);
    }
    // The manifest replaced by `text`, signed again with the package key.
    void resign(const std::string& text) {
        // With a fresh signature over the new text the signature check passes, so a refusal has to
        // come from what the manifest says.
        write(folder + "/verify.json", text);
        write(folder + "/verify.signature", packageKey().signPKCS1SHA1(text));
    }
};

TEST_F(QQSignatureTest, OnlyTheUntouchedPackagePasses) {
    struct Case {
        const char* label;
        std::function<void(QQSignatureTest&)> change;
        bool valid;
    };
    // A file the manifest does not name is not held against the package, which is why the last row
    // is valid.
    const std::vector<Case> cases = {
        {"untouched", [](QQSignatureTest&) {}, true},
        {"manifest byte", [](QQSignatureTest& t) { t.flipByte(t.folder + "/verify.json", 3); }, false},
        {"signature byte", [](QQSignatureTest& t) { t.flipByte(t.folder + "/verify.signature", 100); }, false},
        {"script byte", [](QQSignatureTest& t) { t.flipByte(t.folder + "/init.js", 5); }, false},
        {"another key",
         [](QQSignatureTest& t) {
             write(t.folder + "/verify.signature", otherKey().signPKCS1SHA1(read(t.folder + "/verify.json")));
         },
         false},
        {"SHA-256 DigestInfo",
         [](QQSignatureTest& t) {
             // Same key, same text and same padding as the real signature; only the digest
             // differs, so this row shows that SHA-1 is required.
             write(t.home.file("key.pem"), packageKey().privateKeyPEM());
             ASSERT_EQ(run("openssl dgst -sha256 -sign " + t.home.file("key.pem") + " -out " + t.folder +
                           "/verify.signature " + t.folder + "/verify.json"),
                       0);
         },
         false},
        {"trailing bytes",
         [](QQSignatureTest& t) { write(t.folder + "/verify.signature", read(t.folder + "/verify.signature") + "x"); },
         false},
        {"cut signature",
         [](QQSignatureTest& t) {
             // This string constructor takes a start position, so the text from index 1 on is
             // written: the first byte is dropped, not all but one kept.
             write(t.folder + "/verify.signature", std::string(read(t.folder + "/verify.signature"), 1));
         },
         false},
        {"EC certificate",
         [](QQSignatureTest& t) {
             ASSERT_EQ(run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=ec "
                           "-keyout " +
                           t.home.file("ec.pem") + " -outform DER -out " + t.certificate + " 2>/dev/null"),
                       0);
         },
         false},
        {"PEM certificate",
         [](QQSignatureTest& t) {
             write(t.home.file("c.der"), read(t.certificate));
             ASSERT_EQ(run("openssl x509 -inform DER -in " + t.home.file("c.der") + " -out " + t.certificate), 0);
         },
         false},
        {"certificate with trailing bytes", [](QQSignatureTest& t) { write(t.certificate, read(t.certificate) + "x"); },
         false},
        {"no certificate", [](QQSignatureTest& t) { FileUtil::remove(t.certificate); }, false},
        {"no signature", [](QQSignatureTest& t) { FileUtil::remove(t.folder + "/verify.signature"); }, false},
        {"upper-case digests",
         [](QQSignatureTest& t) {
             // The digest is right and the signature is good; only the letters are upper case. The
             // comparison is thus by text, with lower-case hex expected.
             t.resign("{\"init_js\":\"" + pf::sha1Hex(read(t.folder + "/init.js"), pf::HexCase::Upper) + "\"}");
         },
         false},
        {"empty manifest", [](QQSignatureTest& t) { t.resign("{}"); }, false},
        {"not an object", [](QQSignatureTest& t) { t.resign("[\"init_js\"]"); }, false},
        {"listed file missing", [](QQSignatureTest& t) { FileUtil::remove(t.folder + "/a_b.js"); }, false},
        {"unlisted extra file", [](QQSignatureTest& t) { write(t.folder + "/extra.js", "evil()"); }, true},
    };
    std::string pristine = home.file("pristine");
    ASSERT_EQ(run("cp -a " + folder + " " + pristine + " && cp " + certificate + " " + home.file("cert.der")), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.change(*this);
        EXPECT_EQ(ZOSDKUpdateVerify::isNativeResourceFileValid(folder), c.valid);
        // The folder is removed before the copy goes back: cp -a into an existing folder would
        // place the copy inside it, and files added by a case would stay.
        ASSERT_EQ(run("rm -rf " + folder + " && cp -a " + pristine + " " + folder + " && cp " + home.file("cert.der") +
                      " " + certificate),
                  0);
    }
}

TEST_F(QQSignatureTest, ManifestKeysNameFilesByTheirLastUnderscore) {
    // The quoted key starts one character before the bare one, so the two positions differ by
    // exactly 1. If the key is missing altogether, both searches give npos and the comparison
    // fails.
    EXPECT_EQ(read(folder + "/verify.json").find("\"a_b_js\""), read(folder + "/verify.json").find("a_b_js") - 1);
    EXPECT_EQ(ZOSDKUpdateVerify::fileNameForKey("init_js"), "init.js");
    // Only the last underscore becomes a dot: a_b_js turns into a_b.js, not a.b.js. A key without
    // one, such as README, is used unchanged.
    EXPECT_EQ(ZOSDKUpdateVerify::fileNameForKey("a_b_js"), "a_b.js");
    EXPECT_EQ(ZOSDKUpdateVerify::fileNameForKey("README"), "README");
    EXPECT_FALSE(ZOSDKUpdateVerify::isNativeResourceFileValid(folder + "/init.js")); // a file, not a folder
    EXPECT_FALSE(ZOSDKUpdateVerify::isNativeResourceFileValid(home.file("absent")));
}

TEST_F(QQSignatureTest, OpensslSignsAFixtureIndependently) {
    write(home.file("key.pem"), packageKey().privateKeyPEM());
    // The manifest is written by hand and signed by openssl, so neither it nor its signature was
    // made by the package signer.
    write(folder + "/verify.json", "{\"init_js\":\"" + pf::sha1Hex(read(folder + "/init.js")) + "\"}");
    ASSERT_EQ(run("openssl dgst -sha1 -sign " + home.file("key.pem") + " -out " + folder + "/verify.signature " +
                  folder + "/verify.json"),
              0);
    EXPECT_TRUE(ZOSDKUpdateVerify::isNativeResourceFileValid(folder));
    // And openssl verifies ours.
    ASSERT_TRUE(ZOSDKPackageSigner::signFolder(folder, {"init.js"}, packageKey()));
    ASSERT_EQ(run("openssl x509 -inform DER -in " + certificate + " -pubkey -noout > " + home.file("pub.pem")), 0);
    EXPECT_EQ(run("openssl dgst -sha1 -verify " + home.file("pub.pem") + " -signature " + folder +
                  "/verify.signature " + folder + "/verify.json > /dev/null"),
              0);
}

TEST_F(QQSignatureTest, SignedPackageSurvivesThePackingRoundTrip) {
    ASSERT_TRUE(ZOSDKPackageSigner::signAndPack(folder, {"init.js", "a_b.js"}, packageKey(), home.file("js.zip")));
    ASSERT_TRUE(ZWArchive::unzipFileAtPath(home.file("js.zip"), home.file("unpacked")));
    EXPECT_TRUE(ZOSDKUpdateVerify::isNativeResourceFileValid(home.file("unpacked")));
}

TEST_F(QQSignatureTest, CheckRemovesDSStoreOnlyAfterTheSignaturePasses) {
    write(folder + "/.DS_STORE", "x");
    EXPECT_TRUE(ZOSDKUpdateVerify::isNativeResourceFileValid(folder));
    // A successful check changes the folder: it deletes this file, which the manifest does not
    // name.
    EXPECT_FALSE(FileUtil::exists(folder + "/.DS_STORE"));
}

TEST(QQRSACryptorTest, DigestsAndLenientBase64) {
    EXPECT_EQ(ZOSDKRSACryptor::hashValueForFile(std::string("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(ZOSDKRSACryptor::hashValueForFile(std::nullopt), std::nullopt);
    EXPECT_EQ(ZOSDKRSACryptor::getHashBytes("abc").size(), 20u);
    EXPECT_TRUE(ZOSDKUpdateVerify::verifyFileValid(std::nullopt, std::string("x")) == false);
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // Blanks, line breaks and misplaced = signs are skipped, so the second text reads as TWFu. A
    // single T carries 6 bits, less than one byte, and gives no value; nor does text without any
    // base64 digits, where an empty result might be expected.
    for (const auto& c : std::vector<Case>{{"TWFu", "Man"},
                                           {"TW F=\nu", "Man"},
                                           {"TWE=", "Ma"},
                                           {"TQ==", "M"},
                                           {"T", std::nullopt},
                                           {"=== ", std::nullopt},
                                           {"", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZOSDKRSACryptor::dataWithBase64EncodedString(c.text), c.bytes);
    }
    EXPECT_FALSE(ZOSDKRSACryptor::verify(std::nullopt, std::string("k"), std::string("s")));
}

TEST(QQRSACryptorTest, PublicKeyTexts) {
    auto key = pf::RSASigningKey::generate(1024);
    auto publicKey = pf::PublicKey::createWithDERCertificate(key->selfSignedCertificateDER("t"));
    ASSERT_TRUE(publicKey);
    std::string spki = publicKey->subjectPublicKeyInfoDER();
    // Base64 of the SubjectPublicKeyInfo, as the SDK's key text is written.
    std::string pem = "-----BEGIN PUBLIC KEY-----\n";
    {
        static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string b64;
        for (std::size_t i = 0; i < spki.size(); i += 3) {
            // Three bytes form one 24-bit number that is cut into four 6-bit digits. The cast
            // keeps bytes from 0x80 up from being sign-extended over their neighbours. For a lone
            // M (0x4D) the number is 0x4D0000, which gives T, Q and two = signs.
            unsigned v = static_cast<unsigned char>(spki[i]) << 16;
            if (i + 1 < spki.size()) v |= static_cast<unsigned char>(spki[i + 1]) << 8;
            if (i + 2 < spki.size()) v |= static_cast<unsigned char>(spki[i + 2]);
            b64 += alphabet[(v >> 18) & 63];
            b64 += alphabet[(v >> 12) & 63];
            b64 += i + 1 < spki.size() ? alphabet[(v >> 6) & 63] : '=';
            b64 += i + 2 < spki.size() ? alphabet[v & 63] : '=';
        }
        pem += b64 + "\n-----END PUBLIC KEY-----\n";
    }
    EXPECT_TRUE(ZOSDKRSACryptor::isX509PublicKey(pem));
    EXPECT_FALSE(ZOSDKRSACryptor::isPKCS1PublicKey(pem));
    std::string bare = ZOSDKRSACryptor::strippedKeyHeaderFooter(pem, ZOSDKRSACryptor::X509PublicHeader(),
                                                                ZOSDKRSACryptor::X509PublicFooter());
    auto pkcs1 = ZOSDKRSACryptor::strippedPublicKey(bare);
    ASSERT_TRUE(pkcs1);
    EXPECT_EQ(static_cast<unsigned char>((*pkcs1)[0]), 0x30);
    // The PKCS#1 key is the last element inside the X.509 wrapper, so stripping must yield exactly
    // the tail of the longer form.
    EXPECT_TRUE(spki.size() > pkcs1->size() && spki.compare(spki.size() - pkcs1->size(), pkcs1->size(), *pkcs1) == 0);
    EXPECT_EQ(ZOSDKRSACryptor::strippedPublicKey("AAAA"), std::nullopt);

    // The key store keeps the stripped key for the owner only, and gives it back as a key that verifies.
    pf::TempHome home;
    // The stripping happens inside the call: the wrapped key goes in and the PKCS#1 bytes come out
    // under the same tag.
    ZOSDKRSACryptor::setPublicKeyTag(bare, "sdk");
    EXPECT_EQ(ZOSDKRSACryptor::keyDataWithTag("sdk"), pkcs1);
    EXPECT_EQ(FileUtil::permissions(pf::KeyStore::pathForTag("sdk")), 0600u);
    auto stored = ZOSDKRSACryptor::keyRefWithTag("sdk");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->verifyPKCS1SHA1("m", key->signPKCS1SHA1("m")));
    EXPECT_EQ(ZOSDKRSACryptor::keyQueryDictionary("sdk")->count(), 4u);
    ZOSDKRSACryptor::setPublicKeyTag(std::nullopt, "sdk");
    EXPECT_EQ(ZOSDKRSACryptor::keyDataWithTag("sdk"), std::nullopt);
    EXPECT_EQ(ZOSDKRSACryptor::keyRefWithTag("sdk"), nullptr);
    // MAA= decodes to the bytes 30 00, a SEQUENCE with nothing in it: the right first byte is not
    // enough.
    EXPECT_EQ(ZOSDKRSACryptor::strippedPublicKey("MAA="), std::nullopt);
}

} // namespace
