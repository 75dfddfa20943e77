#pragma once

#include "core/commands/ZRCoordinate.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ZRUser;

// One-line requests for the screens: each operation builds one request of the catalogue, fills it from its
// arguments (with a fixed page size where the command is paged) and hands it to the network centre, without a
// delegate. Callers learn the outcome from the reply's notification. Main thread.
class KXAPI {
public:
    KXAPI() = delete;

    using Text = std::optional<std::string>;

    static void checkAccount(const Text& account);
    static void setPrivacy(std::uint32_t privacy, std::uint32_t moviePrivacy);
    static void getNearByUsersWithLocation(const ZRCoordinate& location, std::uint32_t page, std::int32_t gender);
    static void getUserInfo(std::uint32_t userId);
    static void ModifyUserInformation(std::uint32_t userId, const Text& petName, std::uint32_t sex,
                                      const Text& signature, std::uint32_t age);
    static void modifyThemeURL(const Text& themeURL);
    static void uploadVideo(const Text& videoURL, const Text& title, std::int32_t frame);
    static void ModifyUserInformation(std::uint32_t userId, const Text& pic, const Text& petName, const Text& signature,
                                      std::uint32_t age, std::uint32_t sex);
    static void ModifyUserPwd(std::uint32_t userId, const Text& pwd);
    static void addFollow(std::uint32_t userId);
    static void cancelFollow(std::uint32_t userId);
    static void followListWithUserId(std::uint32_t userId, const ZRCoordinate& location, std::uint32_t page);
    static void getBlackListWithPage(std::int32_t page);
    static void addToBlackListWithUserId(std::uint32_t userId);
    static void cancelBlackListWithUserId(std::uint32_t userId);
    static void getAroundActivitiesWithPage(std::int32_t page);
    static void getUserActivitiesWithUserInfo(const std::shared_ptr<ZRUser>& user, std::int32_t size,
                                              std::int32_t page);
    static void getUserAttentionStateWithUserReceiverId(std::uint32_t userId);
    static void getUserBlackStateWithUserReceiverId(std::uint32_t userId);
    static void getVideoCommentsWithID(std::int32_t videoId, std::int32_t page);
    static void getPraiseStatisticsWithVideoID(std::int32_t videoId, std::int32_t page);
    static void getUserPraiseStatisticsWithUserId(std::uint32_t userId, std::uint32_t page);
    static void getDislikeStatisticsWithVideoID(std::uint32_t videoId, std::uint32_t page);
    static void submitCommentWithVideoID(std::int32_t videoId, const Text& content);
    static void submitUserFeedbackWithContent(const Text& content, const Text& contact);
    static void sendPraiseWithVideoID(std::int32_t videoId);
    static void sendDislikeWithVideoID(std::uint32_t videoId);
    static void increaseVideoPlayTimesWithID(std::int32_t videoId);
    static void deleteVideoWithID(std::int32_t videoId);
    static void reportVideo(std::int32_t videoId);
    static void reportUser(std::int32_t userId);
    static void resetPasswordWithEmailAddress(const Text& email);
    // Sends nothing unless "channel_id" and "user_id" are both non-empty texts.
    static void reportVUzudBindData(const pf::Id& bindData);
    static void fansListWithUserId(std::uint32_t userId, const ZRCoordinate& location, std::uint32_t page);
    // The latitude and longitude objects are not used: the location manager's latest position is sent.
    static void findUser(std::uint32_t userId, const pf::Id& lat, const pf::Id& lon);
    static void getNearByVideoWithLocation(const ZRCoordinate& location, std::uint32_t page, std::int32_t gender,
                                           std::int32_t type);
    static void getNoticesWithPage(std::int32_t page);
    static void deleteNoticeWithId(std::uint32_t noticeId);
    static void getFollowFansCount();
    // A text chat message (command 17).
    static void sendMessage(std::uint32_t receiverId, const Text& content, std::uint32_t type, std::uint32_t msgId,
                            std::uint32_t windowState, std::uint32_t topState);
    // A video chat message (command 17).
    static void sendMessage(std::uint32_t receiverId, std::uint32_t type, std::uint32_t msgId, const Text& url,
                            std::uint32_t frame, std::uint32_t windowState, std::uint32_t topState);
    static void reportMovieState(std::uint32_t state);
};
