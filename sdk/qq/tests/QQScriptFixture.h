/*
 * Builds the on-disk surroundings of a script package test: a temporary home, a resources
 * directory announced through an environment variable, an Info.plist naming the update host, and a
 * certificate in the SDK's resource bundle. Scripts passed to package are signed into a zip under
 * the home, and shipBundle puts such a zip into the resource bundle as js.zip. SetUp has to run
 * before a derived fixture adds or overwrites files, and the main bundle is reset after each
 * Info.plist change made here.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/crypto/PublicKey.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "sdk/qq/ZOSDKPackageBuilder.h"

// A home and a main bundle whose SDK resource bundle holds the test package key's certificate and a shipped
// package; packages of any content signed with that key (or another).
class QQScriptFixture : public ::testing::Test {
public:
    // Stays ahead of resources and bundle: members initialize in declaration order, and both paths
    // are built from it.
    pf::TempHome home;
    pf::RunLoopDriver driver;
    std::string resources = home.file("resources");
    std::string bundle = resources + "/RidovevArizAzi_RUV_Evoruz.irizez";

    // The static is generated on first use and kept for the process, so tests share one key and
    // pay for its generation once.
    static const pf::RSASigningKey& key() {
        static auto k = pf::RSASigningKey::generate(1024);
        return *k;
    }
    static const pf::RSASigningKey& otherKey() {
        static auto k = pf::RSASigningKey::generate(1024);
        return *k;
    }
    static void write(const std::string& path, const std::string& contents) {
        pf::FileUtil::createDirectories(pf::FileUtil::directoryOf(path));
        // A failed assertion returns from write only; the calling test runs on, marked as failed.
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, contents));
    }
    // A missing file reads as an empty string, the same as an empty file.
    static std::string read(const std::string& path) { return pf::FileUtil::readFile(path).value_or(""); }

    void SetUp() override {
        ::setenv("KM_RESOURCES_DIR", resources.c_str(), 1);
        // Comes after the variable is set, because it writes into that directory and then resets
        // the main bundle.
        setUpdateHost("127.0.0.1:9");
        write(bundle + "/public_key.der", key().selfSignedCertificateDER("package signer"));
    }
    void TearDown() override {
        ::unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
    }
    void setUpdateHost(const std::string& host) {
        write(resources + "/Info.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                         "<key>ZozirovJsUpdateHost</key><string>" +
                                             host + "</string></dict></plist>\n");
        pf::Bundle::resetMain();
    }
    // A signed package archive under fixtures/<name>.zip.
    std::string package(const std::string& name, const std::map<std::string, std::string>& scripts,
                        const std::optional<std::string>& config, const pf::RSASigningKey* signer = nullptr) {
        std::string path = home.file("fixtures/" + name + ".zip");
        // A null signer means key(). ASSERT cannot be used in a function returning a value, so a
        // failed build is recorded and the path still returned.
        EXPECT_TRUE(ZOSDKPackageBuilder::buildPackage(scripts, config, signer ? *signer : key(),
                                                      home.file("fixtures/" + name), path));
        return path;
    }
    // Scripts that record the version they belong to, in `loaded`.
    static std::map<std::string, std::string> versionScripts(const std::string& version) {
        // init.js creates the array the other two push to, so it has to run first. Version 2
        // loaded whole gives ['2', '2', '2']; a mix of packages would show as differing entries.
        return {{"init.js", "var loaded = ['" + version + "'];\n"},
                {"a.js", "loaded.push('" + version + "');\n"},
                {"lib_b.js", "loaded.push('" + version + "');\n"}};
    }
    void shipBundle(const std::map<std::string, std::string>& scripts, const std::string& config) {
        std::string zip = package("shipped", scripts, config);
        write(bundle + "/js.zip", read(zip));
    }
};
