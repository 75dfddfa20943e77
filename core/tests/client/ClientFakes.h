/*
 * Stands in for the services around ZRClient and records in what order the client calls them.
 * ClientFakes builds the fakes around one shared HubLog and registers them with ZRCoreServices, so
 * its constructor has to run before the client looks them up. Each logged call becomes a line of
 * text that also holds the client's state at that moment, once watch has been given the client. A
 * test can therefore check both the order of the calls and whether the user and the authorization
 * file were still there when each was made.
 */
#pragma once

#include "core/client/ZRClient.h"
#include "core/client/ZRClientNetworkInterface.h"
#include "core/client/ZRClientUserRecord.h"
#include "core/client/ZRCloudSDKInterface.h"
#include "core/client/ZRDeviceTokenBindingInterface.h"
#include "core/client/ZRListModelFactoryInterface.h"
#include "core/client/ZRListModelInterface.h"
#include "core/client/ZRMessageDatabaseInterface.h"
#include "core/client/ZRSocialAuthorizationInterface.h"
#include "core/client/ZRSocialUserDetailInterface.h"
#include "core/client/ZRVideoTransferManagerInterface.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// One log of the calls the hub makes into the fakes, each entry followed by the hub's state at that moment:
// "[user file]", with "-" for no current user / no stored authorization.
struct HubLog {
    std::vector<std::string> entries;
    // Until watch is called, entries end in "[? ?]".
    std::function<std::string()> state = [] { return std::string("[? ?]"); };

    // The state is read during the call, not when the log is checked. An entry such as "token
    // unbind [user file]" shows that the call came before the user and the file were removed.
    void add(const std::string& event) { entries.push_back(event + " " + state()); }
    // Holds the client weakly, so the log does not keep it alive; once the client is gone, the
    // user part reads "-". The file part is looked up on disk for each entry and does not depend
    // on the client.
    void watch(const std::shared_ptr<ZRClient>& client) {
        std::weak_ptr<ZRClient> weak = client;
        state = [weak] {
            auto c = weak.lock();
            const bool user = c && c->currentUser();
            const bool file = pf::FileUtil::exists(ZRClient::authorizationFilePath());
            return std::string("[") + (user ? "user" : "-") + " " + (file ? "file" : "-") + "]";
        };
    }
};

struct FakeNetwork : ZRClientNetworkInterface {
    explicit FakeNetwork(HubLog& log) : log(log) {}
    HubLog& log;
    // Keeps the dictionaries themselves, not copies, so a change made to one after the call shows
    // up here too.
    std::vector<std::shared_ptr<pf::Dictionary>> signIns, signUps;
    void signInWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) override {
        signIns.push_back(info);
        log.add("network signIn");
    }
    void signUpWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) override {
        signUps.push_back(info);
        log.add("network signUp");
    }
    void signOut() override { log.add("network signOut"); }
};

struct FakeSocialAuthorization : ZRSocialAuthorizationInterface {
    explicit FakeSocialAuthorization(HubLog& log) : log(log) {}
    HubLog& log;
    std::set<std::string> validPlatforms;
    bool isAuthorizationInfoValidWithPlatform(const std::string& platform) override {
        return validPlatforms.count(platform) != 0;
    }
    // The platforms are gone before the entry is written, and the call reports success each time.
    bool clearAllAuthorizationInfo() override {
        validPlatforms.clear();
        log.add("social clearAll");
        return true;
    }
};

struct FakeCloudSDK : ZRCloudSDKInterface {
    std::shared_ptr<FakeSocialAuthorization> authorization; // null: the SDK was started without its key
    // A test clears the authorization member to play the case without a key; the fake then returns
    // null.
    std::shared_ptr<ZRSocialAuthorizationInterface> getAuthorization() override { return authorization; }
};

struct FakeDeviceToken : ZRDeviceTokenBindingInterface {
    explicit FakeDeviceToken(HubLog& log) : log(log) {}
    HubLog& log;
    void bind() override { log.add("token bind"); }
    void unbind() override { log.add("token unbind"); }
};

struct FakeTransfers : ZRVideoTransferManagerInterface {
    explicit FakeTransfers(HubLog& log) : log(log) {}
    HubLog& log;
    void cleanup() override { log.add("transfers cleanup"); }
};

struct FakeMessages : ZRMessageDatabaseInterface {
    explicit FakeMessages(HubLog& log) : log(log) {}
    HubLog& log;
    void closeDatabase() override { log.add("messages close"); }
};

struct FakeListModel : ZRListModelInterface {
    FakeListModel(HubLog& log, std::string name) : log(log), name(std::move(name)) {}
    HubLog& log;
    // Put in front of each entry, as in "following loadFirstPage", so that several models can
    // share one log.
    std::string name;
    void loadFirstPage() override { log.add(name + " loadFirstPage"); }
    void clearAllData() override { log.add(name + " clearAllData"); }
};

struct FakeListModels : ZRListModelFactoryInterface {
    explicit FakeListModels(HubLog& log) : log(log) {}
    HubLog& log;
    std::shared_ptr<ZRClientUserInterface> userCenterUser;
    // The kind is used directly as an index, so the names must stay in the order of
    // ZRFeedModelKind and its values must lie between 0 and 6. Making a feed model is not logged,
    // unlike making the user centre model.
    std::shared_ptr<ZRListModelInterface> makeFeedModel(ZRFeedModelKind kind) override {
        static const char* const names[] = {"following", "recommend", "campaign", "dayPop",
                                            "weekPop",   "nearbyPop", "nearby"};
        return std::make_shared<FakeListModel>(log, names[static_cast<int>(kind)]);
    }
    std::shared_ptr<ZRListModelInterface>
    makeUserCenterModel(const std::shared_ptr<ZRClientUserInterface>& user) override {
        // Remembers the user of the latest call, so a test can check whom the model was made for;
        // this also keeps that user alive.
        userCenterUser = user;
        log.add("userCenter made");
        return std::make_shared<FakeListModel>(log, "userCenter");
    }
};

// The plain user record, with its calls logged.
struct LoggedUser : ZRClientUserRecord {
    explicit LoggedUser(HubLog& log) : log(log) {}
    HubLog& log;
    // Logged before the base class acts, so the state in the entry is the one before the update.
    // The other two overrides keep the same order.
    void updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& dict) override {
        log.add("user update");
        ZRClientUserRecord::updateValuesFromDictionary(dict);
    }
    std::shared_ptr<pf::Dictionary> infoDictionary() const override {
        log.add("user infoDictionary");
        return ZRClientUserRecord::infoDictionary();
    }
    void setAuthorized() override {
        log.add("user setAuthorized");
        ZRClientUserRecord::setAuthorized();
    }
};

// Returns just what the test has put into the fields; an optional string left alone comes back as
// nullopt, like a detail the platform did not supply.
struct FakeUserDetail : ZRSocialUserDetailInterface {
    std::optional<std::string> head, uid, name;
    pf::Id sexValue, birthdayValue;
    std::optional<std::string> headUrl() const override { return head; }
    std::optional<std::string> mediaUid() const override { return uid; }
    pf::Id sex() const override { return sexValue; }
    std::optional<std::string> accountName() const override { return name; }
    pf::Id birthday() const override { return birthdayValue; }
};

// Registers every fake with ZRCoreServices (the test program forgets every registration after each test).
struct ClientFakes {
    // Must stay the first member: the fakes below take a reference to it while they are being
    // constructed. They and the users made by the factory keep that reference, so none of them may
    // be called after this object is gone.
    HubLog log;
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>(log);
    std::shared_ptr<FakeSocialAuthorization> social = std::make_shared<FakeSocialAuthorization>(log);
    std::shared_ptr<FakeCloudSDK> cloud = std::make_shared<FakeCloudSDK>();
    std::shared_ptr<FakeDeviceToken> deviceToken = std::make_shared<FakeDeviceToken>(log);
    std::shared_ptr<FakeTransfers> transfers = std::make_shared<FakeTransfers>(log);
    std::shared_ptr<FakeMessages> messages = std::make_shared<FakeMessages>(log);
    std::shared_ptr<FakeListModels> listModels = std::make_shared<FakeListModels>(log);

    // With fakeNetwork false no network is registered here, which leaves the choice to the test;
    // the network member still exists but receives no calls through ZRCoreServices.
    explicit ClientFakes(bool fakeNetwork = true) {
        cloud->authorization = social;
        if (fakeNetwork) ZRCoreServices::setNetwork(network);
        ZRCoreServices::setCloudSDK(cloud);
        ZRCoreServices::setDeviceTokenBinding(deviceToken);
        ZRCoreServices::setVideoTransferManager(transfers);
        ZRCoreServices::setMessageDatabase(messages);
        ZRCoreServices::setListModelFactory(listModels);
        // The factory captures this object, so it may only run while the fakes are alive.
        ZRCoreServices::setUserFactory([this](const std::shared_ptr<pf::Dictionary>& dict) {
            log.add("user made");
            auto user = std::make_shared<LoggedUser>(log);
            // The qualified name bypasses LoggedUser's override, so making a user logs "user made"
            // alone, without a "user update" that the client did not ask for.
            user->ZRClientUserRecord::updateValuesFromDictionary(dict);
            return user;
        });
    }
    // A copy would share fakes that still write to the first object's log, and the registered
    // factory would still point to the first object.
    ClientFakes(const ClientFakes&) = delete;
    ClientFakes& operator=(const ClientFakes&) = delete;
};
