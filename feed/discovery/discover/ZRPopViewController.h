#pragma once

#include <memory>

#include "feed/discovery/discover/ZRPagedListsViewController.h"

class ZRPopActivityModel;

// The popular videos of the day, of the week and nearby, on three pages under a page picker with a background
// strip. The day and week lists mark their first ten entries with the popular badge; the nearby list has none.
// Every list shows in the list style. The picker slides away above the page while a list is dragged down and comes
// back when it is dragged up; the list keeps its place below the picker's band. Main thread only.
class ZRPopViewController : public ZRPagedListsViewController {
public:
    static constexpr const char* kPickerBackgroundImageName = "nav_bottom_bg_1.png";

    ZRPopViewController();
    ~ZRPopViewController() override;

    // Titled "POP_VIDEO", the back button and the gender button in the bar, hides the bottom bar when pushed; the
    // page is the screen below the bars; the three models (pop types 0, 1 and 2).
    bool init() override;
    // The picker ("POP_A_DAY", "POP_A_WEEK", "POP_NEARBY"), made once, then the selected page.
    void loadView() override;
    // When the user is authorized and the day model neither loads nor holds records, the selected page loads its
    // first page.
    void viewWillAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    const std::shared_ptr<ZRPopActivityModel>& dayPopModel() const { return mDayPopModel; }
    const std::shared_ptr<ZRPopActivityModel>& weekPopModel() const { return mWeekPopModel; }
    const std::shared_ptr<ZRPopActivityModel>& nearbyPopModel() const { return mNearbyPopModel; }
    ZRStyledActivityListView* dayPopListView() const { return m24HourPopListView.get(); }
    ZRStyledActivityListView* weekPopListView() const { return mWeekPopListView.get(); }
    ZRStyledActivityListView* nearbyPopListView() const { return mNearbyPopListView.get(); }

    const char* className() const override { return "ZRPopViewController"; }

protected:
    std::shared_ptr<ZRStyledActivityListView> listForSelectedType(pf::CGRect frame,
                                                                  std::shared_ptr<ZRActivityModel>& model) override;
    // The page below the picker's band, wherever the picker is.
    pf::CGRect listFrame() const override;
    pf::CGFloat pickerHiddenY() const override { return -kPagePickerHeight; }
    bool listFollowsPicker() const override { return false; }

private:
    std::shared_ptr<ZRStyledActivityListView> m24HourPopListView;
    std::shared_ptr<ZRStyledActivityListView> mWeekPopListView;
    std::shared_ptr<ZRStyledActivityListView> mNearbyPopListView;
    std::shared_ptr<ZRPopActivityModel> mDayPopModel;
    std::shared_ptr<ZRPopActivityModel> mWeekPopModel;
    std::shared_ptr<ZRPopActivityModel> mNearbyPopModel;
};
