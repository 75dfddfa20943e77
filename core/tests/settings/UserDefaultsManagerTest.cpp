/*
 * Checks the settings kept by the shared ZRUserDefaultsManager, both in memory and in the defaults
 * file. Setters change memory, commit() writes the file, and dropping the in-memory defaults makes
 * the next read come from disk; most tests here are built from these steps. The manager is one
 * object for the whole process, so separation between tests comes from the temporary home and not
 * from a new manager. Other tests cover the cleanup of account data, the removal of nulls, the
 * merging of login data and the push registration.
 */
#include "core/settings/ZRRemoteNotificationRegistrarInterface.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <thread>

using pf::dict;
using pf::num;
using pf::str;

namespace {

// The manager outlives each fixture, so a test must not count on a new instance. Clean settings
// come from `home`, which is declared first and therefore set up before the manager is fetched.
class UserDefaultsManagerTest : public ::testing::Test {
protected:
    // What the defaults file holds, as written by commit().
    std::shared_ptr<pf::Dictionary> onDisk() {
        return pf::as<pf::Dictionary>(
            pf::PropertyList::propertyListWithContentsOfFile(pf::UserDefaults::standardPath()));
    }
    // Forgets the settings in memory: the next read comes from the file.
    void relaunch() { pf::UserDefaults::resetStandard(); }

    pf::TempHome home;
    std::shared_ptr<ZRUserDefaultsManager> manager = ZRUserDefaultsManager::sharedInstance();
};

// Records the types it is given and, at that same moment, what the push switch reads. The second
// list is what reveals whether the manager registers before or after it stores the new value.
struct RecordingRegistrar : ZRRemoteNotificationRegistrarInterface {
    std::vector<unsigned> types;
    std::vector<bool> enabledWhenCalled;
    void registerForRemoteNotificationTypes(unsigned t) override {
        types.push_back(t);
        enabledWhenCalled.push_back(ZRUserDefaultsManager::sharedInstance()->isAPNSEnabled());
    }
};

} // namespace

// alloc() must give null, leaving sharedInstance() as the way to the object.
TEST_F(UserDefaultsManagerTest, OneManager) {
    EXPECT_EQ(ZRUserDefaultsManager::sharedInstance(), manager);
    EXPECT_FALSE(ZRUserDefaultsManager::alloc());
    // Sized up front so that the vector does not move its elements while threads hold references
    // to them. Each thread writes its own slot, and the slots are read after all threads are
    // joined, so no lock is needed.
    std::vector<std::shared_ptr<ZRUserDefaultsManager>> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = ZRUserDefaultsManager::sharedInstance(); });
    for (auto& t : threads)
        t.join();
    for (const auto& m : seen)
        EXPECT_EQ(m, manager);
}

// Unset values read as absent, numbers as 0, and the three notification switches as on.
// authorizationUserInfo() differs: it returns an empty dictionary, not null, so its count can be
// read directly.
TEST_F(UserDefaultsManagerTest, DefaultsOfAFreshInstall) {
    EXPECT_FALSE(manager->getMyUserInfo());
    EXPECT_FALSE(manager->myAccount());
    EXPECT_FALSE(manager->myPassword());
    EXPECT_FALSE(manager->thirdPartyUserType());
    EXPECT_FALSE(manager->thirdPartyAccountInfo());
    EXPECT_FALSE(manager->VUzudBindData());
    EXPECT_TRUE(manager->isAPNSEnabled());
    EXPECT_TRUE(manager->isVoiceEnabled());
    EXPECT_TRUE(manager->isVibrateEnabled());
    EXPECT_FALSE(manager->latitude());
    EXPECT_FALSE(manager->longitude());
    EXPECT_FALSE(manager->getMsgLastTime());
    EXPECT_EQ(manager->genderType(), 0u);
    EXPECT_EQ(manager->nearbyActivitiesSortType(), 0);
    EXPECT_FALSE(manager->chatDlgSimpleType());
    EXPECT_EQ(manager->authorizationUserInfo()->count(), 0u);
}

// `stored` is the object expected in the file under `key`, and `readBack` asks the getter after a
// reload. The key spellings are part of the stored format, odd ones included: changing one would
// orphan the values already saved under it.
TEST_F(UserDefaultsManagerTest, EachSettingUnderItsKey) {
    struct Case {
        const char* key;
        std::function<void(ZRUserDefaultsManager&)> set;
        pf::Id stored;
        std::function<bool(ZRUserDefaultsManager&)> readBack;
    };
    const auto info = dict({{"userId", num(7)}});
    // The three notification switches are stored inverted: setVoiceEnabled(false) writes true
    // under kVoiceDisabled. A missing key therefore means "on", which matches the fresh-install
    // defaults. Coordinates keep the type they were given, a string in one row and a number in the
    // other.
    const Case cases[] = {
        {"kMyUserInfo", [&](auto& m) { m.setMyUserInfo(info); }, info,
         [&](auto& m) { return m.getMyUserInfo()->isEqual(*info); }},
        {"kMyAccont", [](auto& m) { m.setMyAccount(std::string("13800000000")); }, str("13800000000"),
         [](auto& m) { return m.myAccount() == "13800000000"; }},
        {"kMyPassword", [](auto& m) { m.setMyPassword(std::string("ABC")); }, str("ABC"),
         [](auto& m) { return m.myPassword() == "ABC"; }},
        {"kThirdPartyUserType", [](auto& m) { m.setThirdPartyUserType(std::string("sinaweibo")); }, str("sinaweibo"),
         [](auto& m) { return m.thirdPartyUserType() == "sinaweibo"; }},
        {"kThirdPartyAccountInfo", [&](auto& m) { m.setThirdPartyAccountInfo(info); }, info,
         [&](auto& m) { return m.thirdPartyAccountInfo()->isEqual(*info); }},
        {"kVUzudBindData", [](auto& m) { m.setVUzudBindData(pf::arr({str("channel")})); }, pf::arr({str("channel")}),
         [](auto& m) { return pf::isEqual(m.VUzudBindData(), pf::arr({str("channel")})); }},
        {"kAPNSDisabled", [](auto& m) { m.setAPNSEnabled(false); }, pf::boolean(true),
         [](auto& m) { return !m.isAPNSEnabled(); }},
        {"kVoiceDisabled", [](auto& m) { m.setVoiceEnabled(false); }, pf::boolean(true),
         [](auto& m) { return !m.isVoiceEnabled(); }},
        {"kVibrateDisabled", [](auto& m) { m.setVibrateEnabled(false); }, pf::boolean(true),
         [](auto& m) { return !m.isVibrateEnabled(); }},
        {"kLatitudeaa", [](auto& m) { m.setLatitude(str("31.2")); }, str("31.2"),
         [](auto& m) { return pf::stringValue(m.latitude()) == "31.2"; }},
        {"kLongitudeaa", [](auto& m) { m.setLongitude(num(121.5)); }, num(121.5),
         [](auto& m) { return pf::doubleValue(m.longitude()) == 121.5; }},
        {"kGetMsgLastTime", [](auto& m) { m.setGetMsgLastTime(str("2014-01-01 10:00:00")); },
         str("2014-01-01 10:00:00"),
         [](auto& m) { return pf::stringValue(m.getMsgLastTime()) == "2014-01-01 10:00:00"; }},
        {"kGenderType", [](auto& m) { m.setGenderType(2); }, num(2), [](auto& m) { return m.genderType() == 2u; }},
        {"kNearbyActivitiesSortType", [](auto& m) { m.setNearbyActivitiesSortType(3); }, num(3),
         [](auto& m) { return m.nearbyActivitiesSortType() == 3; }},
        {"kChatDlgSimpleType", [](auto& m) { m.setChatDlgSimpleType(true); }, pf::boolean(true),
         [](auto& m) { return m.chatDlgSimpleType(); }},
    };
    // Every setting is made before the single commit, so two rows sharing a key would show up as a
    // wrong count or a wrong value below.
    for (const auto& c : cases)
        c.set(*manager);
    EXPECT_FALSE(onDisk()); // setters change the memory only
    ASSERT_TRUE(manager->commit());
    const auto disk = onDisk();
    ASSERT_TRUE(disk);
    // An equal count means that no setting wrote an additional key.
    EXPECT_EQ(disk->count(), std::size(cases));
    // Without this the getters could answer from memory and prove nothing about the file.
    relaunch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(pf::isEqual(disk->objectForKey(c.key), c.stored)) << pf::description(disk->objectForKey(c.key));
        EXPECT_TRUE(c.readBack(*manager));
    }
    // The file holds the password hash: readable by the user alone.
    EXPECT_EQ(pf::FileUtil::permissions(pf::UserDefaults::standardPath()), 0600u);
}

// Cleanup leaves three different results: the account, password and user type become empty
// strings, the third-party info becomes an empty dictionary, and the bind data is removed. Code
// that tests for a signed-out user must allow for "" as well as for an absent value.
TEST_F(UserDefaultsManagerTest, CleanupEmptiesTheAccountData) {
    manager->setMyAccount(std::string("13800000000"));
    manager->setMyPassword(std::string("ABC"));
    manager->setThirdPartyUserType(std::string("sinaweibo"));
    manager->setThirdPartyAccountInfo(dict({{"media_uid", str("u1")}}));
    manager->setVUzudBindData(dict({{"channel_id", str("c")}}));
    // Set to the opposite of its default; otherwise the survival check at the end would pass even
    // if cleanup had erased it.
    manager->setVoiceEnabled(false);
    manager->cleanup();
    relaunch(); // cleanup wrote the file
    EXPECT_EQ(manager->myAccount(), "");
    EXPECT_EQ(manager->myPassword(), "");
    EXPECT_EQ(manager->thirdPartyUserType(), "");
    ASSERT_TRUE(manager->thirdPartyAccountInfo());
    EXPECT_EQ(manager->thirdPartyAccountInfo()->count(), 0u);
    EXPECT_FALSE(manager->VUzudBindData());
    EXPECT_FALSE(manager->isVoiceEnabled()); // the switches survive
}

// Nulls are dropped at each level tried here: a top-level key, a key in a nested dictionary and an
// element of an array. The array shrinks from two elements to one, so positions may shift.
TEST_F(UserDefaultsManagerTest, ThirdPartyAccountInfoWithoutNulls) {
    manager->setThirdPartyAccountInfo(dict({{"media_uid", str("u1")},
                                            {"birthday", pf::null()},
                                            {"userInfo", dict({{"sex", pf::null()}, {"username", str("N")}})},
                                            {"tags", pf::arr({pf::null(), str("t")})}}));
    const auto expected =
        dict({{"media_uid", str("u1")}, {"userInfo", dict({{"username", str("N")}})}, {"tags", pf::arr({str("t")})}});
    ASSERT_TRUE(manager->thirdPartyAccountInfo());
    EXPECT_TRUE(manager->thirdPartyAccountInfo()->isEqual(*expected))
        << manager->thirdPartyAccountInfo()->description();
    // Passing null stores an empty dictionary. After that the getter is non-null, unlike on a
    // fresh install.
    manager->setThirdPartyAccountInfo(nullptr);
    ASSERT_TRUE(manager->thirdPartyAccountInfo());
    EXPECT_EQ(manager->thirdPartyAccountInfo()->count(), 0u);
}

// Each row prepares some settings and gives the exact merged dictionary, so an extra key fails as
// well as a missing one.
TEST_F(UserDefaultsManagerTest, AuthorizationUserInfoInItsOrder) {
    struct Case {
        const char* name;
        std::function<void(ZRUserDefaultsManager&)> prepare;
        std::shared_ptr<pf::Dictionary> expected;
    };
    // The sources are laid over each other: account and password, then the third-party data, then
    // the user info, with later ones replacing equal keys. In the last row KMAccount goes from "a"
    // to "b" and userId from 1 to 7. When the third-party data has an inner userInfo, that alone
    // is used, so "top" disappears in the second row and stays in the third.
    const Case cases[] = {
        {"account",
         [](auto& m) {
             m.setMyAccount(std::string("a"));
             m.setMyPassword(std::string("P"));
         },
         dict({{"KMAccount", str("a")}, {"KMPassword", str("P")}})},
        {"inner userInfo wins over the top level",
         [](auto& m) {
             m.setThirdPartyUserType(std::string("sinaweibo"));
             m.setThirdPartyAccountInfo(dict({{"userInfo", dict({{"media_uid", str("u1")}})}, {"top", str("x")}}));
         },
         dict({{"userType", str("sinaweibo")}, {"media_uid", str("u1")}})},
        {"top level without userInfo",
         [](auto& m) {
             m.setThirdPartyUserType(std::string("sinaweibo"));
             m.setThirdPartyAccountInfo(dict({{"media_uid", str("u1")}, {"top", str("x")}}));
         },
         dict({{"userType", str("sinaweibo")}, {"media_uid", str("u1")}, {"top", str("x")}})},
        {"user info last",
         [](auto& m) {
             m.setMyAccount(std::string("a"));
             m.setThirdPartyAccountInfo(dict({{"userId", num(1)}}));
             m.setMyUserInfo(dict({{"userId", num(7)}, {"KMAccount", str("b")}}));
         },
         dict({{"KMAccount", str("b")}, {"userId", num(7)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each row, so that settings from the row before do not leak into the
        // merge. The account of the first row would otherwise appear in the second.
        pf::TempHome caseHome;
        c.prepare(*manager);
        const auto info = manager->authorizationUserInfo();
        EXPECT_TRUE(info->isEqual(*c.expected)) << info->description();
    }
}

// Turning the switch off passes 0 and turning it on passes 7. The registrar reads the old state
// both times, true and then false, so the call comes before the new value is stored. A registrar
// must not rely on isAPNSEnabled() to learn the new state.
TEST_F(UserDefaultsManagerTest, PushSwitchRegistersFirst) {
    auto registrar = std::make_shared<RecordingRegistrar>();
    ZRUserDefaultsManager::setRemoteNotificationRegistrar(registrar);
    manager->setAPNSEnabled(false);
    manager->setAPNSEnabled(true);
    // The registrar is held statically, so it is removed before the checks; otherwise later tests
    // that change the switch would still call this one.
    ZRUserDefaultsManager::setRemoteNotificationRegistrar(nullptr);
    EXPECT_EQ(registrar->types, (std::vector<unsigned>{0u, 7u}));
    EXPECT_EQ(registrar->enabledWhenCalled, (std::vector<bool>{true, false}));
    EXPECT_TRUE(manager->isAPNSEnabled());
}

// An unreadable file must act like a missing one: absent account, default switches, empty login
// data. The second half shows that the state is recoverable, since a commit replaces the damaged
// file and the new account survives a reload.
TEST_F(UserDefaultsManagerTest, CorruptDefaultsFileReadsAsAbsent) {
    // Starts with the signature of a binary property list, so a reader that looks at the first
    // bytes alone would take it for a valid file.
    const std::string garbage = "bplist00\xff\x01 not a property list";
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(pf::UserDefaults::standardPath(), garbage));
    relaunch();
    EXPECT_FALSE(manager->myAccount());
    EXPECT_TRUE(manager->isVoiceEnabled());
    EXPECT_EQ(manager->authorizationUserInfo()->count(), 0u);
    manager->setMyAccount(std::string("a"));
    ASSERT_TRUE(manager->commit());
    relaunch();
    EXPECT_EQ(manager->myAccount(), "a");
}
