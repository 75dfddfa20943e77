#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"
#include "feed/lists/activity/ZRPersonalActivityGridCell.h"

class ZRMovie;
class ZRPersonalActivityModel;
class ZRPersonalActivityView;
namespace pf {
class UIBarButtonItem;
class UIImageView;
} // namespace pf

// Posted by the pick list's DONE with the chosen ZRMovie as object.
inline constexpr const char* kMyPersonalVideoDidSelect = "kMyPersonalVideoDidSelect";

// The signed-in user's published videos (command 67, 24 a page) as grid rows of three tiles, to pick one: a tap
// marks a tile with an accent frame and a centred check icon, a second tap on it clears the mark, a tap on another
// moves it there. DONE (enabled exactly while a video is chosen) posts "kMyPersonalVideoDidSelect" with the chosen
// video and dismisses the navigation controller that presents the screen; the back button dismisses it without a
// word. The screen is the root of a navigation controller presented modally.
//
// The first page is asked for at creation when signed in, on "kHostUserAuthorized" (observed for the screen's life)
// and at an appearance without data and without a load under way. The mark is a view on the list's table placed by
// frame, so the choice outlives reloads of the list. Main thread only.
class ZRMyPersonalVideoListViewController : public ZRViewController, public ZRPersonalActivityGridCellHost {
public:
    static constexpr pf::CGFloat kCheckIconSize = 17;
    static constexpr pf::CGFloat kSelectionBorderWidth = 2;

    ~ZRMyPersonalVideoListViewController() override;

    // Title "HISTORY_RECORD", the back button, the disabled DONE item, the model; page 1 when signed in.
    bool init() override;
    using ZRViewController::init;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // Releases the list, the selection view and the icon.
    void releaseUI() override;
    // Releases the model, the chosen video and the DONE item.
    void releaseOthers() override;

    // "kHostUserAuthorized": page 1 when the model has no data.
    void onLocalUserAuthorized();
    // A grid tile showing a video was tapped.
    void didSelectViewMovie(pf::UIView& view, const std::shared_ptr<ZRMovie>& movie) override;
    void onDone();
    // Dismisses the presenting navigation controller, announcing nothing.
    void backToPreviousPage();

    // ---- parts
    const std::shared_ptr<ZRPersonalActivityModel>& model() const { return mModel; }
    ZRPersonalActivityView* contentView() const { return mContentView.get(); }
    pf::UIBarButtonItem* doneItem() const { return mDoneItem.get(); }
    const std::shared_ptr<ZRMovie>& selectedMovie() const { return mSelectedMovie; }
    pf::CGRect selectedFrame() const { return mSelectedFrame; }
    pf::UIView* selectedView() const { return mSelectedView.get(); }
    pf::UIImageView* selectedIconView() const { return mSelectedIconView.get(); }

    const char* className() const override { return "ZRMyPersonalVideoListViewController"; }

private:
    std::shared_ptr<ZRPersonalActivityModel> mModel;
    std::shared_ptr<ZRPersonalActivityView> mContentView;
    std::shared_ptr<pf::UIBarButtonItem> mDoneItem;
    std::shared_ptr<ZRMovie> mSelectedMovie;
    pf::CGRect mSelectedFrame{};
    std::shared_ptr<pf::UIView> mSelectedView;
    std::shared_ptr<pf::UIImageView> mSelectedIconView;
};
