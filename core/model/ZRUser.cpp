/*
 * Holds one user's values, sends the requests about that user and keeps the live records of the
 * same user in step. Dictionary reads put a fresh stamp on the groups of values they set;
 * registerRecord then copies the newest group into older records, and prepareForDisplay rebuilds
 * the shown texts and tells the observers. Follow and unfollow change the relation before their
 * request leaves, and packetDidReceiveResponse confirms or reverts it. A request field is both the
 * mark that a request is pending and the identity its reply is matched by, so it has to be cleared
 * when the reply comes.
 */
#include "core/model/ZRUser.h"

#include "core/chat/ZRMessage.h"
#include "core/commands/ZRPacketAddFollowingSend.h"
#include "core/commands/ZRPacketCancelCharmSend.h"
#include "core/commands/ZRPacketCancelFollowSend.h"
#include "core/commands/ZRPacketGiveCharmSend.h"
#include "core/commands/ZRPacketUserActivitiesRecv.h"
#include "core/commands/ZRPacketUserActivitiesSend.h"
#include "core/commands/ZRPositionSource.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRRecordRegistry.h"
#include "core/model/ZRRecordValues.h"
#include "core/network/NFNetworkCenter.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "widgets/util/UtilFunctions.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

using namespace ZRRecordValues;

namespace {

std::uint32_t statusOf(const std::shared_ptr<ZRPacketRecvBase>& response) {
    // A reply that never came gets the local failure status, so the handlers test one number and
    // need no null check.
    return response ? response->status() : ZRPacketRecvBase::kLocalFailureStatus;
}

std::string format(const char* pattern, double value) {
    // The values passed in are floats: the longest takes 47 characters with %f (sign, 39 digits,
    // point, six decimals), so 64 is enough.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

void setText(pf::MutableDictionary& d, const char* key, const std::optional<std::string>& value) {
    // A missing value leaves its key out, and updateValuesFromDictionary then keeps what the field
    // held.
    if (value) d.setObject(pf::String::create(*value), key);
}

using UserRegistry = ZRRecordRegistry<ZRUser>;

} // namespace

// The record is not registered here, because it may be built on the network thread; the caller
// registers it once it is on the main thread.
std::shared_ptr<ZRUser> ZRUser::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) {
    auto user = std::shared_ptr<ZRUser>(new ZRUser());
    user->updateValuesFromDictionary(dictionary);
    return user;
}

// Only the id is set. The display texts stay empty until something runs prepareForDisplay, such as
// the reply to requestUserInfo.
std::shared_ptr<ZRUser> ZRUser::initWithUserId(std::uint32_t userId) {
    auto user = std::shared_ptr<ZRUser>(new ZRUser());
    user->mUserId = userId;
    return user;
}

std::shared_ptr<ZRUser> ZRUser::initWithNickName(std::optional<std::string> nickName) {
    auto user = std::shared_ptr<ZRUser>(new ZRUser());
    user->mNickName = std::move(nickName);
    return user;
}

std::shared_ptr<ZRUser> ZRUser::initWithMessage(const std::shared_ptr<ZRMessage>& message) {
    auto user = std::shared_ptr<ZRUser>(new ZRUser());
    if (!message) return user;
    user->mUserId = message->peerUserId();
    user->mNickName = message->peerName();
    user->mAvatarURL = message->avatarUrl();
    // The distance comes without a stamp, so mPlaceStamp stays 0: this value does not spread to
    // other records, and any record with a stamped distance replaces it.
    user->mDistance = message->distance();
    user->mHasDistance = message->hasDistance();
    return user;
}

std::shared_ptr<ZRUser> ZRUser::initWithUser(const std::shared_ptr<ZRUser>& other) {
    auto user = std::shared_ptr<ZRUser>(new ZRUser());
    user->updateValuesFromUser(other);
    return user;
}

// A pending request may outlive the user, so each one still held loses its delegate here.
ZRUser::~ZRUser() {
    for (ZRPacketSendBase* request : std::initializer_list<ZRPacketSendBase*>{
             mUserInfoRequest.get(), mGiveCharmRequest.get(), mCancelCharmRequest.get(), mAddFollowingRequest.get(),
             mCancelFollowRequest.get()})
        if (request) request->setDelegate(nullptr);
}

// --- Requests

void ZRUser::sendRequest(const std::shared_ptr<ZRPacketSendBase>& request) {
    // The delegate has to be in place before the packet is handed over, or an early reply would
    // find no receiver.
    request->setDelegate(selfAs<ZRPacketSendDelegate>());
    NFNetworkCenter::sharedCenter()->sendPacket(request);
}

void ZRUser::requestUserInfo() {
    // The pending request blocks a second one until packetDidReceiveResponse clears the field.
    if (mUserInfoRequest || mUserId == 0) return;
    auto request = ZRPacketUserActivitiesSend::create();
    request->setUserId(static_cast<std::int32_t>(mUserId));
    request->setPageSize(1);
    request->setPage(1);
    // Stored before the position is asked for, so another call during that wait is turned away as
    // well.
    mUserInfoRequest = request;
    // The position request holds the user until its handler has sent the request.
    auto keepAlive = std::static_pointer_cast<ZRUser>(self());
    auto handler = [keepAlive, request](ZRCoordinate coordinate) {
        // The position can arrive late; the request is sent only if it is still the pending one.
        if (keepAlive->mUserInfoRequest != request) return;
        request->setCoordinate(coordinate.validOrZero());
        keepAlive->sendRequest(request);
    };
    // Without a position source the handler runs at once with an invalid coordinate, so the
    // profile is still requested.
    if (auto source = ZRCoreServices::positionSource())
        source->requestWithCompletionHandler(handler);
    else
        handler(ZRCoordinate::invalid());
}

void ZRUser::sendCharm() {
    if (mGiveCharmRequest || mUserId == 0) return;
    // Unlike a follow, charm is not changed ahead of the reply: the count and the state move only
    // on success.
    mGiveCharmRequest = ZRPacketGiveCharmSend::create();
    mGiveCharmRequest->setUserId(mUserId);
    sendRequest(mGiveCharmRequest);
}

void ZRUser::cancelCharm() {
    if (mCancelCharmRequest || mUserId == 0) return;
    mCancelCharmRequest = ZRPacketCancelCharmSend::create();
    mCancelCharmRequest->setUserId(mUserId);
    sendRequest(mCancelCharmRequest);
}

std::string ZRUser::whyNotFollowable() const {
    // The test is the part of canFollow that the black list decides: a user already followed gets
    // no text, even when mIsblack is set.
    if (mRelation != 0 || !mIsblack) {
        return {};
    }
    return pf::stringWithFormat(pf::localizedString("BLACK_LIST_NO_FOLLOW").c_str(), mNickName.value_or(""));
}

void ZRUser::addFollowing() {
    if (mAddFollowingRequest || mUserId == 0 || !canFollow()) return;
    // The relation is set before the observers are told. An observer that calls addFollowing again
    // from its callback is stopped by canFollow, although the request field is still empty at that
    // point.
    mRelation = 1;
    notifyDelegates();
    // Stamps the new relation as the newest, so the user's other records show the follow before
    // the server has answered.
    shareRelation();
    mAddFollowingRequest = ZRPacketAddFollowingSend::create();
    mAddFollowingRequest->setFollowingId(mUserId);
    sendRequest(mAddFollowingRequest);
}

void ZRUser::cancelFollowing() {
    // An unfollow needs a relation other than 0. Since the next line sets it to 0, a repeated call
    // made from an observer ends here too.
    if (mCancelFollowRequest || mUserId == 0 || mRelation == 0) return;
    mRelation = 0;
    notifyDelegates();
    shareRelation();
    mCancelFollowRequest = ZRPacketCancelFollowSend::create();
    mCancelFollowRequest->setFollowingId(mUserId);
    sendRequest(mCancelFollowRequest);
}

void ZRUser::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                      const std::shared_ptr<ZRPacketRecvBase>& response) {
    // Clearing a request or telling observers could drop the last reference to this user, so one
    // is held until the method returns.
    auto keepAlive = self();
    const std::uint32_t status = statusOf(response);
    // Replies are matched by the identity of the request, not by its type. One that matches no
    // pending request changes no value and only reaches the notification at the end.
    if (packet && packet == mUserInfoRequest) {
        mUserInfoRequest.reset();
        // A reply of another type, or none, leaves the values alone. The pending mark is already
        // cleared, so the profile can be asked for again.
        if (auto reply = std::dynamic_pointer_cast<ZRPacketUserActivitiesRecv>(response))
            updateValuesFromDictionary(reply->userInfo());
        saveData();
        registerRecord();
    } else if (packet && packet == mGiveCharmRequest) {
        mGiveCharmRequest.reset();
        // The count is moved locally by one, as nothing is read from the reply but its status.
        if (status == 0) {
            ++mCharm;
            mCharmState = 1;
        }
    } else if (packet && packet == mCancelCharmRequest) {
        mCancelCharmRequest.reset();
        if (status == 0) {
            if (mCharm > 0) --mCharm; // never below 0
            mCharmState = 0;
        }
    } else if (packet && packet == mAddFollowingRequest) {
        mAddFollowingRequest.reset();
        // Success keeps the 1 that addFollowing set and failure goes back to 0. Either way
        // shareRelation gives the outcome a fresh stamp, so records that took the early value take
        // this one as well.
        mRelation = status == 0 ? 1 : 0;
        if (status == 0) moveFansCount(+1);
        shareRelation();
    } else if (packet && packet == mCancelFollowRequest) {
        mCancelFollowRequest.reset();
        // The mirror case: a refused unfollow puts the relation back to 1 and leaves the fans
        // count as it was.
        mRelation = status == 0 ? 0 : 1;
        if (status == 0) moveFansCount(-1);
        shareRelation();
    }
    notifyDelegates();
}

// --- The per-user cache

std::string ZRUser::cacheFilePath() const {
    auto current = ZRCoreServices::currentUser();
    if (!current || current->usersDirectory().empty()) return {};
    return current->usersDirectory() + "/" + std::to_string(static_cast<unsigned long>(mUserId)) + ".plist";
}

void ZRUser::saveData() {
    // loadData accepts a file only if it has an id and a name, so a record lacking either is not
    // written.
    if (mUserId == 0 || !mNickName || mNickName->empty()) return;
    auto current = ZRCoreServices::currentUser();
    // Nothing is written before the signed-in user's users directory exists.
    if (!current || current->usersDirectory().empty() || !pf::FileUtil::isDirectory(current->usersDirectory())) return;
    // infoDictionary is virtual, so a subclass that overrides it decides what its file holds.
    if (!pf::PropertyList::writeToFile(infoDictionary(), cacheFilePath()))
        pf::Logger::log("ZRUser", "cannot save the user to " + cacheFilePath());
}

void ZRUser::loadData() {
    if (mUserId == 0) return;
    auto current = ZRCoreServices::currentUser();
    if (!current || current->userId() == 0) return;
    const std::string path = cacheFilePath();
    auto stored =
        path.empty() ? nullptr : pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(path));
    const auto storedName = stored ? text(stored->objectForKey("petName")) : std::nullopt;
    // A file without a usable id or name counts as no file, and the profile is requested from the
    // server instead.
    if (stored && u32(stored->objectForKey("userId")) != 0 && storedName && !storedName->empty()) {
        // What the cache file says is older than anything a reply or an action told another record of the user.
        const auto stamps = std::tuple{mRelationStamp, mCountsStamp, mAgeStamp, mPlaceStamp, mBlackStamp};
        updateValuesFromDictionary(stored);
        // The read above gave the groups fresh stamps; the old ones are put back. On a new record
        // they are 0 again, so registerRecord lets any stamped record overrule the cached values.
        std::tie(mRelationStamp, mCountsStamp, mAgeStamp, mPlaceStamp, mBlackStamp) = stamps;
    } else
        requestUserInfo();
}

// --- Values

void ZRUser::updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& d) {
    if (d) {
        // An absent key keeps the field as it is, while a present key with a value of the wrong
        // type resets it to its default. Partial dictionaries can therefore be applied on top of
        // each other.
        auto has = [&](const char* key) { return d->objectForKey(key) != nullptr; };
        auto value = [&](const char* key) { return d->objectForKey(key); };
        if (has("userId")) mUserId = u32(value("userId"));
        if (has("petName")) mNickName = text(value("petName"));
        if (has("sex")) mGender = static_cast<std::uint8_t>(u32(value("sex")));
        if (has("age")) {
            mAge = u32(value("age"));
            mAgeStamp = UserRegistry::nextStamp();
        }
        if (has("pic")) mAvatarURL = text(value("pic"));
        if (has("signature")) mSignature = text(value("signature"));
        if (has("backgroundUrl")) mThemeURL = text(value("backgroundUrl"));
        // Both coordinates are kept as text with six decimals, whether sent as number or string:
        // 31.5 becomes "31.500000". A value of any other type becomes "0.000000".
        for (auto [key, field] : {std::pair<const char*, std::optional<std::string>*>{"lat", &mLatitude},
                                  std::pair<const char*, std::optional<std::string>*>{"lon", &mLongitude}}) {
            if (!has(key)) continue;
            const pf::Id v = value(key);
            const bool numeric = pf::is<pf::Number>(v) || pf::is<pf::String>(v);
            *field = format("%f", static_cast<double>(numeric ? pf::floatValue(v) : 0.0f));
        }
        if (has("fans")) mFansCount = u32(value("fans"));
        if (has("attentions")) mFollowCount = u32(value("attentions"));
        if (has("flowers")) mPraiseCount = u32(value("flowers"));
        // The three counts share one stamp and travel together in registerRecord, even if the
        // dictionary brought only one of them.
        if (has("fans") || has("attentions") || has("flowers")) mCountsStamp = UserRegistry::nextStamp();
        if (has("isUpload")) mPublishedOnce = boolean(value("isUpload"));
        if (has("blackState")) mBlocked = boolean(value("blackState"));
        if (has("relation")) {
            mRelation = u32(value("relation"));
            mRelationStamp = UserRegistry::nextStamp();
        }
        if (has("distance")) {
            const pf::Id v = value("distance");
            const auto s = text(v);
            // Empty text means that no distance was sent: the old distance, its flag and its stamp
            // all stay.
            if (pf::is<pf::Number>(v) || (s && !s->empty())) {
                mDistance = static_cast<float>(pf::doubleValue(v));
                mHasDistance = true;
                mPlaceStamp = UserRegistry::nextStamp();
            }
        }
        // "loginDate" goes first, and "update_time" stands in only when it is absent. The latter
        // is also kept in its own field further down.
        if (has("loginDate"))
            mLoginDate = text(value("loginDate"));
        else if (has("update_time"))
            mLoginDate = text(value("update_time"));
        // An empty list does not clear the videos; only a list with entries replaces them.
        if (auto list = d->arrayForKey("videoList"); list && list->count() > 0) {
            mAryVideos.clear();
            for (const pf::Id& entry : *list)
                if (auto movie = ZRMovie::initWithDictionary(pf::as<pf::Dictionary>(entry)))
                    mAryVideos.push_back(movie);
        }
        if (has("url")) mVideoURL = text(value("url"));
        if (has("videoPic")) mSnapshotURL = text(value("videoPic"));
        if (has("frame")) mSnapshotFrame = u32(value("frame"));
        if (has("charmValue")) mCharm = u32(value("charmValue"));
        if (has("charmState")) mCharmState = u32(value("charmState"));
        if (has("isblack")) {
            mIsblack = boolean(value("isblack"));
            mBlackStamp = UserRegistry::nextStamp();
        }
        if (has("flowerId")) mPraiseId = u32(value("flowerId"));
        if (has("flowerNum")) mPraiseNum = u32(value("flowerNum"));
        if (has("update_time")) mUpdateTime = text(value("update_time"));
    }
    // Runs for a null dictionary too, so the display texts are rebuilt and the observers told in
    // any case.
    prepareForDisplay();
}

void ZRUser::updateValuesFromUser(const std::shared_ptr<ZRUser>& source) {
    if (!source) return;
    mUserId = source->mUserId;
    mNickName = source->mNickName;
    mGender = source->mGender;
    mAge = source->mAge;
    mAvatarURL = source->mAvatarURL;
    mSignature = source->mSignature;
    mLatitude = source->mLatitude;
    mLongitude = source->mLongitude;
    mFansCount = source->mFansCount;
    mFollowCount = source->mFollowCount;
    mPraiseCount = source->mPraiseCount;
    mPublishedOnce = source->mPublishedOnce;
    mRelation = source->mRelation;
    // The stamps are copied with their values, so the copy counts as exactly as new as its source
    // and registering it does not make old values win.
    mRelationStamp = source->mRelationStamp;
    mCountsStamp = source->mCountsStamp;
    mAgeStamp = source->mAgeStamp;
    mPlaceStamp = source->mPlaceStamp;
    mBlocked = source->mBlocked;
    mThemeURL = source->mThemeURL;
    mDistance = source->mDistance;
    mHasDistance = source->mHasDistance;
    mLoginDate = source->mLoginDate;
    if (!source->mAryVideos.empty()) {
        // Movies are updated in place, so whoever holds one sees the new values. With one movie
        // here and three in the source, two blank ones are added first and then all three are
        // filled.
        while (mAryVideos.size() < source->mAryVideos.size())
            mAryVideos.push_back(ZRMovie::init());
        for (std::size_t i = 0; i < source->mAryVideos.size(); ++i)
            mAryVideos[i]->updateValuesFromMovie(source->mAryVideos[i]);
    }
    mVideoURL = source->mVideoURL;
    mSnapshotFrame = source->mSnapshotFrame;
    mCharm = source->mCharm;
    prepareForDisplay();
}

void ZRUser::prepareForDisplay() {
    // Cleared first, so a user who lost the avatar does not keep the old thumbnail address.
    mAvatarThumbnailURL.reset();
    if (mAvatarURL) mAvatarThumbnailURL = imageViewURL(*mAvatarURL, scaledSide(55));
    // An age of 0 means unknown and is shown as "20"; mAge itself stays 0.
    mAgeForDisplay = std::to_string(static_cast<unsigned long>(mAge == 0 ? 20 : mAge));
    if (!mLoginDate || mLoginDate->empty())
        mDateForDisplay.clear();
    else
        mDateForDisplay = relativeTimeStringFromDateText(*mLoginDate);
    mSignatureForDisplay =
        (mSignature && !mSignature->empty()) ? *mSignature : pf::localizedString("DEFAULT_SIGNATURE");
    // Callers that end in prepareForDisplay need no notification of their own.
    notifyDelegates();
}

// The keys are the ones updateValuesFromDictionary reads, so the two must change together. The
// counts, the video list and the black-list flags are not written, and loading the file leaves
// them untouched.
void ZRUser::addUserKeys(pf::MutableDictionary& d) const {
    d.setObject(pf::Number::numberWithUnsignedInt(mUserId), "userId");
    setText(d, "petName", mNickName);
    d.setObject(pf::Number::numberWithUnsignedInt(mAge), "age");
    setText(d, "pic", mAvatarURL);
    d.setObject(pf::Number::numberWithFloat(mDistance), "distance");
    d.setObject(pf::Number::numberWithUnsignedInt(mGender), "sex");
    setText(d, "signature", mSignature);
    setText(d, "lat", mLatitude);
    setText(d, "lon", mLongitude);
    setText(d, "loginDate", mLoginDate);
    setText(d, "backgroundUrl", mThemeURL);
    setText(d, "url", mVideoURL);
    d.setObject(pf::Number::numberWithUnsignedInt(mRelation), "relation");
    d.setObject(pf::Number::numberWithUnsignedInt(mSnapshotFrame), "frame");
    d.setObject(pf::Number::numberWithUnsignedInt(mCharm), "charmValue");
    d.setObject(pf::Number::numberWithUnsignedInt(mCharmState), "charmState");
}

std::shared_ptr<pf::Dictionary> ZRUser::infoDictionary() const {
    auto d = pf::MutableDictionary::create();
    addUserKeys(*d);
    return d;
}

std::optional<std::string> ZRUser::avatarURLForSize(unsigned points) const {
    if (!mAvatarURL) return std::nullopt;
    // The size is in points and is multiplied by the screen scale: 55 points at scale 2 ask for
    // 110 pixels.
    return imageViewURL(*mAvatarURL, scaledSide(points));
}

std::optional<std::string> ZRUser::snapshotURLForSize(double points) const {
    return thumbnailURL(mSnapshotURL, mVideoURL, mSnapshotFrame, points);
}

float ZRUser::height() const {
    if (mAryVideos.empty() || !mAryVideos.front()) return 390.0f;
    return mAryVideos.front()->height();
}

bool ZRUser::isValid() const {
    return mUserId != 0 && mNickName && !mNickName->empty();
}

void ZRUser::setAryVideos(const std::vector<std::shared_ptr<ZRMovie>>& videos) {
    mAryVideos.clear();
    // Null entries are dropped, because other methods use the list's movies without checking them.
    for (const auto& video : videos)
        if (video) mAryVideos.push_back(video);
}

// --- One state a user

bool ZRUser::isSignedInUser() const {
    auto current = ZRCoreServices::currentUser();
    // Id 0 matches nobody, so a record without an id is not taken for the signed-in user's.
    return current && mUserId != 0 && current->userId() == mUserId;
}

std::vector<std::shared_ptr<ZRUser>> ZRUser::otherRecords() const {
    // The id is compared again at lookup, which leaves out records whose user id changed after
    // they were registered. The returned pointers keep the records alive while the caller works on
    // them.
    return UserRegistry::shared().recordsWithId(mUserId, this, [](const ZRUser& user) { return user.mUserId; });
}

void ZRUser::forgetRegisteredRecords() {
    // Only the table is emptied. Records still alive keep their values and stamps, and they share
    // again once they are registered anew.
    UserRegistry::shared().clear();
}

void ZRUser::registerRecord() {
    if (mUserId == 0) return;
    auto me = std::dynamic_pointer_cast<ZRUser>(self());
    if (!me) return;
    // Adding a record twice is harmless, so this can be called whenever the record may have
    // changed.
    UserRegistry::shared().add(mUserId, me);
    auto all = otherRecords();
    if (all.empty()) return;
    all.push_back(me);
    std::vector<ZRUser*> changed;
    // A record that takes several groups is listed once, so its observers are told once.
    auto note = [&changed](ZRUser* user) {
        if (std::find(changed.begin(), changed.end(), user) == changed.end()) changed.push_back(user);
    };
    // Each group of values goes with the newest stamp among the records.
    auto newest = [&all](std::uint64_t ZRUser::*stamp) {
        ZRUser* best = nullptr;
        // Stamp 0 means never learnt and cannot be a source. On equal stamps the first record
        // found stays, which makes no difference because equal stamps copy nothing.
        for (const auto& user : all)
            if (user.get()->*stamp != 0 && (!best || user.get()->*stamp > best->*stamp)) best = user.get();
        return best;
    };
    // Copies the group's values from the record with the newest stamp into every older one.
    auto spread = [&](std::uint64_t ZRUser::*stamp, auto copy) {
        ZRUser* source = newest(stamp);
        if (!source) return;
        // With stamps 5, 9 and 0 the record with 9 is the source, and both others take its values
        // and its stamp.
        for (const auto& user : all)
            if (user.get() != source && user.get()->*stamp < source->*stamp) {
                copy(*user, *source);
                // Passing on the stamp ends the exchange: the next call finds equal stamps, copies
                // nothing and tells nobody.
                user.get()->*stamp = source->*stamp;
                note(user.get());
            }
    };
    spread(&ZRUser::mRelationStamp, [](ZRUser& to, const ZRUser& from) { to.mRelation = from.mRelation; });
    spread(&ZRUser::mCountsStamp, [](ZRUser& to, const ZRUser& from) {
        to.mFansCount = from.mFansCount;
        to.mFollowCount = from.mFollowCount;
        to.mPraiseCount = from.mPraiseCount;
    });
    spread(&ZRUser::mAgeStamp, [](ZRUser& to, const ZRUser& from) { to.mAge = from.mAge; });
    spread(&ZRUser::mBlackStamp, [](ZRUser& to, const ZRUser& from) { to.mIsblack = from.mIsblack; });
    spread(&ZRUser::mPlaceStamp, [](ZRUser& to, const ZRUser& from) {
        to.mDistance = from.mDistance;
        to.mHasDistance = from.mHasDistance;
        // The login time travels with the distance, but an empty one does not erase what the other
        // record knows.
        if (from.mLoginDate && !from.mLoginDate->empty()) to.mLoginDate = from.mLoginDate;
    });
    // Done after all groups are copied, so no observer sees a record with only some of its new
    // values. The pointers stay valid because `all` still holds the records.
    for (ZRUser* user : changed) user->prepareForDisplay();
}

void ZRUser::shareRelation() {
    // mRelation must be set before this call. Without the fresh stamp, registerRecord could
    // overwrite it with an older relation from another record.
    mRelationStamp = UserRegistry::nextStamp();
    registerRecord();
}

void ZRUser::setBlackListed(bool black) {
    auto keepAlive = self();
    // Registering first brings in the newest relation, so the test for a follow to end does not
    // rest on a stale value.
    registerRecord();
    const bool endsFollow = black && mRelation != 0;
    // One stamp serves all the records: they agree already, so a later registerRecord has nothing
    // to copy between them.
    const std::uint64_t stamp = UserRegistry::nextStamp();
    // These shared pointers keep the records behind the raw pointers in `all` alive to the end of
    // the method.
    auto others = otherRecords();
    std::vector<ZRUser*> all{this};
    for (const auto& user : others) all.push_back(user.get());
    for (ZRUser* user : all) {
        user->mIsblack = black;
        user->mBlocked = black;
        user->mBlackStamp = stamp;
    }
    if (endsFollow) {
        // The relation is cleared on this record only; shareRelation carries it to the others,
        // while moveFansCount reaches them by itself.
        mRelation = 0;
        moveFansCount(-1);
        shareRelation();
    }
    for (ZRUser* user : all) user->prepareForDisplay();
}

void ZRUser::moveFansCount(int delta) {
    // Only the sign of delta counts, and the step is one. A count of 0 stays 0 on the way down,
    // where the unsigned value would otherwise wrap to 4294967295.
    auto move = [delta](std::uint32_t count) {
        if (delta < 0) return count > 0 ? count - 1 : 0u;
        return count + 1;
    };
    mFansCount = move(mFansCount);
    // Each record moves its own count and no stamp changes, so counts from a later server reply
    // carry a newer stamp and replace these.
    for (const auto& user : otherRecords()) {
        user->mFansCount = move(user->mFansCount);
        user->prepareForDisplay();
    }
    // The signed-in user's follow count moves in the same direction, and that record's observers
    // are told.
    if (auto current = ZRCoreServices::currentUser(); current && current.get() != this) {
        current->mFollowCount = move(current->mFollowCount);
        current->prepareForDisplay();
    }
    prepareForDisplay();
}

// --- Distances

bool ZRUser::devicePositionKnown() {
    auto source = ZRCoreServices::positionSource();
    return !source || source->latestLocation().isValid();
}

std::string ZRUser::distanceText(bool hasDistance, float distance) {
    if (!hasDistance) return pf::localizedString("UNKNOWN");
    // Anything below the smallest shown step, 0 included, reads "0.01km". Otherwise 12.5 gives
    // "12.50km", and from 10000 on one decimal is left: 12000 gives "12000.0km".
    if (distance < 0.01f) return "0.01km";
    if (distance < 10000.0f) return format("%.2fkm", distance);
    return format("%.1fkm", distance);
}

std::string ZRUser::distanceForDisplay() const {
    // The device position is checked before ownership, so even the signed-in user's own record
    // reads "UNKNOWN" without it.
    if (!devicePositionKnown()) return distanceText(false, 0);
    if (isSignedInUser()) return distanceText(true, 0);
    return distanceText(mHasDistance, mDistance);
}

std::string ZRUser::lbsInfoForDisplay() const {
    if (!mLoginDate || mLoginDate->empty()) return distanceForDisplay();
    // Repeats the conditions of distanceForDisplay, so that "UNKNOWN" stands alone and no login
    // time is put after it. With a known distance the two are joined by two spaces.
    const bool known = devicePositionKnown() && (mHasDistance || isSignedInUser());
    return known ? distanceForDisplay() + "  " + mDateForDisplay : pf::localizedString("UNKNOWN");
}
