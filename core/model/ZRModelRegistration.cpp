/*
 * Connects the concrete model classes to the factory slots of ZRCoreServices. Callers there pass a
 * kind and a dictionary or user and get back a base type or interface, so they need not include
 * the model headers. The two factories are private to this source and reachable only through the
 * slots that registerModel fills. Neither factory holds any state.
 */
#include "core/model/ZRModelRegistration.h"

#include "core/client/ZRListModelFactoryInterface.h"
#include "core/commands/ZRRecordFactory.h"
#include "core/model/KMCampaign.h"
#include "core/model/KMCampaignModel.h"
#include "core/model/KMRecommendActivitiesModel.h"
#include "core/model/ZRCampaign.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRComment.h"
#include "core/model/ZRFollowingActivityModel.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRNearbyActivityModel.h"
#include "core/model/ZRNotice.h"
#include "core/model/ZRPopActivityModel.h"
#include "core/model/ZRUser.h"
#include "core/model/ZRUserCenterModel.h"
#include "core/services/ZRCoreServices.h"

namespace {

class RecordFactory : public ZRRecordFactory {
public:
    // The dictionary goes unchanged to the initializer of the chosen class, whose null result is
    // passed on. A new kind needs a case here, or it ends at the null below.
    pf::Id recordWithDictionary(ZRRecordKind kind, const std::shared_ptr<pf::Dictionary>& d) override {
        switch (kind) {
        case ZRRecordKind::ZRUser:
            return ZRUser::initWithDictionary(d);
        case ZRRecordKind::ZRMovie:
            return ZRMovie::initWithDictionary(d);
        case ZRRecordKind::ZRComment:
            return ZRComment::initWithDictionary(d);
        case ZRRecordKind::ZRNotice:
            return ZRNotice::initWithDictionary(d);
        case ZRRecordKind::KMCampaign:
            return KMCampaign::initWithDictionary(d);
        case ZRRecordKind::ZRCampaign:
            return ZRCampaign::initWithDictionary(d);
        }
        return nullptr;
    }
    // Replaces the user's video list. Entries that are not movies are skipped, so the list may
    // come out shorter or empty; a first argument that is not a ZRUser changes nothing.
    void setVideosOfUser(const pf::Id& user, const std::vector<pf::Id>& movies) override {
        auto record = pf::as<ZRUser>(user);
        if (!record) return;
        std::vector<std::shared_ptr<ZRMovie>> videos;
        for (const auto& movie : movies)
            if (auto video = pf::as<ZRMovie>(movie)) videos.push_back(video);
        record->setAryVideos(videos);
    }
};

class ListModelFactory : public ZRListModelFactoryInterface {
public:
    std::shared_ptr<ZRListModelInterface> makeFeedModel(ZRFeedModelKind kind) override {
        switch (kind) {
        case ZRFeedModelKind::FollowingActivities:
            return ZRFollowingActivityModel::init();
        case ZRFeedModelKind::RecommendActivities:
            return KMRecommendActivitiesModel::init();
        case ZRFeedModelKind::Campaign:
            return KMCampaignModel::init();
        case ZRFeedModelKind::DayPopActivities:
            // The three pop kinds share one model class and differ in the type number: 0 for the
            // day, 1 for the week, 2 for nearby.
            return ZRPopActivityModel::initWithPopType(0);
        case ZRFeedModelKind::WeekPopActivities:
            return ZRPopActivityModel::initWithPopType(1);
        case ZRFeedModelKind::NearbyPopActivities:
            return ZRPopActivityModel::initWithPopType(2);
        case ZRFeedModelKind::NearbyActivities:
            return ZRNearbyActivityModel::init();
        }
        return nullptr;
    }
    std::shared_ptr<ZRListModelInterface>
    makeUserCenterModel(const std::shared_ptr<ZRClientUserInterface>& user) override {
        // The model needs the full user class behind the interface. The cast gives null if the
        // user is of another class, and that null is passed on.
        return ZRUserCenterModel::initWithUser(std::dynamic_pointer_cast<ZRClientUser>(user));
    }
};

} // namespace

void ZRModelRegistration::registerModel() {
    ZRCoreServices::setRecordFactory(std::make_shared<RecordFactory>());
    ZRCoreServices::setListModelFactory(std::make_shared<ListModelFactory>());
    // The lambda widens ZRClientUser to the interface that the slot expects.
    ZRCoreServices::setUserFactory(
        [](const std::shared_ptr<pf::Dictionary>& d) -> std::shared_ptr<ZRClientUserInterface> {
            return ZRClientUser::initWithDictionary(d);
        });
}
