/*
 * Exercises the push helper functions: the configuration file, the digest, the empty-string check
 * and the local clock. Configuration attributes are read from and written to a copy in the
 * documents directory, so copyPlistToDocuments has to run before they have any effect. The tests
 * place a chosen file in a temporary bundle and home, then follow values through copy, write,
 * second copy and removal. Damaged, wrongly shaped and absent files take the same path and must
 * end in defaults.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TimeZone.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "sdk/cloud/push/NimbraPushUtility.h"
#include "sdk/cloud/tests/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string config(bool debug, bool production) {
    return *pf::PropertyList::bytesWithPropertyList(pf::dict({{"API_KEY", pf::str("push-key")},
                                                              {"DEBUG", pf::boolean(debug)},
                                                              {"PRODUCTION_MODE", pf::boolean(production)},
                                                              {"VUZUD_HOST", pf::str("")}}));
}

TEST(NimbraPushUtilityTest, ConfigurationIsCopiedOnceThenReadAndWritten) {
    pf::TempHome home;
    cloudtest::TestBundle bundle(home, config(true, true));
    // The bundle holds API_KEY, but attributes come from the copy, which does not exist yet.
    EXPECT_FALSE(NimbraPushUtility::getVUzudConfigAttr("API_KEY"));
    NimbraPushUtility::setVUzudConfigAttr("channel_id", pf::str("c1")); // no copy yet: nothing changes
    NimbraPushUtility::copyPlistToDocuments(NimbraPushUtility::kConfigName);
    EXPECT_EQ(NimbraPushUtility::configString("API_KEY"), std::optional<std::string>("push-key"));
    EXPECT_FALSE(NimbraPushUtility::getVUzudConfigAttr("channel_id"));
    NimbraPushUtility::setVUzudConfigAttr("channel_id", pf::str("c2"));
    NimbraPushUtility::copyPlistToDocuments(NimbraPushUtility::kConfigName); // an existing copy stays
    EXPECT_EQ(NimbraPushUtility::configString("channel_id"), std::optional<std::string>("c2"));
    // Writing null removes the attribute.
    NimbraPushUtility::setVUzudConfigAttr("channel_id", nullptr);
    EXPECT_FALSE(NimbraPushUtility::getVUzudConfigAttr("channel_id"));
    EXPECT_TRUE(NimbraPushUtility::isDebugMode());
    EXPECT_EQ(NimbraPushUtility::getProductionMode(), 2);
}

TEST(NimbraPushUtilityTest, CorruptOrMissingConfigurationNeverCrashes) {
    pf::TempHome home;
    {
        // The explicit length is needed because the data starts with a null byte, at which
        // construction from a plain literal would stop and leave an empty file.
        cloudtest::TestBundle bundle(home, std::string("\x00\x01 not a plist", 15));
        EXPECT_FALSE(NimbraPushUtility::isDebugMode());
        EXPECT_EQ(NimbraPushUtility::getProductionMode(), 1);
        NimbraPushUtility::copyPlistToDocuments(NimbraPushUtility::kConfigName);
        EXPECT_FALSE(NimbraPushUtility::getVUzudConfigAttr("API_KEY"));
        // True does not mean the value was stored: with an unreadable configuration the next read
        // still finds nothing.
        EXPECT_TRUE(NimbraPushUtility::setVUzudConfigAttr("device_token", pf::str("00")));
        EXPECT_FALSE(NimbraPushUtility::getVUzudConfigAttr("device_token"));
    }
    {
        // A fresh home is needed since an existing copy is never replaced; one left by the block
        // above would hide this bundle's file.
        pf::TempHome other;
        // A valid property list, but with an array instead of a dictionary at its root.
        cloudtest::TestBundle bundle(other, *pf::PropertyList::bytesWithPropertyList(pf::arr({pf::str("x")})));
        NimbraPushUtility::copyPlistToDocuments(NimbraPushUtility::kConfigName);
        EXPECT_FALSE(NimbraPushUtility::configString("API_KEY"));
        EXPECT_FALSE(NimbraPushUtility::isDebugMode());
    }
    {
        pf::TempHome other;
        // With no file in the bundle, copying must not leave an empty one behind.
        cloudtest::TestBundle bundle(other, std::nullopt);
        NimbraPushUtility::copyPlistToDocuments(NimbraPushUtility::kConfigName);
        EXPECT_FALSE(std::filesystem::exists(other.documents() + "/VUzudConfig.plist"));
    }
}

TEST(NimbraPushUtilityTest, DigestAndLocalClock) {
    EXPECT_EQ(NimbraPushUtility::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(NimbraPushUtility::isEmptyString(std::nullopt));
    EXPECT_TRUE(NimbraPushUtility::isEmptyString(std::string()));
    EXPECT_FALSE(NimbraPushUtility::isEmptyString(std::string("a")));
    pf::RunLoopDriver driver(410227200.5);
    // The clock gives local wall time, not plain Unix time: whole seconds from 1970 plus the
    // zone's offset. 410227200 + 978307200 = 1388534400, so a zone one hour ahead of GMT expects
    // 1388538000. The half second is dropped.
    long long expected = 410227200 + 978307200 + pf::TimeZone::systemTimeZone()->secondsFromGMT(410227200.5);
    EXPECT_EQ(NimbraPushUtility::getCurrentSenconds(), expected);
    driver.advance(1);
    EXPECT_EQ(NimbraPushUtility::getCurrentSenconds(), expected + 1);
}

} // namespace
