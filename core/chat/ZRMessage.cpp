/*
 * Reads a chat message from a server dictionary, works out its peer, prepares what a chat row
 * shows of it and turns it into a send request. The peer record, the date text and the text height
 * are made on first use and kept in the message. The message observes its peer record, so that
 * updates are saved, and detaches when it is destroyed. The upload callbacks change the upload
 * fields and tell the delegate; a finished upload also commits the message through MessagesMgr.
 */
#include "core/chat/ZRMessage.h"

#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRPacketSendMessageSend.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/ui/base/TextMeasurer.h"
#include "widgets/util/AppUtils.h"
#include "widgets/util/UtilFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kVideoCellHeight = 208.0f;
constexpr float kTextCellMargin = 46.0f;
constexpr float kTextWidth = 170.0f;

// A number is accepted and turned into its text; a missing key or a value of another type gives no
// text, which callers can tell from an empty one.
std::optional<std::string> textForKey(const std::shared_ptr<pf::Dictionary>& d, const char* key) {
    auto value = d->objectForKey(key);
    if (pf::is<pf::String>(value)) return value->stringValue();
    if (pf::is<pf::Number>(value)) return value->stringValue();
    return std::nullopt;
}

std::uint32_t unsignedForKey(const std::shared_ptr<pf::Dictionary>& d, const char* key) {
    auto value = d->objectForKey(key);
    // The type check comes before the conversion, so a missing key or a nested container reads as
    // 0.
    if (!pf::is<pf::Number>(value) && !pf::is<pf::String>(value)) return 0;
    return static_cast<std::uint32_t>(value->unsignedLongLongValue());
}

std::uint32_t integerForKey(const std::shared_ptr<pf::Dictionary>& d, const char* key) {
    auto value = d->objectForKey(key);
    if (!pf::is<pf::Number>(value) && !pf::is<pf::String>(value)) return 0;
    return static_cast<std::uint32_t>(value->integerValue());
}

} // namespace

std::uint32_t ZRChatTimeInterval(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    auto date = AppUtils::dateFromString(*text);
    if (!date) return 0;
    const double seconds = date->timeIntervalSince1970();
    // The negated comparison also turns away NaN, and 4294967296 is 2 to the power 32, so the cast
    // below stays in range. Times before 1970 give 0, and fractions are cut: 12.9 becomes 12.
    if (!(seconds >= 0) || seconds >= 4294967296.0) return 0;
    return static_cast<std::uint32_t>(seconds);
}

std::string ZRChatTimeText(double secondsSince1970) {
    pf::DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
    return formatter.stringFromDate(pf::Date::dateWithTimeIntervalSince1970(secondsSince1970));
}

std::string ZRChatNowText() {
    return ZRChatTimeText(pf::Date::date()->timeIntervalSince1970());
}

std::uint32_t ZRChatMyUserId() {
    auto me = ZRCoreServices::currentUser();
    return me ? me->userId() : 0;
}

std::shared_ptr<ZRMessage> ZRMessage::create() {
    return std::shared_ptr<ZRMessage>(new ZRMessage());
}

std::shared_ptr<ZRMessage> ZRMessage::initWithDictionary(const std::shared_ptr<pf::Dictionary>& d) {
    auto message = create();
    if (!d) return message;
    message->mSenderId = unsignedForKey(d, "senderId");
    message->mReceiverId = unsignedForKey(d, "receiverId");
    message->mMsgType = unsignedForKey(d, "msgType");
    message->mMsgId = unsignedForKey(d, "msgId");
    message->mCreateTime = textForKey(d, "sendTime");
    message->mFrame = integerForKey(d, "frame");
    message->mWindowState = integerForKey(d, "windowState");
    message->mAvatarUrl = textForKey(d, "avatarUrl");
    // The key and the field have different names; send() writes the field back as the top state.
    message->mFirstChat = integerForKey(d, "topState");
    // A video's address and a text's words share mContent, so mMsgType must be read before this
    // line.
    message->mContent = textForKey(d, message->mMsgType == kTypeVideo ? "url" : "content");
    if (auto snapshot = textForKey(d, "videoPic")) message->mSnapshotUrl = snapshot;
    return message;
}

ZRMessage::~ZRMessage() {
    // The peer user may outlive the message: it must not keep a dangling observer.
    // Our entry has expired by now: detaching the null observer removes an expired entry.
    if (mPeerUser) mPeerUser->detachDelegate(nullptr);
}

// With nobody signed in the own id is 0, so a message with a nonzero sender takes that sender as
// its peer.
std::uint32_t ZRMessage::peerUserId() const {
    return mSenderId != ZRChatMyUserId() ? mSenderId : mReceiverId;
}

std::shared_ptr<ZRUser> ZRMessage::peerUser() {
    if (!mPeerUser) {
        const std::uint32_t peer = peerUserId();
        if (peer != 0) {
            mPeerUser = ZRUser::initWithUserId(peer);
            // Attached before the load, so that changes told from then on reach recordDidUpdate.
            // mPeerUser is already set at this point because that method compares the record with
            // it.
            if (auto me = selfAs<ZRRecordDelegate>()) mPeerUser->attachDelegate(me);
            mPeerUser->loadData();
            // A peer never seen while connected has no record yet: the peer's own messages carry its avatar, which
            // shows until the server's answer tells more.
            const bool fromPeer = mSenderId == peer;
            // One's own message carries one's own avatar, which must not end up on the peer. An
            // avatar the record already has is kept.
            if (fromPeer && mAvatarUrl && !mAvatarUrl->empty() && mPeerUser->avatarURL().value_or("").empty())
                mPeerUser->updateValuesFromDictionary(pf::dict({{"pic", pf::str(*mAvatarUrl)}}));
        }
    }
    return mPeerUser;
}

void ZRMessage::recordDidUpdate(const std::shared_ptr<ZRRecord>& record) {
    // The cast to the base class makes both sides addresses of the same ZRRecord part, so the test
    // is for identity; updates of other records are not saved here.
    if (mPeerUser && record.get() == static_cast<ZRRecord*>(mPeerUser.get())) mPeerUser->saveData();
}

std::string ZRMessage::distanceForDisplay() const {
    // The rows' rule: one's own messages were sent from the device's position, nothing is known without one.
    if (!ZRUser::devicePositionKnown()) return ZRUser::distanceText(false, 0);
    // The test against 0 keeps a message without a sender from passing as one's own while nobody
    // is signed in.
    const std::uint32_t me = ZRChatMyUserId();
    if (me != 0 && mSenderId == me) return ZRUser::distanceText(true, 0);
    return ZRUser::distanceText(mHasDistance, mDistance);
}

std::string ZRMessage::dateForDisplay() {
    if (!mDateForDisplay.empty()) return mDateForDisplay;
    // Nothing is kept for a message without a time, so a time set later is still put into words.
    if (!mCreateTime || mCreateTime->empty()) return std::string();
    mDateForDisplay = relativeTimeStringFromDateText(*mCreateTime);
    return mDateForDisplay;
}

void ZRMessage::updateTimeInterval() {
    // 0 means not worked out yet, so a value that was already set is kept, and a time that does
    // not parse is tried again on the next call.
    if (mTimeInterval == 0 && mCreateTime && !mCreateTime->empty()) mTimeInterval = ZRChatTimeInterval(mCreateTime);
}

// Asks for the stored snapshot when there is one, else for a frame of the video itself. With side
// 300 and scale 2 the snapshot is requested at 600 by 600 pixels, while the video frame is capped
// at 480 by 480.
std::optional<std::string> ZRMessage::snapshotURLForSize(std::int32_t side) const {
    if (mMsgType != kTypeVideo) return std::nullopt;
    const int px = static_cast<int>(static_cast<float>(side) * ZRCoreServices::screenScale());
    // The longer of the two suffixes takes at most 56 characters even with the widest numbers, so
    // it is not cut off.
    char suffix[96];
    if (mSnapshotUrl) {
        std::snprintf(suffix, sizeof suffix, "?imageView/1/w/%d/h/%d/q/100", px, px);
        return *mSnapshotUrl + suffix;
    }
    if (!mContent) return std::nullopt;
    const unsigned capped = static_cast<unsigned>(std::min(px, 480));
    std::snprintf(suffix, sizeof suffix, "?vframe/png/offset/%d/w/%u/h/%u", static_cast<int>(mFrame), capped, capped);
    return *mContent + suffix;
}

float ZRMessage::fullHeight() const {
    if (mMsgType == kTypeVideo) return kVideoCellHeight;
    if (!mContent || mContent->empty()) return kTextCellMargin;
    const pf::UIFont font = ZRCoreServices::systemFont16();
    auto& measurer = pf::TextMeasurer::shared();
    // A height holds just for the measurer that produced it, hence the comparison of addresses.
    // The setters of content and type drop the height; code that changes a text's mContent
    // directly must do the same.
    if (mFullHeight && mFullHeightMeasurer == &measurer) return *mFullHeight;
    const pf::TextBox box =
        measurer.layout(*mContent, font, pf::textUnitsFromPoints(kTextWidth), pf::UILineBreakModeWordWrap, 0);
    // Every line: the bubble shows the whole text, however long (the list scrolls).
    double height = 0;
    for (const pf::LineBox& line : box.lines) height += pf::pointsFromTextUnits(line.h);
    // The sum is rounded up, not the single lines: three lines of 19.2 points make 57.6, rounded
    // to 58, and with the margin of 46 the row is 104 high.
    mFullHeight = std::ceil(static_cast<float>(height)) + kTextCellMargin;
    mFullHeightMeasurer = &measurer;
    return *mFullHeight;
}

bool ZRMessage::isEqual(const pf::Object& other) const {
    if (&other == this) return true;
    const auto* message = dynamic_cast<const ZRMessage*>(&other);
    return message != nullptr && message->mSenderId == mSenderId && message->mMsgId == mMsgId;
}

// Built from the same two fields isEqual compares, so equal messages hash alike. With a 64-bit
// size the sender fills the upper half and the id the lower: sender 5 and id 7 give 5 * 2^32 + 7.
std::size_t ZRMessage::hash() const {
    return (static_cast<std::size_t>(mSenderId) << 32) ^ mMsgId;
}

// Leaves the message's state alone: callers set it to sending beforehand, and a receipt settles it
// later.
void ZRMessage::send() const {
    auto packet = ZRPacketSendMessageSend::create();
    // The sender is whoever is signed in at the time of the call, not mSenderId.
    packet->setSenderId(ZRChatMyUserId());
    packet->setReceivedId(mReceiverId);
    packet->setMsgType(mMsgType);
    packet->setMsgId(mMsgId);
    if (mMsgType == kTypeText)
        packet->setContent(mContent);
    else
        packet->setUrl(mContent);
    packet->setFrame(mFrame);
    packet->setWindowState(mWindowState);
    packet->setTopState(mFirstChat);
    packet->setSnapshotUrl(mSnapshotUrl);
    if (auto center = NFNetworkCenter::sharedCenter()) center->sendPacket(packet);
}

void ZRMessage::startUpload(const pf::Id& /*uploader*/) {
    if (auto d = delegate()) d->msgInfoUploadStartUpload();
}

void ZRMessage::qnUploadSucceeded(const std::string& name, const std::string& /*hash*/) {
    // The base address and the object name are joined without a separator, so the configured base
    // has to end with whatever belongs between them.
    mContent = pf::Bundle::main()->infoString(kPrivateBucketBaseKey) + name;
    // Upload states are separate from the message states: here 2 is uploaded and 3 is failed,
    // while in mState 2 is sending and 3 is delivered.
    mMsgUploadState = 2;
    if (auto d = delegate()) d->msgInfoUploadSuccess();
    // Comes after mContent is set, so that the message is committed with its final address.
    MessagesMgr::sharedInstance()->commitMessage(std::static_pointer_cast<ZRMessage>(self()));
}

void ZRMessage::qnUploadProgress(float percent) {
    mUploadPercent = percent;
    if (auto d = delegate()) d->msgInfoUploadProgress(percent);
}

// Changes the upload state alone; mState stays as it was and nothing is committed here.
void ZRMessage::qnUploadFailed(const pf::Id& /*uploader*/, const std::string& error) {
    mMsgUploadState = 3;
    if (auto d = delegate()) d->msgInfoUploadFail(error);
}
