/*
 * Keeps the signed-in user's record current and prepares the storage that belongs to the user's
 * id. Dictionary values flow in through updateValuesFromDictionary, which queues setupWithUserId
 * on the main queue when the id changes. Setup fills the directories, hands them to the upload
 * queue, opens the message database, reads the unread counters and then posts two notifications.
 * Changes of the notice count are stored through the client hub.
 */
#include "core/model/ZRClientUser.h"

#include "core/client/ZRClient.h"
#include "core/client/ZRMessageDatabaseInterface.h"
#include "core/client/ZRVideoTransferManagerInterface.h"
#include "core/model/ZRRecordValues.h"
#include "core/services/ZRCoreServices.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"

using namespace ZRRecordValues;

std::shared_ptr<ZRClientUser> ZRClientUser::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) {
    auto user = std::shared_ptr<ZRClientUser>(new ZRClientUser());
    // Runs after the shared pointer exists, because the update takes a weak pointer from self().
    user->updateValuesFromDictionary(dictionary);
    return user;
}

void ZRClientUser::updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& d) {
    // Read before the base class update, which can replace the id; the comparison below needs the
    // old one.
    const std::uint32_t previousId = userId();
    if (d) {
        // A key that is absent leaves its field as it was, so a partial reply does not wipe the
        // other values.
        if (auto v = d->objectForKey("noticeCount")) mNoticeCount = u32(v);
        if (auto v = d->objectForKey("invisible")) mPrivacy = static_cast<std::uint8_t>(u32(v));
        if (auto v = d->objectForKey("video_invisible")) mMoviePrivacy = static_cast<std::uint8_t>(u32(v));
        if (auto v = d->objectForKey("msg_invisible")) mBlockStrangerMessage = boolean(v);
        if (auto v = d->objectForKey("videoUserState")) mActivityCount = u32(v);
    }
    ZRUser::updateValuesFromDictionary(d);
    const std::uint32_t newId = userId();
    // An id going from 0 to 7 or from 7 to 8 queues a setup; 7 to 7 and 7 to 0 do not.
    if (newId != 0 && newId != previousId) {
        // The weak pointer lets the user be released before the queued setup runs, which then does
        // nothing.
        std::weak_ptr<ZRClientUser> weak = std::static_pointer_cast<ZRClientUser>(self());
        auto setup = [weak, newId] {
            if (auto user = weak.lock()) user->setupWithUserId(newId);
        };
        pf::DispatchQueue::main()->async(setup);
    }
}

// Writes the keys that the update reads back, except "videoUserState": the activity count is not
// put in here.
std::shared_ptr<pf::Dictionary> ZRClientUser::infoDictionary() const {
    auto d = pf::MutableDictionary::create();
    addUserKeys(*d);
    d->setObject(pf::Number::numberWithInt(static_cast<int>(mNoticeCount)), "noticeCount");
    d->setObject(pf::Number::numberWithInt(mPrivacy), "invisible");
    d->setObject(pf::Number::numberWithInt(mMoviePrivacy), "video_invisible");
    d->setObject(pf::Number::numberWithBool(mBlockStrangerMessage), "msg_invisible");
    return d;
}

void ZRClientUser::setupWithUserId(std::uint32_t id) {
    mClientDirectory.clear();
    mUsersDirectory.clear();
    if (id == 0) return;
    // For id 42 this gives "clients/42" under the caches path, with "users" and "draft" inside it.
    mClientDirectory = pf::FileUtil::join(ZRCoreServices::cachesPath(), "clients/" + std::to_string(id));
    mUsersDirectory = pf::FileUtil::join(mClientDirectory, "users");
    mDraftDirectory = pf::FileUtil::join(mClientDirectory, "draft");
    if (!pf::FileUtil::isDirectory(mUsersDirectory)) {
        // Something else at the users path: only that entry goes, the user's drafts and upload queue stay.
        if (pf::FileUtil::exists(mUsersDirectory)) pf::FileUtil::remove(mUsersDirectory);
        std::string error;
        // A failure is only logged, and the setup goes on with the remaining steps.
        if (!pf::FileUtil::createDirectories(mUsersDirectory, &error))
            pf::Logger::log("ZRClientUser", "cannot create " + mUsersDirectory + ": " + error);
    }
    if (auto transfers = ZRCoreServices::videoTransferManager())
        transfers->createSharedManagerWithDirectory(mClientDirectory, id);
    if (auto messages = ZRCoreServices::messageDatabase()) {
        // The database must be set up for this user before the two counts are read from it.
        messages->setupDatabase();
        mUnreadMessageCount = messages->updateUnreadMsgCount();
        mUnreadFindCount = messages->findUnreadMsgCount();
    }
    auto& center = pf::NotificationCenter::defaultCenter();
    // Posted last, so observers find the directories and counters of the new user in place.
    center.postNotification(kUpdateLatestMsgNotification);
    center.postNotification(kHostUserDidSetupNotification);
}

void ZRClientUser::increaseNoticeCountBy(std::uint32_t count) {
    if (!mIgnoreNoticeCount) mNoticeCount += count;
    // The save runs even when the count was ignored.
    if (auto client = ZRCoreServices::client()) client->save();
}

void ZRClientUser::clearNoticeCount() {
    mNoticeCount = 0;
    if (auto client = ZRCoreServices::client()) client->save();
}
