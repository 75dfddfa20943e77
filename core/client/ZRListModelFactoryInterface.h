#pragma once

#include <memory>

class ZRClientUserInterface;
class ZRListModelInterface;

// The feed list models the client hub owns.
enum class ZRFeedModelKind {
    FollowingActivities, // ZRFollowingActivityModel
    RecommendActivities, // KMRecommendActivitiesModel
    Campaign,            // KMCampaignModel
    DayPopActivities,    // ZRPopActivityModel, pop type 0
    WeekPopActivities,   // ZRPopActivityModel, pop type 1
    NearbyPopActivities, // ZRPopActivityModel, pop type 2
    NearbyActivities,    // ZRNearbyActivityModel
};

// Makes the list models of the client hub. Called on the main thread.
class ZRListModelFactoryInterface {
public:
    virtual ~ZRListModelFactoryInterface() = default;

    virtual std::shared_ptr<ZRListModelInterface> makeFeedModel(ZRFeedModelKind kind) = 0;
    // The list of the user's own videos (ZRUserCenterModel made with the user).
    virtual std::shared_ptr<ZRListModelInterface>
    makeUserCenterModel(const std::shared_ptr<ZRClientUserInterface>& user) = 0;
};
