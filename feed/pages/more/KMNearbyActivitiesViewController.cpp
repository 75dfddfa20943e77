/*
 * Sets up a styled list on the client's nearby model and steers it from a control in the
 * navigation bar. Style changes go straight to the list, while gender changes go to the model,
 * which then loads its first page again. No member holds the control: the right bar item does, and
 * activityControl looks it up there.
 */
#include "feed/pages/more/KMNearbyActivitiesViewController.h"

#include "core/client/ZRClient.h"
#include "core/model/ZRActivityModel.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIBarButtonItem.h"

bool KMNearbyActivitiesViewController::init() {
    if (!KMStyledActivitiesViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("NEARBY_VIDEO"));
    setHidesBottomBarWhenPushed(true);
    if (auto client = ZRClient::sharedClient()) {
        setRecordModel(std::dynamic_pointer_cast<KMRecordModel>(client->nearbyActivitiesModel()));
    }
    auto control = KMActivityControl::create();
    control->setDelegate(std::static_pointer_cast<KMNearbyActivitiesViewController>(selfRef()));
    navigationItem().setRightBarButtonItem(pf::UIBarButtonItem::createWithCustomView(control));
    return true;
}

KMActivityControl* KMNearbyActivitiesViewController::activityControl() {
    auto item = navigationItem().rightBarButtonItem();
    // Null when there is no right item or when its custom view is of another type, so callers must
    // check.
    return item ? dynamic_cast<KMActivityControl*>(item->customView().get()) : nullptr;
}

void KMNearbyActivitiesViewController::activityControlDidChangeStyle(KMActivityControl&, std::int32_t style) {
    setSelectedStyle(style);
}

void KMNearbyActivitiesViewController::activityControlDidChangeGender(KMActivityControl&, std::int32_t gender) {
    auto model = std::dynamic_pointer_cast<ZRActivityModel>(recordModel());
    // Choosing the gender the model already holds causes no reload.
    if (!model || model->gender() == gender) {
        return;
    }
    model->setGender(gender);
    model->loadFirstPage();
}
