#include "core/commands/ZRCommandCatalogue.h"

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

void registerCommandCatalogue() {
    ZRClientSignedInUser::install();
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(4);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(19);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(21);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(22);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(90);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyUsersRecv>(91);
    ZRPacketRegistry::registerReplyClass<ZRPacketUserProfileRecv>(5);
    ZRPacketRegistry::registerReplyClass<ZRPacketUserActivitiesRecv>(6);
    ZRPacketRegistry::registerReplyClass<ZRPacketVideoCommentsRecv>(7);
    ZRPacketRegistry::registerReplyClass<ZRPacketPraiseStatisticsRecv>(8);
    ZRPacketRegistry::registerReplyClass<ZRPacketSubmitCommentRecv>(9);
    ZRPacketRegistry::registerReplyClass<ZRPacketGivePraiseRecv>(10);
    ZRPacketRegistry::registerReplyClass<ZRPacketNearbyActivitiesRecv>(11);
    ZRPacketRegistry::registerReplyClass<ZRPacketAddFollowingRecv>(12);
    ZRPacketRegistry::registerReplyClass<ZRPacketCancelFollowRecv>(13);
    ZRPacketRegistry::registerReplyClass<ZRPacketAddToBlackListRecv>(14);
    ZRPacketRegistry::registerReplyClass<ZRPacketUpdateLocationRecv>(15);
    ZRPacketRegistry::registerReplyClass<ZRPacketFollowFansCountRecv>(18);
    ZRPacketRegistry::registerReplyClass<ZRPacketFindUserRecv>(20);
    ZRPacketRegistry::registerReplyClass<ZRPacketFollowedActivitiesRecv>(23);
    ZRPacketRegistry::registerReplyClass<ZRPacketUploadVideoRecv>(24);
    ZRPacketRegistry::registerReplyClass<ZRPacketDeleteVideoRecv>(25);
    ZRPacketRegistry::registerReplyClass<ZRPacketUpdateUserInfoRecv>(26);
    ZRPacketRegistry::registerReplyClass<ZRPacketModifyPwdRecv>(27);
    ZRPacketRegistry::registerReplyClass<ZRPacketBlackListRecv>(28);
    ZRPacketRegistry::registerReplyClass<ZRPacketCancelBlackListRecv>(29);
    ZRPacketRegistry::registerReplyClass<ZRPacketUserFeedbackRecv>(30);
    ZRPacketRegistry::registerReplyClass<ZRPacketIncreaseVideoPlayTimesRecv>(32);
    ZRPacketRegistry::registerReplyClass<ZRPacketSetPrivacyRecv>(34);
    ZRPacketRegistry::registerReplyClass<ZRPacketNoticesRecv>(36);
    ZRPacketRegistry::registerReplyClass<ZRPacketVUzudRecv>(38);
    ZRPacketRegistry::registerReplyClass<ZRPacketSearchByNameRecv>(41);
    ZRPacketRegistry::registerReplyClass<ZRPacketMovieStateRecv>(44);
    ZRPacketRegistry::registerReplyClass<ZRPacketNoticeCountRecv>(48);
    ZRPacketRegistry::registerReplyClass<ZRPacketDeleteNoticeRecv>(49);
    ZRPacketRegistry::registerReplyClass<ZRPacketReportRecv>(51);
    ZRPacketRegistry::registerReplyClass<ZRPacketGetCampaignRecv>(52);
    ZRPacketRegistry::registerReplyClass<ZRPacketGiveDislikeRecv>(53);
    ZRPacketRegistry::registerReplyClass<ZRPacketDislikeStatisticsRecv>(54);
    ZRPacketRegistry::registerReplyClass<ZRPacketUploadDeviceTokenRecv>(57);
    ZRPacketRegistry::registerReplyClass<ZRPacketLocalChartRecv>(58);
    ZRPacketRegistry::registerReplyClass<ZRPacketGlobalChartRecv>(59);
    ZRPacketRegistry::registerReplyClass<ZRPacketActivityDetailRecv>(60);
    ZRPacketRegistry::registerReplyClass<ZRPacketTransmitStatisticsRecv>(65);
    ZRPacketRegistry::registerReplyClass<ZRPacketUploadPersonalVideoRecv>(66);
    ZRPacketRegistry::registerReplyClass<ZRPacketRetrievePersonalVideosRecv>(67);
    ZRPacketRegistry::registerReplyClass<ZRPacketDeletePersonalVideoRecv>(68);
    ZRPacketRegistry::registerReplyClass<ZRPacketDiscoverUserRecv>(69);
    ZRPacketRegistry::registerReplyClass<ZRPacketGiveCharmRecv>(70);
    ZRPacketRegistry::registerReplyClass<ZRPacketCancelCharmRecv>(71);
    ZRPacketRegistry::registerReplyClass<ZRPacketEncounterActivitiesRecv>(73);
    ZRPacketRegistry::registerReplyClass<ZRPacketPopActivitiesRecv>(74);
    ZRPacketRegistry::registerReplyClass<ZRPacketPopActivitiesRecv>(83);
    ZRPacketRegistry::registerReplyClass<ZRPacketPopActivitiesRecv>(85);
    ZRPacketRegistry::registerReplyClass<ZRPacketUserPraiseStatisticsRecv>(75);
    ZRPacketRegistry::registerReplyClass<ZRPacketBlackStateRecv>(76);
    ZRPacketRegistry::registerReplyClass<ZRPacketAttentionRecv>(77);
    ZRPacketRegistry::registerReplyClass<ZRPacketGetCharmRecv>(78);
    ZRPacketRegistry::registerReplyClass<ZRPacketBlockStrangerMsgRecv>(81);
    ZRPacketRegistry::registerReplyClass<ZRPacketCampaignRecv>(86);
    ZRPacketRegistry::registerReplyClass<ZRPacketCampaignActivitiesRecv>(87);
    ZRPacketRegistry::registerReplyClass<ZRPacketCancelPraiseRecv>(88);
    ZRPacketRegistry::registerReplyClass<ZRPacketRecommendActivitiesRecv>(92);
}

} // namespace ZRCommandCatalogue
