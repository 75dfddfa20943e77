#pragma once

#include <memory>

#include "feed/discovery/discover/ZRPagedListsViewController.h"

class ZRFollowingActivityModel;
class ZRNearbyActivityModel;

// A home page of two video lists under a page picker: the videos of the users followed ("FOLLOW") and the videos
// near the device ("NEARBY"), each in the list or the grid style as the bar's style button chose (a list takes a
// new style when it is next shown). The followed list, while empty, shows a panel leading to the discovering menu.
// The picker slides away above the page while a list is dragged down, and the list follows its lower edge. A model
// without records loads its first page when the user becomes authorized. Main thread only.
class ZRNeighborViewController : public ZRPagedListsViewController {
public:
    static constexpr const char* kStyleImageName = "buttons/grid_style.png";
    static constexpr const char* kStyleHighlightedImageName = "buttons/grid_style_h.png";

    ZRNeighborViewController();
    ~ZRNeighborViewController() override;

    // Titled "HOME_PAGE", the style button left and the gender button right in the bar; the page is the screen
    // below the bar and above the tab bar; the two models; observes the user's authorization and the followed
    // list's replies.
    bool init() override;
    // The picker, made once, at the page's top, then the selected list.
    void loadView() override;
    void releaseUI() override;
    // Releases the models and ends the observations.
    void releaseOthers() override;

    // Flips the style between list and grid: the bar's style button shows the new one's pictures and the list on
    // screen takes it.
    void onStyle();
    // When the model on screen holds no records, its first page.
    void onHostUserAuthorized();
    // Gives the followed list its empty-state panel, once.
    void onFollowedActivities();
    // Pushes the discovering menu.
    void onFindMore();

    const std::shared_ptr<ZRNearbyActivityModel>& nearbyActivityModel() const { return mNearbyActivityModel; }
    const std::shared_ptr<ZRFollowingActivityModel>& followingActivityModel() const { return mFollowingActivityModel; }
    ZRStyledActivityListView* nearbyActivityListView() const { return mNearbyActivityListView.get(); }
    ZRStyledActivityListView* followingActivityView() const { return mFollowingActivityView.get(); }

    const char* className() const override { return "ZRNeighborViewController"; }

protected:
    std::shared_ptr<ZRStyledActivityListView> listForSelectedType(pf::CGRect frame,
                                                                  std::shared_ptr<ZRActivityModel>& model) override;
    // From the picker's lower edge to the page's bottom.
    pf::CGRect listFrame() const override;
    // Tucked under the bar above the page.
    pf::CGFloat pickerHiddenY() const override { return pickerShownY() - kPagePickerHeight; }
    bool listFollowsPicker() const override { return true; }

private:
    void loadStyleBarButtonItem(const char* imageName, const char* highlightedImageName);
    void stopObserving();

    std::shared_ptr<ZRStyledActivityListView> mNearbyActivityListView;
    std::shared_ptr<ZRStyledActivityListView> mFollowingActivityView;
    std::shared_ptr<ZRNearbyActivityModel> mNearbyActivityModel;
    std::shared_ptr<ZRFollowingActivityModel> mFollowingActivityModel;
};
