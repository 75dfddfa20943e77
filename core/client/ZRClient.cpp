/*
 * Keeps the signed-in state in one shared client: the held sign-in dictionary, the current user
 * and the list models, beside two worker threads. An attempt goes from a public method through
 * beginSignInAttempt() and sendSignIn() to the network; the acceptance is handled by
 * setAuthorizedWithUserInfo(), which stores the record and starts the first loads.
 * loadAuthorizationInfo() restores the dictionary and the user from storage, after which signIn()
 * can send the dictionary again. signOut() drops the user, the dictionary and the file, and until
 * the dictionary is gone a new attempt is refused.
 */
#include "core/client/ZRClient.h"

#include "core/chat/ZRChatServices.h"
#include "core/commands/ZRCommandCatalogue.h"
#include "core/devicetoken/ZRDeviceTokenModel.h"
#include "core/model/ZRModelRegistration.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"

#include "core/client/ZRAuthorizationInfo.h"
#include "core/client/ZRClientHubAdapter.h"
#include "core/client/ZRClientNetworkInterface.h"
#include "core/client/ZRClientUserInterface.h"
#include "core/client/ZRCloudSDKInterface.h"
#include "core/client/ZRDeviceTokenBindingInterface.h"
#include "core/client/ZRListModelFactoryInterface.h"
#include "core/client/ZRListModelInterface.h"
#include "core/client/ZRMessageDatabaseInterface.h"
#include "core/client/ZRSocialAuthorizationInterface.h"
#include "core/client/ZRSocialUserDetailInterface.h"
#include "core/client/ZRVideoTransferManagerInterface.h"
#include "core/services/ZRCoreServices.h"
#include "core/settings/ZRPropertyListValues.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"

#include <cfloat>
#include <mutex>

namespace {

constexpr std::size_t kWorkerStackSize = 1048576;
constexpr const char* kUserIdKey = "userId";

// The lock guards both pointers. initialize() fills them together, and the accessors hand out
// copies taken under the lock.
struct Workers {
    std::mutex lock;
    std::shared_ptr<pf::Thread> read;
    std::shared_ptr<pf::Thread> write;
};

// Never destroyed: the worker threads run until the program ends.
Workers& workers() {
    static Workers* w = new Workers;
    return *w;
}

std::shared_ptr<pf::Thread> startWorker(const char* name, double priority) {
    auto thread = pf::Thread::create(&ZRClient::persistentRoutine);
    thread->setName(name);
    thread->setPriority(priority);
    // Set before start(), because a thread's stack size is fixed once it runs.
    thread->setStackSize(kWorkerStackSize);
    thread->start();
    return thread;
}

// A value given for a key of the sign-in dictionary; null (and the null object) counts as absent.
bool isPresent(const pf::Id& value) {
    return !pf::isNilOrNull(value);
}

// An absent string becomes a null pointer, which isPresent() rejects. An empty string still counts
// as present here; as an account or password it is refused later by isValidAuthorizationInfo().
pf::Id text(const std::optional<std::string>& value) {
    return value ? pf::Id(pf::String::create(*value)) : pf::Id();
}

// Every "/50/" of a Sina Weibo avatar URL becomes "/180/" (the larger picture); other URLs stay as they are.
std::string largerSinaWeiboAvatar(std::string url) {
    if (url.find(ZRClient::kSinaWeiboAvatarHost) == std::string::npos) return url;
    const std::string small = "/50/";
    const std::string large = "/180/";
    // The search resumes behind the inserted text, whose length differs from the old one: in
    // "a/50/b/50/c" the first hit is at 1, the next search starts at 6 and finds the second at 7,
    // giving "a/180/b/180/c".
    for (std::size_t at = url.find(small); at != std::string::npos; at = url.find(small, at + large.size()))
        url.replace(at, small.size(), large);
    return url;
}

} // namespace

// --- Worker threads

void ZRClient::initialize() {
    Workers& w = workers();
    std::lock_guard<std::mutex> guard(w.lock);
    // The read worker stands for both, since they are started under the same lock. This makes
    // repeated calls harmless, and create() makes one for each client.
    if (w.read) return;
    w.read = startWorker("com.kemmo.read", 0.5);
    w.write = startWorker("com.kemmo.write", 0.2);
}

// Body of both workers: runs the thread's run loop until the thread is cancelled. The timer, set
// too far ahead to fire in practice, gives the loop something to wait for, so that it does not
// return at once and spin. Cancellation is looked at between runs of the loop, not during one.
void ZRClient::persistentRoutine() {
    auto loop = pf::RunLoop::current();
    auto keepAlive = pf::Timer::create(DBL_MAX, DBL_MAX, true, [](pf::Timer&) {});
    loop->addTimer(keepAlive, pf::kRunLoopCommonModes);
    auto thread = pf::Thread::current();
    while (!thread->isCancelled())
        loop->run();
    keepAlive->invalidate();
}

// The block runs on the calling thread and has finished when this returns; an empty one is
// ignored. Work meant for a worker has to be handed to coreThread() or backgroundThread() by the
// caller.
void ZRClient::invokeBlockInBackground(const std::function<void()>& block) {
    if (block) block();
}

// The read worker, or null before initialize() has run.
std::shared_ptr<pf::Thread> ZRClient::coreThread() {
    Workers& w = workers();
    std::lock_guard<std::mutex> guard(w.lock);
    return w.read;
}

// The write worker, which has the lower priority of the two (0.2 against 0.5); null before
// initialize() has run.
std::shared_ptr<pf::Thread> ZRClient::backgroundThread() {
    Workers& w = workers();
    std::lock_guard<std::mutex> guard(w.lock);
    return w.write;
}

// --- Making the hub

std::shared_ptr<ZRClient> ZRClient::sharedClient() {
    // The initializer runs once even when several threads arrive together. The pointer is on the
    // heap and never freed, so the client is not torn down by static destruction at exit. Code run
    // by these registration steps must not call sharedClient(), as the static is still being
    // initialized.
    static std::shared_ptr<ZRClient>* shared = [] {
        // The data model: the records of replies, the signed-in user and the list models the hub makes.
        ZRModelRegistration::registerModel();
        // Comes after the model registration because the constructor asks for the list model
        // factory once and does not try again.
        auto client = create();
        ZRCoreServices::setClientHub(std::make_shared<ZRClientHubAdapter>(client));
        // The app's hub also wires the replies of every server command and the push token binding.
        ZRCommandCatalogue::registerCommandCatalogue();
        ZRDeviceTokenModel::registerWithClient();
        // The chat packets and the chat database of the signed-in user.
        ZRChatServices::registerChat();
        return new std::shared_ptr<ZRClient>(client);
    }();
    return *shared;
}

std::shared_ptr<ZRClient> ZRClient::create() {
    initialize();
    return std::shared_ptr<ZRClient>(new ZRClient());
}

// Without a factory the feed models stay null for the client's whole life, which is why the later
// steps check them before use.
ZRClient::ZRClient() {
    auto factory = ZRCoreServices::listModelFactory();
    if (!factory) return;
    mFollowingActivitiesModel = factory->makeFeedModel(ZRFeedModelKind::FollowingActivities);
    mRecommendActivitiesModel = factory->makeFeedModel(ZRFeedModelKind::RecommendActivities);
    mCampaignModel = factory->makeFeedModel(ZRFeedModelKind::Campaign);
    mDayPopActivitiesModel = factory->makeFeedModel(ZRFeedModelKind::DayPopActivities);
    mWeekPopActivitiesModel = factory->makeFeedModel(ZRFeedModelKind::WeekPopActivities);
    mNearbyPopActivitiesModel = factory->makeFeedModel(ZRFeedModelKind::NearbyPopActivities);
    mNearbyActivitiesModel = factory->makeFeedModel(ZRFeedModelKind::NearbyActivities);
}

// --- The stored authorization

std::string ZRClient::authorizationFilePath() {
    return pf::FileUtil::join(ZRCoreServices::libraryPath(), kAuthorizationFileName);
}

void ZRClient::removeAuthorizationFile() {
    const std::string path = authorizationFilePath();
    if (pf::FileUtil::exists(path)) pf::FileUtil::remove(path);
}

// Restores the last sign-in from the file, or from the user defaults when the file gives nothing
// usable. When neither does, the members stay as they were. Nothing is sent here; signIn() does
// that.
void ZRClient::loadAuthorizationInfo() {
    std::shared_ptr<pf::Dictionary> info =
        pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(authorizationFilePath()));
    // A missing or unreadable file arrives here as null or as another type, and both fail this
    // check.
    if (!isValidAuthorizationInfo(info)) {
        info = ZRUserDefaultsManager::sharedInstance()->authorizationUserInfo();
        if (!isValidAuthorizationInfo(info)) return;
    }
    // A record with user id 0 names no user, so it is not restored even when its sign-in keys are
    // valid.
    if (pf::integerValue(info->objectForKey(kUserIdKey)) == 0) return;
    // The held dictionary keeps only what signs the user in. The user's record in the file is the user's: were it
    // held too, its old values would win over the server's newer ones at every later save.
    mAuthorizationInfo = signInKeysOfAuthorizationInfo(info);
    mCurrentUser = ZRCoreServices::makeClientUser(std::static_pointer_cast<pf::Dictionary>(info->copy()));
}

// Writes the record merged with the held sign-in dictionary. The sign-in entries go in last and
// win, so a "userType" in the record cannot replace the one the user signed in with.
bool ZRClient::saveWithUserInfo(const std::shared_ptr<pf::Dictionary>& userInfo) {
    // Nothing is written without usable sign-in keys, and a file already there is left alone.
    if (!isValidAuthorizationInfo(mAuthorizationInfo)) return false;
    auto merged = pf::MutableDictionary::create();
    if (userInfo) merged->addEntriesFromDictionary(*userInfo);
    merged->addEntriesFromDictionary(*mAuthorizationInfo);
    // The file holds the password hash: readable by the user alone.
    return pf::PropertyList::writeToFile(ZRPropertyListValues::withoutNulls(merged), authorizationFilePath(),
                                         pf::PropertyList::Format::Xml, 0600);
}

bool ZRClient::save() {
    if (!mCurrentUser) return false;
    return saveWithUserInfo(mCurrentUser->infoDictionary());
}

// --- Signing in

bool ZRClient::canSignInAutomatically() const {
    // The user is set by a successful load as well as by the server's acceptance, so this also
    // holds while already signed in.
    return mCurrentUser != nullptr;
}

// True means the request was handed to the network, not that the server accepted it. The held
// dictionary is checked again because a platform login may have ended since it was loaded.
bool ZRClient::signIn() {
    if (!isValidAuthorizationInfo(mAuthorizationInfo)) return false;
    ZRCoreServices::network()->signInWithAuthorizationInfo(mAuthorizationInfo);
    return true;
}

// Each new attempt starts here. A held dictionary means an attempt is under way or a user is
// signed in or restored, and the call is refused with nothing changed. Otherwise the stored file
// is deleted, so a failed attempt does not leave an earlier account to be restored from it.
bool ZRClient::beginSignInAttempt() {
    if (mAuthorizationInfo) return false;
    removeAuthorizationFile();
    return true;
}

bool ZRClient::sendSignIn(const std::shared_ptr<pf::Dictionary>& info, bool signUp) {
    if (!isValidAuthorizationInfo(info)) {
        // Leaves no dictionary held, so that the next beginSignInAttempt() is not refused because
        // of this failure.
        mAuthorizationInfo.reset();
        return false;
    }
    // A copy, so that later changes to the caller's dictionary do not reach the one that save()
    // and signIn() use.
    mAuthorizationInfo = std::static_pointer_cast<pf::Dictionary>(info->copy());
    if (signUp)
        ZRCoreServices::network()->signUpWithAuthorizationInfo(mAuthorizationInfo);
    else
        ZRCoreServices::network()->signInWithAuthorizationInfo(mAuthorizationInfo);
    return true;
}

bool ZRClient::signInWithAccount(const std::optional<std::string>& account,
                                 const std::optional<std::string>& password) {
    return signUpOrSignIn({text(account), text(password)}, false);
}

bool ZRClient::signUpWithAccount(const std::optional<std::string>& account, const std::optional<std::string>& password,
                                 int gender, const std::optional<std::string>& nickName,
                                 const std::optional<std::string>& avatarURL) {
    return signUpOrSignIn(
        {text(account), text(password), pf::Number::numberWithInt(gender), text(nickName), text(avatarURL)}, true);
}

// The account keys in their order: "KMAccount", "KMPassword", "sex", "username", "headurl"; the dictionary ends at
// the first absent value.
bool ZRClient::signUpOrSignIn(const std::vector<pf::Id>& values, bool signUp) {
    if (!beginSignInAttempt()) return false;
    using namespace ZRAuthorizationKeys;
    static const char* const keys[] = {kAccount, kPassword, kSex, kUserName, kHeadURL};
    auto info = pf::MutableDictionary::create();
    // With no nickname but an avatar URL, the loop stops at index 3: account, password and sex are
    // sent, the URL is not. With no account it stops at 0, and sendSignIn() refuses the empty
    // dictionary.
    for (std::size_t i = 0; i < values.size() && i < std::size(keys) && isPresent(values[i]); ++i)
        info->setObject(values[i], keys[i]);
    return sendSignIn(info, signUp);
}

bool ZRClient::signInWithNimbraUserDetail(const std::shared_ptr<ZRSocialUserDetailInterface>& user,
                                          const std::string& userType) {
    if (!beginSignInAttempt()) return false;
    // Passing null takes the common failure path, which clears the held dictionary and returns
    // false. The stored file is already gone by then.
    if (!user) return sendSignIn(nullptr, false);
    std::optional<std::string> headURL = user->headUrl();
    if (headURL) headURL = largerSinaWeiboAvatar(*headURL);
    return signInWithOtherPlatform(userType, text(user->mediaUid()), user->sex(), text(user->accountName()),
                                   text(headURL), user->birthday());
}

bool ZRClient::signInWithThirdPartyInfo(const std::shared_ptr<pf::Dictionary>& info, const std::string& userType) {
    if (!beginSignInAttempt()) return false;
    // The details may be nested under "userInfo" or lie at the top level; the nested dictionary is
    // preferred when there is one.
    std::shared_ptr<pf::Dictionary> source = info ? info->dictionaryForKey("userInfo") : nullptr;
    if (!source) source = info;
    if (!source) return sendSignIn(nullptr, false);
    using namespace ZRAuthorizationKeys;
    return signInWithOtherPlatform(userType, source->objectForKey(kMediaUid), source->objectForKey(kSex),
                                   source->objectForKey(kUserName), source->objectForKey(kHeadURL),
                                   source->objectForKey(kBirthday));
}

// Unlike signUpOrSignIn(), an absent value is skipped and the later ones are kept. The platform
// name is always set; a missing media uid lets the dictionary be built but makes sendSignIn()
// refuse it, unlike a missing birthday.
bool ZRClient::signInWithOtherPlatform(const std::string& userType, const pf::Id& mediaUid, const pf::Id& sex,
                                       const pf::Id& userName, const pf::Id& headURL, const pf::Id& birthday) {
    using namespace ZRAuthorizationKeys;
    auto info = pf::MutableDictionary::create();
    info->setObject(pf::String::create(userType), kUserType);
    const std::pair<const char*, pf::Id> values[] = {
        {kMediaUid, mediaUid}, {kSex, sex}, {kUserName, userName}, {kHeadURL, headURL}, {kBirthday, birthday}};
    for (const auto& [key, value] : values)
        if (isPresent(value)) info->setObject(value, key);
    return sendSignIn(info, false);
}

// --- The server's acceptance

void ZRClient::setAuthorizedWithUserInfo(const std::shared_ptr<pf::Dictionary>& userInfo) {
    // An acceptance that arrives after signOut() finds no held dictionary and is ignored, so it
    // cannot bring the user back.
    if (!userInfo || !isValidAuthorizationInfo(mAuthorizationInfo)) return;
    // Holds a reference to the client for the whole sequence, since the calls and the notification
    // below run other code that might release it.
    auto keepAlive = self();
    // 1. The stored authorization: the record with the sign-in dictionary.
    saveWithUserInfo(userInfo);
    // 2. The signed-in user.
    if (mCurrentUser)
        mCurrentUser->updateValuesFromDictionary(userInfo);
    else
        mCurrentUser = ZRCoreServices::makeClientUser(userInfo);
    // Reached with a user restored earlier and updated in place, so those who hold that object see
    // the new values, or with one just made from the reply.
    mCurrentUser->setAuthorized();
    // 3. The list of the user's own videos.
    if (!mCurrentUserCenterModel)
        if (auto factory = ZRCoreServices::listModelFactory())
            mCurrentUserCenterModel = factory->makeUserCenterModel(mCurrentUser);
    // 4. The stored authorization again, now from the user's own record.
    save();
    // 5. The push token.
    if (auto binding = ZRCoreServices::deviceTokenBinding()) binding->bind();
    // 6. The first pages of the followed feed and of the campaigns.
    if (mFollowingActivitiesModel) mFollowingActivitiesModel->loadFirstPage();
    if (mCampaignModel) mCampaignModel->loadFirstPage();
    // 7.
    pf::NotificationCenter::defaultCenter().postNotification(kHostUserAuthorizedNotification);
}

// --- Signing out

void ZRClient::signOut() {
    // Holds the client until the end, as above. The local state is dropped before the network is
    // told, so code run by the last call finds no user and no sign-in dictionary here.
    auto keepAlive = self();
    if (mFollowingActivitiesModel) mFollowingActivitiesModel->clearAllData();
    // Unbinding comes before the resets, while the user and the sign-in dictionary are still held.
    if (auto binding = ZRCoreServices::deviceTokenBinding()) binding->unbind();
    mCurrentUser.reset();
    mCurrentUserCenterModel.reset();
    // This reset is what allows the next attempt: beginSignInAttempt() refuses as long as a
    // dictionary is held. It also stops a later save() from writing the file again.
    mAuthorizationInfo.reset();
    removeAuthorizationFile();
    if (auto sdk = ZRCoreServices::cloudSDK())
        if (auto authorization = sdk->getAuthorization()) authorization->clearAllAuthorizationInfo();
    if (auto transfers = ZRCoreServices::videoTransferManager()) transfers->cleanup();
    if (auto messages = ZRCoreServices::messageDatabase()) messages->closeDatabase();
    // What the account saw of users and videos (follows, own praises) is not the next account's.
    ZRUser::forgetRegisteredRecords();
    ZRMovie::forgetRegisteredRecords();
    ZRCoreServices::network()->signOut();
}
