#pragma once

#include <cstdint>
#include <memory>

#include "app/shell/KMPagingViewController.h"
#include "feed/lists/menu/KMActivityControl.h"

namespace pf {
class UIButton;
class UILabel;
} // namespace pf
class KMStyledActivitiesViewController;
class ZRActivityModel;

// The popular videos: a pager of three lists, popular of the day, of the week and nearby, each bound to the
// client's shared model of that list. Its own bar carries the title, a back button and the style and gender
// control. The style the control shows carries over to each page turned to; a gender chosen applies to the shown
// page's list only, and turning to a page shows that page's gender in the control. Main thread only.
class KMPopViewController : public KMPagingViewController, public KMActivityControlDelegate {
public:
    static constexpr pf::CGFloat kRightItemWidth = 88;

    KMPopViewController();
    ~KMPopViewController() override;

    // The three pages, bottom bar hidden when pushed.
    bool init() override;
    // The pager's views, then the title, the back button and the control in the pager's bar (made once).
    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;

    // After each page change: the inline player stops, the control shows the page's gender and the page takes
    // the control's style.
    void updateBarButtons() override;

    void activityControlDidChangeStyle(KMActivityControl& control, std::int32_t style) override;
    // Reloads the shown page's list when the gender is new to its model.
    void activityControlDidChangeGender(KMActivityControl& control, std::int32_t gender) override;

    KMStyledActivitiesViewController* dayPopViewController() const { return mDayPopViewController.get(); }
    KMStyledActivitiesViewController* weekPopViewController() const { return mWeekPopViewController.get(); }
    KMStyledActivitiesViewController* nearbyPopViewController() const { return mNearbyPopViewController.get(); }
    pf::UILabel* titleLabel() const { return mTitleLabel.get(); }
    pf::UIButton* backButton() const { return mBackButton.get(); }
    KMActivityControl* activityControl() const { return mActivityControl.get(); }

    const char* className() const override { return "KMPopViewController"; }

private:
    KMStyledActivitiesViewController* selectedPage() const;
    std::shared_ptr<ZRActivityModel> selectedModel() const;

    std::shared_ptr<KMStyledActivitiesViewController> mDayPopViewController;
    std::shared_ptr<KMStyledActivitiesViewController> mWeekPopViewController;
    std::shared_ptr<KMStyledActivitiesViewController> mNearbyPopViewController;
    std::shared_ptr<pf::UILabel> mTitleLabel;
    std::shared_ptr<pf::UIButton> mBackButton;
    std::shared_ptr<KMActivityControl> mActivityControl;
};
