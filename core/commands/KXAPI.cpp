/*
 * Turns each call from the app into one request packet and gives it to the shared network centre.
 * A method creates the packet, copies its arguments into the fields, adds fixed values such as the
 * page size, and ends in send(). The methods return nothing, so a caller does not get the server's
 * answer from here. No state is kept between calls; the signed-in user and the latest location are
 * read from ZRCoreServices when a request needs them. reportVUzudBindData() is the one method that
 * may end without sending.
 */
#include "core/commands/KXAPI.h"

#include "core/chat/ZRPacketSendMessageSend.h"

#include "core/commands/ZRPacketAddFollowingSend.h"
#include "core/commands/ZRPacketAddToBlackListSend.h"
#include "core/commands/ZRPacketAttentionSend.h"
#include "core/commands/ZRPacketBlackListSend.h"
#include "core/commands/ZRPacketBlackStateSend.h"
#include "core/commands/ZRPacketCancelBlackListSend.h"
#include "core/commands/ZRPacketCancelFollowSend.h"
#include "core/commands/ZRPacketDeleteNoticeSend.h"
#include "core/commands/ZRPacketDeleteVideoSend.h"
#include "core/commands/ZRPacketDislikeStatisticsSend.h"
#include "core/commands/ZRPacketFansListSend.h"
#include "core/commands/ZRPacketFindUserSend.h"
#include "core/commands/ZRPacketFollowFansCountSend.h"
#include "core/commands/ZRPacketFollowListSend.h"
#include "core/commands/ZRPacketFollowedActivitiesSend.h"
#include "core/commands/ZRPacketGiveDislikeSend.h"
#include "core/commands/ZRPacketGivePraiseSend.h"
#include "core/commands/ZRPacketIncreaseVideoPlayTimesSend.h"
#include "core/commands/ZRPacketModifyPwdSend.h"
#include "core/commands/ZRPacketMovieStateSend.h"
#include "core/commands/ZRPacketNearbyActivitiesSend.h"
#include "core/commands/ZRPacketNearbyUsersSend.h"
#include "core/commands/ZRPacketNoticesSend.h"
#include "core/commands/ZRPacketPraiseStatisticsSend.h"
#include "core/commands/ZRPacketReportSend.h"
#include "core/commands/ZRPacketSetPrivacySend.h"
#include "core/commands/ZRPacketSubmitCommentSend.h"
#include "core/commands/ZRPacketUpdateUserInfoSend.h"
#include "core/commands/ZRPacketUploadVideoSend.h"
#include "core/commands/ZRPacketUserActivitiesSend.h"
#include "core/commands/ZRPacketUserFeedbackSend.h"
#include "core/commands/ZRPacketUserPraiseStatisticsSend.h"
#include "core/commands/ZRPacketUserProfileSend.h"
#include "core/commands/ZRPacketVUzudSend.h"
#include "core/commands/ZRPacketVideoCommentsSend.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRPacketCheckAccountSend.h"
#include "core/packets/ZRPacketRetrievePasswordSend.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"

namespace {

// The one way out to the network for every request here. It takes the base type, so any packet
// class derived from it can be passed.
void send(const std::shared_ptr<ZRPacketSendBase>& request) {
    NFNetworkCenter::sharedCenter()->sendPacket(request);
}

// Starts a request for a list. T must offer a static create(), setPageSize() and setPage(). The
// request comes back unsent, so the caller can still add its own fields, such as a movie id,
// before send().
template <class T> std::shared_ptr<T> paged(std::uint32_t pageSize, std::uint32_t page) {
    auto request = T::create();
    request->setPageSize(pageSize);
    request->setPage(page);
    return request;
}

ZRCoordinate latestOrZero() {
    // The 0, 0 pair is the fallback position, so callers can fill in a coordinate without a check
    // of their own.
    return ZRCoreServices::latestLocation(ZRCoordinate{0, 0});
}

// The signed-in user's theme address, none without a signed-in user.
std::optional<std::string> signedInThemeURL() {
    // Looked up once and held, so the test and the read below concern the same user.
    auto me = ZRCoreServices::currentUser();
    return me ? me->themeURL() : std::nullopt;
}

// Folds three cases into one answer: no dictionary, no text under the key, and an empty text all
// give none. A text of blanks counts as present, since nothing is trimmed.
std::optional<std::string> nonEmptyText(const std::shared_ptr<pf::Dictionary>& d, const char* key) {
    auto s = d ? d->stringForKey(key) : nullptr;
    if (!s || s->utf8().empty()) return std::nullopt;
    return s->utf8();
}

} // namespace

void KXAPI::checkAccount(const Text& account) {
    auto request = ZRPacketCheckAccountSend::create();
    request->setAccount(account);
    send(request);
}

void KXAPI::setPrivacy(std::uint32_t privacy, std::uint32_t moviePrivacy) {
    auto request = ZRPacketSetPrivacySend::create();
    request->setPrivacy(privacy);
    request->setMoviePrivacy(moviePrivacy);
    send(request);
}

void KXAPI::getNearByUsersWithLocation(const ZRCoordinate& location, std::uint32_t page, std::int32_t gender) {
    // A page is 24 users here, against 20 in the follow, fans and black lists. Code that works out
    // a row's page has to use the matching size.
    auto request = paged<ZRPacketNearbyUsersSend>(24, page);
    request->setCoordinate(location);
    request->setGender(gender);
    send(request);
}

void KXAPI::getUserInfo(std::uint32_t userId) {
    auto request = ZRPacketUserProfileSend::create();
    request->setUserId(userId);
    send(request);
}

// This form has no picture argument and leaves the packet's picture unset; the other form takes
// one. The two also order their arguments differently: here sex comes before the signature and age
// last, there age comes before sex. Both are plain numbers, so the compiler does not notice a
// swap.
void KXAPI::ModifyUserInformation(std::uint32_t userId, const Text& petName, std::uint32_t sex, const Text& signature,
                                  std::uint32_t age) {
    auto request = ZRPacketUpdateUserInfoSend::create();
    request->setUserId(static_cast<std::int32_t>(userId));
    request->setPetName(petName);
    request->setSex(static_cast<std::int32_t>(sex));
    request->setSignature(signature);
    request->setAge(static_cast<std::int32_t>(age));
    // The caller does not pass the theme address, so the current one is repeated in the request.
    // Without this line an edit of the name or age would go out with the address unset.
    request->setThemeURL(signedInThemeURL());
    send(request);
}

void KXAPI::modifyThemeURL(const Text& themeURL) {
    auto request = ZRPacketUpdateUserInfoSend::create();
    auto me = ZRCoreServices::currentUser();
    // The same update packet serves all profile edits, so the signed-in user's present values are
    // copied in beside the new address. The picture is not among them. Without a signed-in user
    // the request still goes out, carrying the theme address alone.
    if (me) {
        request->setUserId(static_cast<std::int32_t>(me->userId()));
        request->setPetName(me->nickName());
        request->setSex(me->gender());
        request->setSignature(me->signature());
        request->setAge(static_cast<std::int32_t>(me->age()));
    }
    request->setThemeURL(themeURL);
    // Changes none of the user's fields and prepares its display again.
    if (me) me->updateValuesFromDictionary(nullptr);
    send(request);
}

void KXAPI::uploadVideo(const Text& videoURL, const Text& title, std::int32_t frame) {
    auto request = ZRPacketUploadVideoSend::create();
    request->setVideoUrl(videoURL);
    // An absent title becomes an empty text, so the packet always gets a title; the address above
    // is handed on as it is, absent or not.
    request->setVideoTitle(title.value_or(""));
    request->setVideoFrame(frame);
    send(request);
}

void KXAPI::ModifyUserInformation(std::uint32_t userId, const Text& pic, const Text& petName, const Text& signature,
                                  std::uint32_t age, std::uint32_t sex) {
    auto request = ZRPacketUpdateUserInfoSend::create();
    request->setUserId(static_cast<std::int32_t>(userId));
    // The picture is what sets this form apart; the remaining fields match those of the shorter
    // form, including the repeated theme address.
    request->setPic(pic);
    request->setPetName(petName);
    request->setSignature(signature);
    request->setAge(static_cast<std::int32_t>(age));
    request->setThemeURL(signedInThemeURL());
    request->setSex(static_cast<std::int32_t>(sex));
    send(request);
}

void KXAPI::ModifyUserPwd(std::uint32_t userId, const Text& pwd) {
    auto request = ZRPacketModifyPwdSend::create();
    request->setUserId(static_cast<std::int32_t>(userId));
    request->setPwd(pwd);
    send(request);
}

void KXAPI::addFollow(std::uint32_t userId) {
    auto request = ZRPacketAddFollowingSend::create();
    request->setFollowingId(userId);
    send(request);
}

void KXAPI::cancelFollow(std::uint32_t userId) {
    auto request = ZRPacketCancelFollowSend::create();
    request->setFollowingId(userId);
    send(request);
}

void KXAPI::followListWithUserId(std::uint32_t userId, const ZRCoordinate& location, std::uint32_t page) {
    auto request = ZRPacketFollowListSend::create();
    request->setUserId(userId);
    request->setCoordinate(location);
    request->setPage(page);
    // The page size is fixed at 20 and not open to the caller. fansListWithUserId() uses the same
    // number, so both lists page alike.
    request->setPageSize(20);
    send(request);
}

void KXAPI::getBlackListWithPage(std::int32_t page) {
    // The page arrives signed and is sent unsigned. A negative one is not rejected but wraps
    // around: -1 would ask for page 4294967295. The same holds for the other methods that take a
    // signed page.
    send(paged<ZRPacketBlackListSend>(20, static_cast<std::uint32_t>(page)));
}

void KXAPI::addToBlackListWithUserId(std::uint32_t userId) {
    auto request = ZRPacketAddToBlackListSend::create();
    // The black list requests name the other person as the peer, whereas
    // getUserBlackStateWithUserReceiverId() names that person as the receiver.
    request->setPeerUserId(userId);
    send(request);
}

void KXAPI::cancelBlackListWithUserId(std::uint32_t userId) {
    auto request = ZRPacketCancelBlackListSend::create();
    request->setPeerUserId(userId);
    send(request);
}

void KXAPI::getAroundActivitiesWithPage(std::int32_t page) {
    // Despite the method's name, this asks for the followed activities and sends no location.
    // Videos near a position come from getNearByVideoWithLocation().
    send(paged<ZRPacketFollowedActivitiesSend>(20, static_cast<std::uint32_t>(page)));
}

void KXAPI::getUserActivitiesWithUserInfo(const std::shared_ptr<ZRUser>& user, std::int32_t size, std::int32_t page) {
    auto request = ZRPacketUserActivitiesSend::create();
    // A null user is accepted: the request is then sent without id and nickname, but with paging
    // and location.
    if (user) {
        request->setUserId(static_cast<std::int32_t>(user->userId()));
        request->setNickName(user->nickName());
    }
    // The caller chooses the page size here, unlike in the other lists. Size and page must not be
    // negative, because the casts would turn them into very large numbers.
    request->setPageSize(static_cast<std::uint32_t>(size));
    request->setPage(static_cast<std::uint32_t>(page));
    // Uses the app's latest location, not one from the caller, so two calls with equal arguments
    // can carry different coordinates.
    request->setCoordinate(latestOrZero());
    send(request);
}

void KXAPI::getUserAttentionStateWithUserReceiverId(std::uint32_t userId) {
    auto request = ZRPacketAttentionSend::create();
    request->setReceiverId(static_cast<std::int32_t>(userId));
    send(request);
}

void KXAPI::getUserBlackStateWithUserReceiverId(std::uint32_t userId) {
    auto request = ZRPacketBlackStateSend::create();
    request->setReceiverId(static_cast<std::int32_t>(userId));
    send(request);
}

void KXAPI::getVideoCommentsWithID(std::int32_t videoId, std::int32_t page) {
    // Comments come 10 to a page, the praise and dislike lists 20.
    auto request = paged<ZRPacketVideoCommentsSend>(10, static_cast<std::uint32_t>(page));
    request->setMovieId(videoId);
    send(request);
}

void KXAPI::getPraiseStatisticsWithVideoID(std::int32_t videoId, std::int32_t page) {
    auto request = paged<ZRPacketPraiseStatisticsSend>(20, static_cast<std::uint32_t>(page));
    request->setMovieId(videoId);
    send(request);
}

void KXAPI::getUserPraiseStatisticsWithUserId(std::uint32_t userId, std::uint32_t page) {
    auto request = paged<ZRPacketUserPraiseStatisticsSend>(20, page);
    // Selects by user, where getPraiseStatisticsWithVideoID() selects by movie; the two use
    // different packets.
    request->setUserId(static_cast<std::int32_t>(userId));
    send(request);
}

void KXAPI::getDislikeStatisticsWithVideoID(std::uint32_t videoId, std::uint32_t page) {
    auto request = paged<ZRPacketDislikeStatisticsSend>(20, page);
    // Movie ids are signed in the packets, while the dislike methods take them unsigned. The value
    // is kept up to 2147483647; a larger one would turn negative.
    request->setMovieId(static_cast<std::int32_t>(videoId));
    send(request);
}

void KXAPI::submitCommentWithVideoID(std::int32_t videoId, const Text& content) {
    auto request = ZRPacketSubmitCommentSend::create();
    request->setMovieId(videoId);
    request->setContent(content);
    send(request);
}

void KXAPI::submitUserFeedbackWithContent(const Text& content, const Text& contact) {
    auto request = ZRPacketUserFeedbackSend::create();
    request->setContent(content);
    request->setContact(contact);
    send(request);
}

void KXAPI::sendPraiseWithVideoID(std::int32_t videoId) {
    auto request = ZRPacketGivePraiseSend::create();
    request->setMovieId(videoId);
    send(request);
}

void KXAPI::sendDislikeWithVideoID(std::uint32_t videoId) {
    auto request = ZRPacketGiveDislikeSend::create();
    request->setMovieId(static_cast<std::int32_t>(videoId));
    send(request);
}

void KXAPI::increaseVideoPlayTimesWithID(std::int32_t videoId) {
    auto request = ZRPacketIncreaseVideoPlayTimesSend::create();
    request->setMovieId(videoId);
    send(request);
}

void KXAPI::deleteVideoWithID(std::int32_t videoId) {
    auto request = ZRPacketDeleteVideoSend::create();
    request->setMovieId(videoId);
    send(request);
}

void KXAPI::reportVideo(std::int32_t videoId) {
    auto request = ZRPacketReportSend::create();
    // The type tells the server how to read the report id, since videos and users share this
    // packet and its id field. reportVideo(7) sends type 0 with id 7, reportUser(7) sends type 1
    // with id 7, so a wrong type would report something else.
    request->setType(0);
    request->setReportId(videoId);
    send(request);
}

void KXAPI::reportUser(std::int32_t userId) {
    auto request = ZRPacketReportSend::create();
    request->setType(1);
    request->setReportId(userId);
    send(request);
}

void KXAPI::resetPasswordWithEmailAddress(const Text& email) {
    auto request = ZRPacketRetrievePasswordSend::create();
    // The address travels in the account field, the same field name that checkAccount() fills.
    request->setAccount(email);
    send(request);
}

void KXAPI::reportVUzudBindData(const pf::Id& bindData) {
    // The argument may be any object. If the conversion yields null, both lookups below answer
    // none and the method ends there.
    auto d = pf::as<pf::Dictionary>(bindData);
    const auto channel = nonEmptyText(d, "channel_id");
    const auto user = nonEmptyText(d, "user_id");
    // Both ids are needed. With "channel_id" set to "12" and "user_id" empty, nothing is sent and
    // the caller is not told.
    if (!channel || !user) return;
    auto request = ZRPacketVUzudSend::create();
    request->setChannelId(channel);
    request->setVadezUserId(user);
    send(request);
}

void KXAPI::fansListWithUserId(std::uint32_t userId, const ZRCoordinate& location, std::uint32_t page) {
    auto request = ZRPacketFansListSend::create();
    request->setUserId(userId);
    request->setCoordinate(location);
    request->setPage(page);
    request->setPageSize(20);
    send(request);
}

// The two position arguments are ignored; the request carries the app's latest location instead.
// Passing other coordinates therefore has no effect.
void KXAPI::findUser(std::uint32_t userId, const pf::Id& /*lat*/, const pf::Id& /*lon*/) {
    auto request = ZRPacketFindUserSend::create();
    request->setUserId(userId);
    request->setCoordinate(latestOrZero());
    // Page 1 with a size of 1 asks for a single record, because the user id already names the
    // person wanted.
    request->setPageSize(1);
    request->setPage(1);
    send(request);
}

void KXAPI::getNearByVideoWithLocation(const ZRCoordinate& location, std::uint32_t page, std::int32_t gender,
                                       std::int32_t type) {
    auto request = ZRPacketNearbyActivitiesSend::create();
    request->setCoordinate(location);
    request->setPageSize(20);
    request->setPage(page);
    request->setGender(gender);
    // Gender and type are handed on without a range check, so the caller has to know which values
    // the server accepts.
    request->setType(type);
    send(request);
}

void KXAPI::getNoticesWithPage(std::int32_t page) {
    // Notices use pages of 10, like the video comments.
    send(paged<ZRPacketNoticesSend>(10, static_cast<std::uint32_t>(page)));
}

void KXAPI::deleteNoticeWithId(std::uint32_t noticeId) {
    auto request = ZRPacketDeleteNoticeSend::create();
    request->setNoticeId(noticeId);
    send(request);
}

// The form for messages made of text: it fills the content and leaves the address and frame unset.
// The message type is not derived from the form used, so the caller must pass one that fits.
void KXAPI::sendMessage(std::uint32_t receiverId, const Text& content, std::uint32_t type, std::uint32_t msgId,
                        std::uint32_t windowState, std::uint32_t topState) {
    auto request = ZRPacketSendMessageSend::create();
    request->setReceivedId(receiverId);
    request->setContent(content);
    request->setMsgType(type);
    request->setMsgId(msgId);
    request->setWindowState(windowState);
    request->setTopState(topState);
    send(request);
}

void KXAPI::sendMessage(std::uint32_t receiverId, std::uint32_t type, std::uint32_t msgId, const Text& url,
                        std::uint32_t frame, std::uint32_t windowState, std::uint32_t topState) {
    auto request = ZRPacketSendMessageSend::create();
    request->setReceivedId(receiverId);
    request->setMsgType(type);
    request->setMsgId(msgId);
    // This form carries an address and a frame in the same packet class and leaves the content
    // unset. The message id, window state and top state are passed through just as in the text
    // form.
    request->setUrl(url);
    request->setFrame(frame);
    request->setWindowState(windowState);
    request->setTopState(topState);
    send(request);
}

void KXAPI::getFollowFansCount() {
    // The packet is sent as created: no user id is set, so the call offers no way to ask about a
    // particular user.
    send(ZRPacketFollowFansCountSend::create());
}

void KXAPI::reportMovieState(std::uint32_t state) {
    auto request = ZRPacketMovieStateSend::create();
    request->setState(state);
    send(request);
}
