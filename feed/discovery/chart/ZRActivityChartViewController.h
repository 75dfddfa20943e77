#pragma once

#include <cstdint>
#include <memory>

#include "app/shell/ZRViewController.h"
#include "widgets/controls/ZRSegmentedControl.h"

class KMRecordModel;
class KMWaterfallView;
class ZRActivityChartView;
class ZRActivityListView;
class ZRFollowingActivityModel;
class ZRGlobalChartModel;
class ZRLocalChartModel;

// Video charts on three pages chosen by a segmented control in the bar: the local chart (0), the country-wide chart
// (1) and the videos of followed users (any other index). Each page is made on first display and asks for its first
// page when shown without data to an authorized user, on appearing, or once the user is authorized. Main thread only.
class ZRActivityChartViewController : public ZRViewController, public ZRSegmentedControlDelegate {
public:
    static constexpr pf::CGFloat kPageHeightInset = 113;
    static constexpr unsigned kLocalIndex = 0;
    static constexpr unsigned kGlobalIndex = 1;
    static constexpr unsigned kFollowingIndex = 2;

    ZRActivityChartViewController();
    ~ZRActivityChartViewController() override;

    // The segmented control ("LOCAL_CHART", "COUNTRYWIDE_CHART", "FRIENDS_ACTIVITIES") as the bar's title view,
    // the three models, and the "kHostUserAuthorized" observation.
    bool init() override;
    // The selected page.
    void loadView() override;
    // The current model asks for its first page when the user is authorized and it neither loads nor has data.
    void viewWillAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // Stores the index (even the same) and shows its page.
    void segmentedControlDidSelectIndex(ZRSegmentedControl& control, unsigned index) override;
    // Binds the selected page (made when missing) to its model; a page not on screen replaces the current one, the
    // inline player stopping, and asks for its first page when the user is authorized and it has no data.
    void displaySelectedView();
    // The current model without data asks for its first page.
    void onLocalUserAuthorized();

    ZRSegmentedControl* segmentedControl() const { return mSegmentedControl.get(); }
    ZRActivityChartView* globalChartView() const { return mGlobalChartView.get(); }
    ZRActivityChartView* localChartView() const { return mLocalChartView.get(); }
    ZRActivityListView* followingChartView() const { return mFollowingChartView.get(); }
    const std::shared_ptr<ZRGlobalChartModel>& globalModel() const { return mGlobalModel; }
    const std::shared_ptr<ZRLocalChartModel>& localModel() const { return mLocalModel; }
    const std::shared_ptr<ZRFollowingActivityModel>& followingModel() const { return mFollowingModel; }
    KMWaterfallView* currentView() const { return mCurrentView; }
    KMRecordModel* currentModel() const { return mCurrentModel; }
    std::uint32_t selectedIndex() const { return mSelectedIndex; }

    const char* className() const override { return "ZRActivityChartViewController"; }

private:
    static bool userIsAuthorized();

    std::shared_ptr<ZRSegmentedControl> mSegmentedControl;
    std::shared_ptr<ZRActivityChartView> mGlobalChartView;
    std::shared_ptr<ZRActivityChartView> mLocalChartView;
    std::shared_ptr<ZRActivityListView> mFollowingChartView;
    std::shared_ptr<ZRGlobalChartModel> mGlobalModel;
    std::shared_ptr<ZRLocalChartModel> mLocalModel;
    std::shared_ptr<ZRFollowingActivityModel> mFollowingModel;
    KMWaterfallView* mCurrentView = nullptr;
    KMRecordModel* mCurrentModel = nullptr;
    std::uint32_t mSelectedIndex = 0;
};
