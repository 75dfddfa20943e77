/*
 * Ties server commands to the C++ classes that stand for their replies, and points those replies
 * at the client's current user. One function does it all: it installs the signed-in user first and
 * then makes one registry entry per command, with the class as the template argument and the
 * command as the key. Most classes serve a single command, while two are shared by several list
 * commands. Nothing is kept here: the results live in the packet registry and in the services that
 * hold the user hooks.
 */
#include "core/commands/ZRCommandCatalogue.h"
#include "core/packets/ZRCommand.h"

#include "core/commands/ZRClientSignedInUser.h"
#include "core/commands/ZRPacketActivityDetailRecv.h"
#include "core/commands/ZRPacketAddFollowingRecv.h"
#include "core/commands/ZRPacketAddToBlackListRecv.h"
#include "core/commands/ZRPacketAttentionRecv.h"
#include "core/commands/ZRPacketBlackListRecv.h"
#include "core/commands/ZRPacketBlackStateRecv.h"
#include "core/commands/ZRPacketBlockStrangerMsgRecv.h"
#include "core/commands/ZRPacketCampaignActivitiesRecv.h"
#include "core/commands/ZRPacketCampaignRecv.h"
#include "core/commands/ZRPacketCancelBlackListRecv.h"
#include "core/commands/ZRPacketCancelCharmRecv.h"
#include "core/commands/ZRPacketCancelFollowRecv.h"
#include "core/commands/ZRPacketCancelPraiseRecv.h"
#include "core/commands/ZRPacketDeleteNoticeRecv.h"
#include "core/commands/ZRPacketDeletePersonalVideoRecv.h"
#include "core/commands/ZRPacketDeleteVideoRecv.h"
#include "core/commands/ZRPacketDiscoverUserRecv.h"
#include "core/commands/ZRPacketDislikeStatisticsRecv.h"
#include "core/commands/ZRPacketEncounterActivitiesRecv.h"
#include "core/commands/ZRPacketFindUserRecv.h"
#include "core/commands/ZRPacketFollowFansCountRecv.h"
#include "core/commands/ZRPacketFollowedActivitiesRecv.h"
#include "core/commands/ZRPacketGetCampaignRecv.h"
#include "core/commands/ZRPacketGetCharmRecv.h"
#include "core/commands/ZRPacketGiveCharmRecv.h"
#include "core/commands/ZRPacketGiveDislikeRecv.h"
#include "core/commands/ZRPacketGivePraiseRecv.h"
#include "core/commands/ZRPacketGlobalChartRecv.h"
#include "core/commands/ZRPacketIncreaseVideoPlayTimesRecv.h"
#include "core/commands/ZRPacketLocalChartRecv.h"
#include "core/commands/ZRPacketModifyPwdRecv.h"
#include "core/commands/ZRPacketMovieStateRecv.h"
#include "core/commands/ZRPacketNearbyActivitiesRecv.h"
#include "core/commands/ZRPacketNearbyUsersRecv.h"
#include "core/commands/ZRPacketNoticeCountRecv.h"
#include "core/commands/ZRPacketNoticesRecv.h"
#include "core/commands/ZRPacketPopActivitiesRecv.h"
#include "core/commands/ZRPacketPraiseStatisticsRecv.h"
#include "core/commands/ZRPacketRecommendActivitiesRecv.h"
#include "core/commands/ZRPacketReportRecv.h"
#include "core/commands/ZRPacketRetrievePersonalVideosRecv.h"
#include "core/commands/ZRPacketSearchByNameRecv.h"
#include "core/commands/ZRPacketSetPrivacyRecv.h"
#include "core/commands/ZRPacketSubmitCommentRecv.h"
#include "core/commands/ZRPacketTransmitStatisticsRecv.h"
#include "core/commands/ZRPacketUpdateLocationRecv.h"
#include "core/commands/ZRPacketUpdateUserInfoRecv.h"
#include "core/commands/ZRPacketUploadDeviceTokenRecv.h"
#include "core/commands/ZRPacketUploadPersonalVideoRecv.h"
#include "core/commands/ZRPacketUploadVideoRecv.h"
#include "core/commands/ZRPacketUserActivitiesRecv.h"
#include "core/commands/ZRPacketUserFeedbackRecv.h"
#include "core/commands/ZRPacketUserPraiseStatisticsRecv.h"
#include "core/commands/ZRPacketUserProfileRecv.h"
#include "core/commands/ZRPacketVUzudRecv.h"
#include "core/commands/ZRPacketVideoCommentsRecv.h"
#include "core/packets/ZRPacketRegistry.h"

namespace ZRCommandCatalogue {

// Runs straight through with no condition and no result, so each call makes the same 63
// registrations for 56 classes. A new command needs its ZRCommand constant, the include of its
// reply class and one line here. Each command is named once; keep it so, because a second line for
// the same command would offer two classes for one key.
void registerCommandCatalogue() {
    // Comes before the registrations, so the user that replies update can be looked up by the time
    // the first reply class is known to the registry.
    ZRClientSignedInUser::install();
    // Six user-list commands share this one class, from nearby users to recommended users. A
    // change to how it reads a reply therefore reaches all six lists, and code that must tell them
    // apart has to go by the command, not by the class.
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(ZRCommand::NearbyUsers);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(ZRCommand::FollowingList);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(ZRCommand::UsersByNickName);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(ZRCommand::FansList);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(ZRCommand::NewestUsers);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(ZRCommand::RecommendedUsers);
    // From here to the popular-activity lists each command has a class of its own, so a change to
    // one of these classes affects one command's reply.
    ZRPacketRegistry::registerReplyClass<ZRPacketUserProfileRecv>(ZRCommand::UserProfile);
    ZRPacketRegistry::registerReplyClass<ZRPacketUserActivitiesRecv>(ZRCommand::UserActivities);
    ZRPacketRegistry::registerReplyClass<ZRPacketVideoCommentsRecv>(ZRCommand::VideoComments);
    // Separate from UserPraiseStatistics further down: KXAPI asks for this kind of list by video
    // id and for the other by user id.
    ZRPacketRegistry::registerReplyClass<ZRPacketPraiseStatisticsRecv>(ZRCommand::PraiseStatistics);
    ZRPacketRegistry::registerReplyClass<ZRPacketSubmitCommentRecv>(ZRCommand::SubmitComment);
    ZRPacketRegistry::registerReplyClass<ZRPacketGivePraiseRecv>(ZRCommand::GivePraise);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyActivitiesRecv>(ZRCommand::NearbyActivities);
    // Adding and cancelling are two commands with two reply classes, not one command with a flag.
    // Praise, charm and the black list follow the same pattern, though their halves are not always
    // on neighbouring lines.
    ZRPacketRegistry::registerReplyClass<ZRPacketAddFollowingRecv>(ZRCommand::AddFollowing);
    ZRPacketRegistry::registerReplyClass<ZRPacketCancelFollowRecv>(ZRCommand::CancelFollow);
    ZRPacketRegistry::registerReplyClass<ZRPacketAddToBlackListRecv>(ZRCommand::AddToBlackList);
    ZRPacketRegistry::registerReplyClass<ZRPacketUpdateLocationRecv>(ZRCommand::UpdateLocation);
    ZRPacketRegistry::registerReplyClass<ZRPacketFollowFansCountRecv>(ZRCommand::FollowFansCount);
    ZRPacketRegistry::registerReplyClass<ZRPacketFindUserRecv>(ZRCommand::FindUser);
    ZRPacketRegistry::registerReplyClass<ZRPacketFollowedActivitiesRecv>(ZRCommand::FollowedActivities);
    // Uploading and deleting a video are registered apart from the personal-video commands below,
    // which have their own upload, retrieve and delete classes. Check which family a change
    // belongs to, as the names differ by one word.
    ZRPacketRegistry::registerReplyClass<ZRPacketUploadVideoRecv>(ZRCommand::UploadVideo);
    ZRPacketRegistry::registerReplyClass<ZRPacketDeleteVideoRecv>(ZRCommand::DeleteVideo);
    ZRPacketRegistry::registerReplyClass<ZRPacketUpdateUserInfoRecv>(ZRCommand::UpdateUserInfo);
    ZRPacketRegistry::registerReplyClass<ZRPacketModifyPwdRecv>(ZRCommand::ModifyPwd);
    // The black list takes four commands in all: adding above, listing and cancelling here, and
    // the state query near the end. Each has its own reply class.
    ZRPacketRegistry::registerReplyClass<ZRPacketBlackListRecv>(ZRCommand::BlackList);
    ZRPacketRegistry::registerReplyClass<ZRPacketCancelBlackListRecv>(ZRCommand::CancelBlackList);
    ZRPacketRegistry::registerReplyClass<ZRPacketUserFeedbackRecv>(ZRCommand::UserFeedback);
    ZRPacketRegistry::registerReplyClass<ZRPacketIncreaseVideoPlayTimesRecv>(ZRCommand::IncreaseVideoPlayTimes);
    ZRPacketRegistry::registerReplyClass<ZRPacketSetPrivacyRecv>(ZRCommand::SetPrivacy);
    ZRPacketRegistry::registerReplyClass<ZRPacketNoticesRecv>(ZRCommand::Notices);
    ZRPacketRegistry::registerReplyClass<ZRPacketVUzudRecv>(ZRCommand::VUzud);
    // Not one of the shared user lists: UsersByNickName is answered by ZRPacketNearbyUsersRecv,
    // while this search has its own class.
    ZRPacketRegistry::registerReplyClass<ZRPacketSearchByNameRecv>(ZRCommand::SearchByName);
    ZRPacketRegistry::registerReplyClass<ZRPacketMovieStateRecv>(ZRCommand::MovieState);
    ZRPacketRegistry::registerReplyClass<ZRPacketNoticeCountRecv>(ZRCommand::NoticeCount);
    ZRPacketRegistry::registerReplyClass<ZRPacketDeleteNoticeRecv>(ZRCommand::DeleteNotice);
    ZRPacketRegistry::registerReplyClass<ZRPacketReportRecv>(ZRCommand::Report);
    // GetCampaign, Campaign and CampaignActivities are three different keys with three different
    // classes; the last two are registered near the end.
    ZRPacketRegistry::registerReplyClass<ZRPacketGetCampaignRecv>(ZRCommand::GetCampaign);
    ZRPacketRegistry::registerReplyClass<ZRPacketGiveDislikeRecv>(ZRCommand::GiveDislike);
    ZRPacketRegistry::registerReplyClass<ZRPacketDislikeStatisticsRecv>(ZRCommand::DislikeStatistics);
    ZRPacketRegistry::registerReplyClass<ZRPacketUploadDeviceTokenRecv>(ZRCommand::UploadDeviceToken);
    ZRPacketRegistry::registerReplyClass<ZRPacketLocalChartRecv>(ZRCommand::LocalChart);
    ZRPacketRegistry::registerReplyClass<ZRPacketGlobalChartRecv>(ZRCommand::GlobalChart);
    ZRPacketRegistry::registerReplyClass<ZRPacketActivityDetailRecv>(ZRCommand::ActivityDetail);
    ZRPacketRegistry::registerReplyClass<ZRPacketTransmitStatisticsRecv>(ZRCommand::TransmitStatistics);
    ZRPacketRegistry::registerReplyClass<ZRPacketUploadPersonalVideoRecv>(ZRCommand::UploadPersonalVideo);
    ZRPacketRegistry::registerReplyClass<ZRPacketRetrievePersonalVideosRecv>(ZRCommand::RetrievePersonalVideos);
    ZRPacketRegistry::registerReplyClass<ZRPacketDeletePersonalVideoRecv>(ZRCommand::DeletePersonalVideo);
    ZRPacketRegistry::registerReplyClass<ZRPacketDiscoverUserRecv>(ZRCommand::DiscoverUser);
    ZRPacketRegistry::registerReplyClass<ZRPacketGiveCharmRecv>(ZRCommand::GiveCharm);
    ZRPacketRegistry::registerReplyClass<ZRPacketCancelCharmRecv>(ZRCommand::CancelCharm);
    ZRPacketRegistry::registerReplyClass<ZRPacketEncounterActivitiesRecv>(ZRCommand::EncounterActivities);
    // The second shared class: the day, week and nearby popular lists all use it, so a change to
    // it must suit all three.
    ZRPacketRegistry::registerReplyClass<ZRPacketPopActivitiesRecv>(ZRCommand::DayPopActivities);
    ZRPacketRegistry::registerReplyClass<ZRPacketPopActivitiesRecv>(ZRCommand::WeekPopActivities);
    ZRPacketRegistry::registerReplyClass<ZRPacketPopActivitiesRecv>(ZRCommand::NearbyPopActivities);
    ZRPacketRegistry::registerReplyClass<ZRPacketUserPraiseStatisticsRecv>(ZRCommand::UserPraiseStatistics);
    ZRPacketRegistry::registerReplyClass<ZRPacketBlackStateRecv>(ZRCommand::BlackState);
    ZRPacketRegistry::registerReplyClass<ZRPacketAttentionRecv>(ZRCommand::Attention);
    ZRPacketRegistry::registerReplyClass<ZRPacketGetCharmRecv>(ZRCommand::GetCharm);
    ZRPacketRegistry::registerReplyClass<ZRPacketBlockStrangerMsgRecv>(ZRCommand::BlockStrangerMsg);
    ZRPacketRegistry::registerReplyClass<ZRPacketCampaignRecv>(ZRCommand::Campaign);
    ZRPacketRegistry::registerReplyClass<ZRPacketCampaignActivitiesRecv>(ZRCommand::CampaignActivities);
    // The counterpart of GivePraise, which is registered much earlier. The position in the list
    // carries no meaning, since each line stands alone under its own key.
    ZRPacketRegistry::registerReplyClass<ZRPacketCancelPraiseRecv>(ZRCommand::CancelPraise);
    ZRPacketRegistry::registerReplyClass<ZRPacketRecommendActivitiesRecv>(ZRCommand::RecommendActivities);
}

} // namespace ZRCommandCatalogue
