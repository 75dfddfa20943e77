#pragma once

#include <vector>

#include "feed/lists/activity/ZRActivityListView.h"

// The activity list of one video: its host screen takes the nick name of the first record's user as its title.
// Main thread only.
class ZRActivityDetailView : public ZRActivityListView {
public:
    // Records that are not empty title the host screen with the first one's nick name; then the rows take them.
    void updateDataSource(const std::vector<pf::Id>& records) override;

    const char* className() const override { return "ZRActivityDetailView"; }
};
