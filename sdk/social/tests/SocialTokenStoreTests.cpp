/*
 * Checks that login sessions survive in the user defaults from one process to the next, and when
 * they count as valid. Tests store a session, call restart() to drop the kit's objects and the
 * loaded defaults, and read it back with session(). The list of login platforms decides which
 * stored sessions are loaded, and it lives in the config that a reset destroys. It therefore has
 * to be set again after each reset, before session() is called.
 */
#include "platform/foundation/Date.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/social/store/VDSocialUserVector.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class SocialTokenStoreTest : public ::testing::Test, public socialtest::SocialFixture {
protected:
    // Runs after the base fixture's constructor, whose reset would otherwise wipe the list.
    SocialTokenStoreTest() { listLoginPlatforms(); }
    static void listLoginPlatforms() {
        VDSocialConfig::currentConfig()->supportPlatforms[kVDSAuthPlatform] = VDSocialConfig::fullAuthPlatforms();
    }
    // The next process: the kit's objects and the defaults are read again.
    static void restart() {
        resetKit();
        pf::UserDefaults::resetStandard();
        listLoginPlatforms();
    }
    // Gives null for an unlisted platform without a session, but an empty info object for a listed
    // one. Tests therefore check the pointer and the token separately.
    static std::shared_ptr<VDSocialUserInfo> session(const char* platform) {
        return VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
    }
};

TEST_F(SocialTokenStoreTest, SessionStoredInOneProcessIsValidWithTheSameExpiryInTheNext) {
    storeSession("sinaweibo", "k", "s", 90 * 86400);
    double expiry = session("sinaweibo")->expires_in->timeIntervalSinceReferenceDate();
    // The reply gives a life in seconds, but the session keeps a point in time: now plus 7776000
    // seconds. That is why the expiry can be the same after a restart.
    EXPECT_DOUBLE_EQ(expiry, driver.now() + 90 * 86400);
    restart();
    auto loaded = session("sinaweibo");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isTokenInfoValid());
    EXPECT_DOUBLE_EQ(loaded->expires_in->timeIntervalSinceReferenceDate(), expiry);
    EXPECT_EQ(loaded->access_token, "token-sinaweibo");
    EXPECT_EQ(loaded->userName, "name-sinaweibo");
    EXPECT_EQ(loaded->userId, "uid-sinaweibo");
    EXPECT_EQ(loaded->mediaId, "media-sinaweibo");
    // Validity is worked out against the clock on each call, so the same object changes its
    // answer. It is valid with one second left and no longer valid at the expiry itself.
    driver.clock().advance(90 * 86400 - 1);
    EXPECT_TRUE(loaded->isTokenInfoValid());
    driver.clock().advance(1);
    EXPECT_FALSE(loaded->isTokenInfoValid());
}

TEST_F(SocialTokenStoreTest, ValidityTable) {
    struct Case {
        const char* name;
        std::shared_ptr<pf::Dictionary> reply;
        bool valid;
    };
    // With nullopt the "expires_in" key is left out altogether, which is a different case from a
    // value of 0.
    auto full = [](std::optional<long long> expires, bool withSecret) {
        auto reply = pf::mutableDict({{"access_token", pf::str("t")}, {"session_key", pf::str("k")}});
        if (withSecret) {
            reply->setObject(pf::str("s"), "session_secret");
        }
        if (expires) {
            reply->setObject(pf::num(*expires), "expires_in");
        }
        return std::static_pointer_cast<pf::Dictionary>(reply);
    };
    const std::vector<Case> cases = {
        {"complete", full(3600, true), true},
        {"expires_in 0", full(0, true), false},
        {"negative expiry", full(-10, true), false},
        {"no expires_in", full(std::nullopt, true), false},
        {"no secret", full(3600, false), false},
        {"expiry as text",
         pf::dict({{"access_token", pf::str("t")},
                   {"session_key", pf::str("k")},
                   {"session_secret", pf::str("s")},
                   {"expires_in", pf::str("60")}}),
         true},
    };
    for (const auto& c : cases) {
        auto info = VDSocialUserInfo::create();
        info->storeTokenInfo(*c.reply);
        EXPECT_EQ(info->isTokenInfoValid(), c.valid) << c.name;
        // The rows share one platform, so each one replaces the session stored by the row before.
        // Validity is checked on the fresh object and again on the one loaded after the restart.
        VDSocialUserVector::defaultUserVector()->updateUserInfo(info, "renren");
        restart();
        EXPECT_EQ(session("renren")->isTokenInfoValid(), c.valid) << c.name << " after a restart";
    }
}

TEST_F(SocialTokenStoreTest, StoredFormHoldsOnlyTheSetFields) {
    auto info = VDSocialUserInfo::create();
    info->storeTokenInfo(
        *pf::dict({{"access_token", pf::str("t")}, {"social_uid", pf::num(42)}, {"expires_in", pf::num(10)}}));
    auto stored = info->prepareDictionaryParams();
    // Fields that were not set are left out rather than stored empty. The number 42 is kept as
    // text, and the expiry as a date instead of the 10 seconds received.
    EXPECT_EQ(stored->count(), 3u);
    EXPECT_EQ(stored->textForKey("social_uid"), "42");
    EXPECT_TRUE(pf::is<pf::Date>(stored->objectForKey("expires_in")));
    // A later reply without "expires_in" keeps the expiry.
    info->storeTokenInfo(*pf::dict({{"access_token", pf::str("t2")}}));
    EXPECT_TRUE(info->expires_in);
    // Unlike the expiry, the user id is not carried over: a reply without "social_uid" clears it.
    EXPECT_FALSE(info->userId);
}

TEST_F(SocialTokenStoreTest, ClearingEmptiesTheSessionAndRemovesTheDefaultsEntry) {
    storeSession("qqdenglu", "k", "s");
    // Shows that the entry exists first; otherwise finding it gone below would prove nothing.
    ASSERT_TRUE(pf::UserDefaults::standard()->dictionaryForKey("share_sdk_qqdenglu"));
    VDSocialUserVector::defaultUserVector()->clearUserInfoWithPlatformType("qqdenglu");
    auto cleared = session("qqdenglu");
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->isTokenInfoValid());
    EXPECT_FALSE(cleared->access_token);
    EXPECT_FALSE(pf::UserDefaults::standard()->objectForKey("share_sdk_qqdenglu"));
    // Reading the defaults again shows that the removal was stored and not just made in memory.
    restart();
    EXPECT_FALSE(pf::UserDefaults::standard()->objectForKey("share_sdk_qqdenglu"));
    EXPECT_FALSE(session("qqdenglu")->access_token);
}

TEST_F(SocialTokenStoreTest, CorruptDefaultsReadAsNoSessions) {
    storeSession("sinaweibo", "k", "s");
    resetKit();
    pf::UserDefaults::resetStandard();
    {
        // The inner scope closes the stream, so the text is on disk before the defaults are read
        // again. It breaks off inside a key and is no complete property list.
        std::ofstream file(pf::UserDefaults::standardPath(), std::ios::binary | std::ios::trunc);
        file << "<?xml version=\"1.0\"?><plist><dict><key>share_sdk_sinaweibo</key><dict><key>acc";
    }
    pf::UserDefaults::resetStandard();
    listLoginPlatforms();
    auto loaded = session("sinaweibo");
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->isTokenInfoValid());
    // A stored entry of the wrong kind is no session either.
    resetKit();
    // A string stands where a dictionary is expected. It is set before session() makes the kit
    // load its sessions.
    pf::UserDefaults::standard()->setString("garbage", "share_sdk_renren");
    listLoginPlatforms();
    EXPECT_FALSE(session("renren")->access_token);
}

TEST_F(SocialTokenStoreTest, OnlyTheListedPlatformsAreLoaded) {
    storeSession("renren", "k", "s");
    restart();
    EXPECT_FALSE(session("weixin_session"));
    VDSocialConfig::currentConfig()->supportPlatforms[kVDSAuthPlatform] = {"sinaweibo"};
    resetKit();
    // The reset destroyed the config, so the narrowed list has to be set before the next session()
    // call.
    VDSocialConfig::currentConfig()->supportPlatforms[kVDSAuthPlatform] = {"sinaweibo"};
    // The entry for "renren" was stored above, but the platform is no longer listed. "sinaweibo"
    // is listed without a stored session and gives an empty info object.
    EXPECT_FALSE(session("renren"));
    EXPECT_TRUE(session("sinaweibo"));
    // A new login for an unlisted platform is kept all the same.
    storeSession("renren", "k2", "s2");
    EXPECT_TRUE(session("renren")->isTokenInfoValid());
    // A null info does not remove the session that is already held.
    VDSocialUserVector::defaultUserVector()->updateUserInfo(nullptr, "renren");
    EXPECT_TRUE(session("renren"));
}

TEST_F(SocialTokenStoreTest, AuthorizeParameterAddsKeyAndSig) {
    auto info = VDSocialUserInfo::create();
    auto params = pf::dict({{"a", pf::str("1")}});
    // Without a session key and secret the parameters get no additions.
    EXPECT_EQ(info->addAuthorizeApiParam(*params)->count(), 1u);
    info->session_key = "k";
    info->session_secret = "s";
    auto signedParams = info->addAuthorizeApiParam(*params);
    EXPECT_EQ(signedParams->textForKey("session_key"), "k");
    // The pairs are sorted and joined without separators, then the secret follows: "a=1",
    // "session_key=k" and "s" make up the digested text. The secret itself is not added as a
    // parameter here.
    EXPECT_EQ(signedParams->textForKey("sig"), pf::md5Hex("a=1session_key=ks"));
}

} // namespace
