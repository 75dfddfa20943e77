#pragma once

#include <cstdint>
#include <memory>

#include "feed/lists/activity/KMStyledActivitiesViewController.h"
#include "feed/lists/menu/KMActivityControl.h"

// The videos near the device, one styled list bound to the client's shared nearby model, with the style and
// gender control as its right bar item. The control starts at all genders and the list style, whatever the shared
// model holds; a gender chosen that the model does not hold reloads the list. Main thread only.
class KMNearbyActivitiesViewController : public KMStyledActivitiesViewController, public KMActivityControlDelegate {
public:
    bool init() override;

    void activityControlDidChangeStyle(KMActivityControl& control, std::int32_t style) override;
    void activityControlDidChangeGender(KMActivityControl& control, std::int32_t gender) override;

    // The control of the right bar item.
    KMActivityControl* activityControl();

    const char* className() const override { return "KMNearbyActivitiesViewController"; }
};
