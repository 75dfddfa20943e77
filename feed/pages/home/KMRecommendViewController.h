#pragma once

#include "feed/lists/activity/KMStyledActivitiesViewController.h"

// The recommended videos (the client's recommended feed) in the styled list. Main thread only.
class KMRecommendViewController : public KMStyledActivitiesViewController {
public:
    // Titled "RECOMMEND", bound to the recommended feed.
    bool init() override;
    const char* className() const override { return "KMRecommendViewController"; }
};
