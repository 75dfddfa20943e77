/*
 * Exercises the sign-in hub against fakes: what counts as a valid authorization, how a stored
 * sign-in is restored, and what sign-in, sign-up, acceptance and sign-out do. Tests drive the hub,
 * then compare the requests recorded by the fake network, the stored property list and a log
 * shared by the fakes. Order matters: an acceptance counts only while the hub holds an
 * authorization, and a pending attempt has to end with signOut before another is taken. The worker
 * threads and the process-wide shared hub are covered at the end, the shared hub in a process of
 * its own.
 */
#include "core/client/ZRAuthorizationInfo.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRClientHubAdapter.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/services/ZRCoreServices.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "core/tests/client/ClientFakes.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/testing/TempHome.h"
#include "widgets/util/ZRSignedInUserIdInterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using pf::dict;
using pf::num;
using pf::str;

namespace {

// Passed as the password; the tests expect it back character for character in the request and in
// the stored file, so the hub must not transform it.
const std::string kHash = "E10ADC3949BA59ABBE56E057F20F883E";

// The smallest dictionary that is valid for an account sign-in. It has no userId, so it is enough
// to sign in with but not to be restored from disk.
std::shared_ptr<pf::Dictionary> account(const std::string& name = "13800000000") {
    return dict({{"KMAccount", str(name)}, {"KMPassword", str(kHash)}});
}

// Keeps the order in which allKeys gives the keys, so comparing with a vector checks order as well
// as content. A null dictionary gives an empty list.
std::vector<std::string> keysOf(const std::shared_ptr<pf::Dictionary>& d) {
    std::vector<std::string> keys;
    if (d)
        for (const auto& key : d->allKeys())
            keys.push_back(pf::stringValue(key));
    return keys;
}

// Parses the file anew on each call, so a test sees what is on disk and not what the hub holds in
// memory.
std::shared_ptr<pf::Dictionary> storedAuthorization() {
    return pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(ZRClient::authorizationFilePath()));
}

// Returns void because ASSERT_TRUE needs that. A failed write leaves this helper only: the failure
// is recorded, but the calling test goes on.
void writeStoredAuthorization(const std::shared_ptr<pf::Dictionary>& d) {
    ASSERT_TRUE(pf::PropertyList::writeToFile(d, ZRClient::authorizationFilePath()));
}

// gtest builds a new fixture for each test, so the hub, the fakes and the home directory start
// afresh and no pending attempt carries over.
class ClientHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The platforms that have a login at the start. A name outside the list, such as renren,
        // is refused even when it comes with a media_uid.
        fakes.social->validPlatforms = {"sinaweibo", "qqdenglu"};
        client = ZRClient::create();
        // Lets the log note the hub's state beside each entry: whether it has a user and whether
        // the stored file exists, as in "token bind [user file]" or "social clearAll [- -]".
        fakes.log.watch(client);
    }

    // Puts the hub in the state of a sign-in waiting for the server.
    void pendingAccountSignIn() {
        ASSERT_TRUE(client->signInWithAccount(std::string("13800000000"), kHash));
        // Drops whatever the attempt itself logged, so a test's expected list begins with the step
        // that follows.
        fakes.log.entries.clear();
    }

    // Declared first, so the temporary home exists before the fakes and the hub and is removed
    // after them.
    pf::TempHome home;
    ClientFakes fakes;
    std::shared_ptr<ZRClient> client;
};

} // namespace

// An account needs a non-empty string as password. A platform login needs a non-empty userType and
// media_uid, and the cloud SDK must know a login for that platform. The rows break one of these
// conditions at a time.
TEST_F(ClientHubTest, ValidAuthorizationInfo) {
    struct Case {
        const char* name;
        // Untyped, so that a row can pass something that is no dictionary at all.
        pf::Id info;
        bool sdkStarted;
        bool valid;
    };
    const Case cases[] = {
        {"nothing", nullptr, true, false},
        {"not a dictionary", str("KMAccount"), true, false},
        {"empty", dict(), true, false},
        {"account and password", account(), true, true},
        {"empty password", dict({{"KMAccount", str("a")}, {"KMPassword", str("")}}), true, false},
        {"password not a string", dict({{"KMAccount", str("a")}, {"KMPassword", num(123)}}), true, false},
        {"platform login", dict({{"userType", str("sinaweibo")}, {"media_uid", str("u1")}}), true, true},
        {"platform login, SDK not started", dict({{"userType", str("sinaweibo")}, {"media_uid", str("u1")}}), false,
         false},
        {"platform without a login", dict({{"userType", str("renren")}, {"media_uid", str("u1")}}), true, false},
        {"no media uid", dict({{"userType", str("sinaweibo")}}), true, false},
        {"empty media uid", dict({{"userType", str("sinaweibo")}, {"media_uid", str("")}}), true, false},
        {"empty user type", dict({{"userType", str("")}, {"media_uid", str("u1")}}), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null authorization plays the SDK that was not started. It is the only difference
        // between the two sinaweibo rows with media_uid u1, one valid and one not. Assigned in
        // each row, as the value would otherwise last into the next.
        fakes.cloud->authorization = c.sdkStarted ? fakes.social : nullptr;
        EXPECT_EQ(isValidAuthorizationInfo(c.info), c.valid);
    }
}

// A sign-in is restored only when its authorization is valid and its userId is a number other than
// 0. When the file gives no valid authorization, the account, password and user info in the
// settings are tried instead.
TEST_F(ClientHubTest, RestoringTheStoredSignIn) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool restored;
    };
    // Fetches the store at the moment of use, which is inside prepare and so after the row's own
    // home is in place.
    auto settings = [] { return ZRUserDefaultsManager::sharedInstance(); };
    // Works on a mutable copy, so the dictionary passed in stays as it was. The id is untyped to
    // let a row store text where a number belongs.
    auto withId = [](std::shared_ptr<pf::Dictionary> d, pf::Id userId) {
        auto m = pf::as<pf::MutableDictionary>(d->mutableCopy());
        m->setObject(userId, "userId");
        return m;
    };
    const Case cases[] = {
        {"nothing stored", [] {}, false},
        {"stored sign-in", [&] { writeStoredAuthorization(withId(account(), num(7))); }, true},
        {"user id 0", [&] { writeStoredAuthorization(withId(account(), num(0))); }, false},
        {"no user id", [&] { writeStoredAuthorization(account()); }, false},
        {"user id not a number", [&] { writeStoredAuthorization(withId(account(), str("abc"))); }, false},
        {"stored platform login no longer valid",
         [&] {
             // The id 7 is fine here; the row fails because renren has no login, so a stored
             // platform sign-in is checked again when it is loaded.
             writeStoredAuthorization(
                 dict({{"userType", str("renren")}, {"media_uid", str("u1")}, {"userId", num(7)}}));
         },
         false},
        {"corrupt file, valid settings",
         [&] {
             // The property list breaks off in the middle and cannot be parsed. The settings then
             // supply everything: the account and password make a valid authorization, and the 7
             // in the user info makes it restorable.
             ASSERT_TRUE(pf::FileUtil::writeFileAtomically(ZRClient::authorizationFilePath(), "<plist><dict><key>"));
             settings()->setMyAccount(std::string("13800000000"));
             settings()->setMyPassword(kHash);
             settings()->setMyUserInfo(dict({{"userId", num(7)}}));
         },
         true},
        {"invalid file, valid settings without a user id",
         [&] {
             // Without a password the file is rejected as a whole. Its userId 7 is not joined to
             // the valid account from the settings, and as those hold no user info, nothing is
             // restored.
             writeStoredAuthorization(withId(dict({{"KMAccount", str("a")}}), num(7)));
             settings()->setMyAccount(std::string("13800000000"));
             settings()->setMyPassword(kHash);
         },
         false},
        {"corrupt settings file",
         [&] {
             // The length 9 is given because the text starts with a zero byte; built from the bare
             // literal, the string would end there and be empty.
             ASSERT_TRUE(pf::FileUtil::writeFileAtomically(pf::UserDefaults::standardPath(),
                                                           std::string("\x00\x01garbage", 9)));
             // Comes after the write, so that the next user of the defaults starts from the
             // garbage file and not from an instance made earlier.
             pf::UserDefaults::resetStandard();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has a home of its own, so a file or setting left by one row cannot restore the
        // sign-in of the next.
        pf::TempHome caseHome;
        c.prepare();
        // Made after prepare and anew for each row: the fixture's hub would carry a restored
        // sign-in from one row into the next.
        auto hub = ZRClient::create();
        hub->loadAuthorizationInfo();
        EXPECT_EQ(hub->canSignInAutomatically(), c.restored);
        // The rows share the fake network, so its record is emptied just before the call whose
        // requests are counted.
        fakes.network->signIns.clear();
        // signIn has to agree with canSignInAutomatically, and when both are false no request may
        // go out.
        EXPECT_EQ(hub->signIn(), c.restored);
        ASSERT_EQ(fakes.network->signIns.size(), c.restored ? 1u : 0u);
        if (!c.restored) continue;
        // The stored id gives the hub a user before the server has answered, but that user stays
        // unauthorized until an acceptance.
        EXPECT_EQ(hub->currentUser()->userId(), 7u);
        EXPECT_FALSE(hub->currentUser()->isAuthorized());
        // The held dictionary signs in; the user's record stays with the user.
        EXPECT_EQ(keysOf(fakes.network->signIns[0]), (std::vector<std::string>{"KMAccount", "KMPassword"}));
        EXPECT_EQ(fakes.network->signIns[0]->textForKey("KMAccount"), "13800000000");
    }
}

TEST_F(ClientHubTest, AccountSignInHoldsOneAttemptAtATime) {
    // An earlier sign-in on disk, to show that a new attempt deletes it at once, before the server
    // has answered. If the new attempt fails, the old one cannot come back at the next launch.
    writeStoredAuthorization(account());
    EXPECT_TRUE(client->signInWithAccount(std::string("13800000000"), kHash));
    EXPECT_FALSE(pf::FileUtil::exists(ZRClient::authorizationFilePath()));
    ASSERT_EQ(fakes.network->signIns.size(), 1u);
    EXPECT_TRUE(fakes.network->signIns[0]->isEqual(*account()));

    // A second attempt while the first is pending answers NO and changes nothing.
    EXPECT_FALSE(client->signInWithAccount(std::string("other"), kHash));
    EXPECT_FALSE(client->signUpWithAccount(std::string("other"), kHash, 1, std::string("n"), std::nullopt));
    // Valid in itself, as sinaweibo has a login here; it is refused only because the account
    // attempt is pending.
    EXPECT_FALSE(client->signInWithThirdPartyInfo(dict({{"media_uid", str("u1")}}), "sinaweibo"));
    EXPECT_EQ(fakes.network->signIns.size(), 1u);
    EXPECT_TRUE(fakes.network->signUps.empty());
    // The hub still holds the first attempt's dictionary and has taken nothing from the refused
    // ones.
    EXPECT_TRUE(client->authorizationInfo()->isEqual(*account()));

    // A failed attempt ends with signOut; then the next one goes.
    client->signOut();
    EXPECT_TRUE(client->signInWithAccount(std::string("other"), kHash));
    EXPECT_EQ(fakes.network->signIns.size(), 2u);
}

// Absent and empty values are refused alike. A refusal leaves no authorization held, so it does
// not count as a pending attempt.
TEST_F(ClientHubTest, InvalidAccountSignInContactsNobody) {
    struct Case {
        std::optional<std::string> account, password;
    };
    const Case cases[] = {{std::string(""), kHash},
                          {std::string("a"), std::string("")},
                          {std::nullopt, kHash},
                          {std::string("a"), std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_FALSE(client->signInWithAccount(c.account, c.password));
        EXPECT_FALSE(client->authorizationInfo());
    }
    EXPECT_TRUE(fakes.network->signIns.empty());
}

// The values go in by a fixed order and the first absent one ends the list. With an avatar URL but
// no nickname, the dictionary stops after sex and the URL is not sent either.
TEST_F(ClientHubTest, RegistrationDictionaryEndsAtTheFirstAbsentValue) {
    struct Case {
        std::optional<std::string> nickName, avatarURL;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {std::string("Nick"), std::string("http://a/p.png"), {"KMAccount", "KMPassword", "sex", "username", "headurl"}},
        {std::string("Nick"), std::nullopt, {"KMAccount", "KMPassword", "sex", "username"}},
        {std::nullopt, std::string("http://a/p.png"), {"KMAccount", "KMPassword", "sex"}},
    };
    for (const auto& c : cases) {
        // Ends the previous row's attempt, which would make this signUp answer false. In the first
        // row nothing is held, and signOut has to cope with that too.
        client->signOut();
        ASSERT_TRUE(client->signUpWithAccount(std::string("13800000000"), kHash, 2, c.nickName, c.avatarURL));
        const auto info = fakes.network->signUps.back();
        EXPECT_EQ(keysOf(info), c.keys);
        EXPECT_EQ(info->intForKey("sex"), 2);
    }
    // A registration goes out as a sign-up alone, with no sign-in request beside it.
    EXPECT_TRUE(fakes.network->signIns.empty());
}

// Small avatars are asked for in a larger size: in the Sina Weibo rows each /50/ in the path
// becomes /180/, so /1234/50/5678/1 is sent as /1234/180/5678/1. The address in the "other host"
// row goes out unchanged although it contains /50/ as well.
TEST_F(ClientHubTest, SignInWithTheSocialLogin) {
    struct Case {
        const char* name;
        std::optional<std::string> head, uid;
        std::string userType;
        bool accepted;
        // Absent when the request should have no headurl key. Refused rows leave the loop before
        // it is read.
        std::optional<std::string> sentHead;
    };
    const Case cases[] = {
        {"Sina Weibo avatar", std::string("http://tp1.sinaimg.cn/1234/50/5678/1"), std::string("u1"), "sinaweibo", true,
         std::string("http://tp1.sinaimg.cn/1234/180/5678/1")},
        {"every /50/ of it", std::string("http://tp2.sinaimg.cn/50/x/50/y"), std::string("u1"), "sinaweibo", true,
         std::string("http://tp2.sinaimg.cn/180/x/180/y")},
        {"other host", std::string("http://avatars.example.test/qqapp/1/50/"), std::string("u1"), "qqdenglu", true,
         std::string("http://avatars.example.test/qqapp/1/50/")},
        {"no avatar", std::nullopt, std::string("u1"), "qqdenglu", true, std::nullopt},
        {"no media uid", std::string("http://a/50/"), std::nullopt, "sinaweibo", false, std::nullopt},
        {"platform login gone", std::string("http://a/50/"), std::string("u1"), "renren", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client->signOut(); // which forgets the platform logins
        // Has to follow signOut: filled before it, the list would be emptied again and the rows
        // meant to pass would be refused.
        fakes.social->validPlatforms = {"sinaweibo", "qqdenglu"};
        writeStoredAuthorization(account());
        auto user = std::make_shared<FakeUserDetail>();
        user->head = c.head;
        user->uid = c.uid;
        user->name = "Nick";
        user->sexValue = num(1);
        // The record grows from row to row, so a row looks at the difference and not at the total.
        const std::size_t before = fakes.network->signIns.size();
        EXPECT_EQ(client->signInWithNimbraUserDetail(user, c.userType), c.accepted);
        // Checked before the accepted and refused rows part: the stored sign-in goes even when the
        // new attempt is turned down.
        EXPECT_FALSE(pf::FileUtil::exists(ZRClient::authorizationFilePath()));
        if (!c.accepted) {
            EXPECT_FALSE(client->authorizationInfo());
            EXPECT_EQ(fakes.network->signIns.size(), before);
            continue;
        }
        ASSERT_EQ(fakes.network->signIns.size(), before + 1);
        const auto info = fakes.network->signIns.back();
        std::vector<std::string> keys = {"userType", "media_uid", "sex", "username"};
        if (c.sentHead) keys.push_back("headurl");
        EXPECT_EQ(keysOf(info), keys); // no birthday given: no key
        EXPECT_EQ(info->textForKey("userType"), c.userType);
        // textForKey answers an empty string for an absent key, which is what the row without an
        // avatar compares with.
        EXPECT_EQ(info->textForKey("headurl"), c.sentHead.value_or(""));
        // What was sent is also what the hub holds, so a later save writes the converted avatar
        // address.
        EXPECT_TRUE(client->authorizationInfo()->isEqual(*info));
    }
}

// A nested userInfo dictionary is read in place of the outer one, not merged with it: media_uid is
// "u9" and not "outer", and the outer username is not sent. The userType comes from the second
// argument.
TEST_F(ClientHubTest, SignInWithAPlainPlatformDictionary) {
    const auto inner = dict({{"media_uid", str("u9")}, {"headurl", str("http://tp1.sinaimg.cn/1/50/2")}});
    const auto outer = dict({{"userInfo", inner}, {"username", str("Top")}, {"media_uid", str("outer")}});
    ASSERT_TRUE(client->signInWithThirdPartyInfo(outer, "sinaweibo"));
    auto info = fakes.network->signIns.back();
    EXPECT_EQ(keysOf(info), (std::vector<std::string>{"userType", "media_uid", "headurl"}));
    EXPECT_EQ(info->textForKey("media_uid"), "u9");
    EXPECT_EQ(info->textForKey("headurl"), "http://tp1.sinaimg.cn/1/50/2"); // no size change here

    client->signOut();
    fakes.social->validPlatforms = {"qqdenglu"};
    // With no userInfo inside, the dictionary itself is read. Only the keys it has are sent, so
    // there is no username or headurl.
    ASSERT_TRUE(client->signInWithThirdPartyInfo(dict({{"media_uid", str("u2")}, {"sex", num(2)}}), "qqdenglu"));
    info = fakes.network->signIns.back();
    EXPECT_EQ(keysOf(info), (std::vector<std::string>{"userType", "media_uid", "sex"}));
}

// Pins the order of an acceptance. The record is on disk before the user object is made, and the
// user is authorized and has its user-centre model before the token is bound and the feeds load.
// The notification comes last, so its observers find all of this in place.
TEST_F(ClientHubTest, AcceptanceStepsInOrder) {
    pendingAccountSignIn();
    pf::NotificationRecorder recorder({ZRClient::kHostUserAuthorizedNotification});
    // Writes into the same log as the fakes, which fixes the notification's place among the other
    // steps; the recorder can tell only how often it was posted and with what.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName(
        ZRClient::kHostUserAuthorizedNotification, nullptr, nullptr,
        [&](const pf::Notification&) { fakes.log.add("kHostUserAuthorized"); });

    // Holds two awkward values: a KMAccount that differs from the one signed in with, and a null,
    // which a property list cannot store.
    const auto record = dict(
        {{"userId", num(7)}, {"petName", str("Nick")}, {"KMAccount", str("from server")}, {"signature", pf::null()}});
    client->setAuthorizedWithUserInfo(record);
    // The block refers to this fixture, so it must not stay behind in the process-wide centre.
    pf::NotificationCenter::defaultCenter().removeObserver(token);

    // Posted at once, synchronously, without an object.
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_FALSE(recorder.records()[0].object);
    EXPECT_EQ(fakes.log.entries, (std::vector<std::string>{
                                     "user made [- file]", // the record was stored first
                                     "user setAuthorized [user file]",
                                     "userCenter made [user file]",
                                     "user infoDictionary [user file]", // saved from the user's own record
                                     "token bind [user file]",
                                     "following loadFirstPage [user file]",
                                     "campaign loadFirstPage [user file]",
                                     "kHostUserAuthorized [user file]",
                                 }));
    // Compares pointers: the user-centre model works on the very object the hub holds, so later
    // updates to the user reach it.
    EXPECT_EQ(fakes.listModels->userCenterUser, client->currentUser());
    EXPECT_TRUE(client->currentUser()->isAuthorized());
    EXPECT_TRUE(client->canSignInAutomatically());

    // The stored sign-in: the record beside the account keys, which win; the reply's null left out; readable by the
    // user alone.
    const auto stored = storedAuthorization();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->textForKey("KMAccount"), "13800000000");
    EXPECT_EQ(stored->textForKey("KMPassword"), kHash);
    EXPECT_EQ(stored->intForKey("userId"), 7);
    EXPECT_EQ(stored->textForKey("petName"), "Nick");
    EXPECT_FALSE(stored->objectForKey("signature"));
    EXPECT_EQ(pf::FileUtil::permissions(ZRClient::authorizationFilePath()), 0600u);

    // A second acceptance updates the user and keeps its user-centre model.
    fakes.log.entries.clear();
    // The same userId arrives again, this time without the account keys; the user object is
    // updated in place and the file is written again.
    client->setAuthorizedWithUserInfo(dict({{"userId", num(7)}, {"petName", str("Renamed")}}));
    EXPECT_EQ(fakes.log.entries.front(), "user update [user file]");
    EXPECT_EQ(storedAuthorization()->textForKey("petName"), "Renamed");
}

// With no sign-in started the hub holds no authorization to attach a user to. The acceptance and
// both ways of saving then leave no trace: no user, file, notification or log entry.
TEST_F(ClientHubTest, AcceptanceWithoutAValidAuthorizationIsIgnored) {
    pf::NotificationRecorder recorder({ZRClient::kHostUserAuthorizedNotification});
    client->setAuthorizedWithUserInfo(dict({{"userId", num(7)}}));
    EXPECT_FALSE(client->currentUser());
    EXPECT_FALSE(client->saveWithUserInfo(dict({{"userId", num(7)}})));
    EXPECT_FALSE(client->save());
    EXPECT_FALSE(pf::FileUtil::exists(ZRClient::authorizationFilePath()));
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_TRUE(fakes.log.entries.empty());
}

// The server's record replaces the restored one key by key, including the 0 for noticeCount where
// 5 was stored: zero is a value and not a missing one. The password, which the server does not
// send, is kept.
TEST_F(ClientHubTest, RestoredUserRecordGivesWayToTheServers) {
    writeStoredAuthorization(dict({{"KMAccount", str("13800000000")},
                                   {"KMPassword", str(kHash)},
                                   {"userId", num(7)},
                                   {"petName", str("Old")},
                                   {"noticeCount", num(5)}}));
    client->loadAuthorizationInfo();
    ASSERT_TRUE(client->signIn());
    client->setAuthorizedWithUserInfo(dict({{"userId", num(7)}, {"petName", str("New")}, {"noticeCount", num(0)}}));
    const auto stored = storedAuthorization();
    EXPECT_EQ(stored->textForKey("petName"), "New");
    EXPECT_EQ(stored->intForKey("noticeCount"), 0);
    EXPECT_EQ(stored->textForKey("KMPassword"), kHash);
}

// The feed is cleared and the token unbound while the user and the file still exist. Only then are
// both dropped, and the remaining services are called with nobody signed in, the network last.
TEST_F(ClientHubTest, SignOutStepsInOrder) {
    pendingAccountSignIn();
    client->setAuthorizedWithUserInfo(dict({{"userId", num(7)}}));
    // Removes the acceptance's entries, leaving the list to the sign-out alone.
    fakes.log.entries.clear();

    client->signOut();
    EXPECT_EQ(fakes.log.entries, (std::vector<std::string>{
                                     "following clearAllData [user file]",
                                     "token unbind [user file]",
                                     "social clearAll [- -]", // user, models and stored file went before
                                     "transfers cleanup [- -]",
                                     "messages close [- -]",
                                     "network signOut [- -]",
                                 }));
    EXPECT_FALSE(client->authorizationInfo());
    EXPECT_FALSE(client->currentUserCenterModel());
    EXPECT_TRUE(client->followingActivitiesModel()); // the feed models live on

    // The next launch starts signed out.
    auto next = ZRClient::create();
    next->loadAuthorizationInfo();
    EXPECT_FALSE(next->canSignInAutomatically());
}

TEST_F(ClientHubTest, ServicesNobodyRegisteredAreSkipped) {
    // Takes away what the fixture registered; the network alone is put back, because a sign-in
    // needs it. The hub under test is made after this, so it never meets the other services.
    ZRCoreServices::reset();
    ZRCoreServices::setNetwork(fakes.network);
    auto bare = ZRClient::create();
    EXPECT_FALSE(bare->followingActivitiesModel());
    ASSERT_TRUE(bare->signInWithAccount(std::string("13800000000"), kHash));
    bare->setAuthorizedWithUserInfo(dict({{"userId", num(7)}}));
    EXPECT_EQ(bare->currentUser()->userId(), 7u); // the plain user record
    EXPECT_TRUE(bare->currentUser()->isAuthorized());
    // Has to get through with no token binding, feeds, transfers or messages to tell.
    bare->signOut();
    EXPECT_FALSE(bare->currentUser());
    // Without the cloud SDK no platform login is valid.
    EXPECT_FALSE(bare->signInWithThirdPartyInfo(dict({{"media_uid", str("u1")}}), "sinaweibo"));
}

// Each call on the adapter has to show in the hub behind it. The test also tells losing
// authorization from signing out: the first keeps the user and the authorization.
TEST_F(ClientHubTest, HubAdapterForwardsToTheHub) {
    ZRClientHubAdapter adapter(client);
    EXPECT_TRUE(adapter.isValidAuthorizationInfo(account()));
    EXPECT_FALSE(adapter.isValidAuthorizationInfo(nullptr));
    adapter.setCurrentUserUnauthorized(); // no user: nothing happens
    // Started on the hub itself; without a held authorization the adapter's acceptance below would
    // be ignored.
    pendingAccountSignIn();
    adapter.setAuthorizedWithUserInfo(dict({{"userId", num(7)}}));
    ASSERT_TRUE(client->currentUser());
    EXPECT_TRUE(client->currentUser()->isAuthorized());
    adapter.setCurrentUserUnauthorized();
    // Only the mark is gone. The user object remains, and the hub can still sign in again without
    // asking for the account.
    EXPECT_FALSE(client->currentUser()->isAuthorized());
    EXPECT_TRUE(client->canSignInAutomatically());
}

// The two threads differ in name and priority and have the same stack size. Work handed to the
// background from either of them is expected to stay on that thread.
TEST_F(ClientHubTest, WorkerThreads) {
    struct Case {
        std::shared_ptr<pf::Thread> thread;
        const char* name;
        double priority;
    };
    const Case cases[] = {{ZRClient::coreThread(), "com.kemmo.read", 0.5},
                          {ZRClient::backgroundThread(), "com.kemmo.write", 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.thread);
        EXPECT_EQ(c.thread->name(), c.name);
        EXPECT_DOUBLE_EQ(c.thread->priority(), c.priority);
        // 1048576 bytes are 1024 * 1024, one mebibyte.
        EXPECT_EQ(c.thread->stackSize(), 1048576u);
        std::shared_ptr<pf::Thread> ranOn;
        // The final true waits for the outer block. The captured locals are therefore still alive
        // while it runs, and ranOn is set by the time it is compared.
        pf::performOnThread(
            c.thread, [&] { ZRClient::invokeBlockInBackground([&] { ranOn = pf::Thread::current(); }); }, true);
        EXPECT_EQ(ranOn, c.thread);
        EXPECT_TRUE(c.thread->isExecuting());
    }
    // A further call must not replace the threads: the pointer taken into the table earlier still
    // has to match.
    ZRClient::initialize(); // once only
    EXPECT_EQ(ZRClient::coreThread(), cases[0].thread);
}

// What the shared hub wires when it first comes into being, as a list of what is missing.
std::string missingFromTheSharedHubsWiring() {
    // Collected as text because this runs in a child process, where a failed gtest expectation
    // would not reach the parent's result. Empty means that nothing is missing.
    std::string missing;
    auto expect = [&](bool present, const std::string& what) {
        if (!present) missing += what + "; ";
    };
    pf::TempHome home;
    // Has to come before the hub is made. A reply class registered already would let the later
    // checks pass without the hub having done anything.
    expect(!ZRPacketRegistry::hasReplyClass(5), "command 5's reply class before the hub");
    // Cleared first, so that a binding found afterwards can only have come from making the shared
    // hub.
    ZRCoreServices::setDeviceTokenBinding(nullptr);
    auto client = ZRClient::sharedClient();
    expect(client != nullptr, "the shared client");
    for (std::uint32_t command : {4u, 5u, 18u, 24u, 48u, 57u, 92u})
        expect(ZRPacketRegistry::hasReplyClass(command), "command " + std::to_string(command) + "'s reply class");
    expect(ZRCoreServices::deviceTokenBinding() != nullptr, "the device token binding");
    // And the chat: its packets and the signed-in user's chat database.
    for (std::uint32_t command : {17u, 35u, 50u})
        expect(ZRPacketRegistry::hasReplyClass(command), "chat command " + std::to_string(command) + "'s reply class");
    expect(ZRCoreServices::messageDatabase() != nullptr, "the message database");
    // Object keys read the signed-in user through the hub: nobody yet.
    auto user = ZRSignedInUserIdInterface::shared();
    expect(user && user->signedInUserId() == 0u, "the hub's signed-in user, nobody");
    // It also registered the data model: the records of replies and the hub's user.
    expect(ZRCoreServices::recordFactory() != nullptr, "the record factory");
    return missing;
}

TEST(ClientHubWiringTest, TheSharedHubWiresTheCommandRepliesAndTheTokenBinding) {
    // The hub wires once per process, and other tests here may have made it already: the checks run in a fresh
    // process of this program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints what is missing and exits with 0 only if that is nothing. The pattern wants
    // the line to end right after "missing: ", so a named item fails the match as well as the exit
    // code, and the printed list shows what it was. The flush comes before _Exit, which ends the
    // process without running destructors or exit handlers.
    EXPECT_EXIT(
        {
            std::string missing = missingFromTheSharedHubsWiring();
            std::fprintf(stderr, "missing: %s\n", missing.c_str());
            std::fflush(stderr);
            std::_Exit(missing.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "missing: \n");
}
