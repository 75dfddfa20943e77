/*
 * Fills in the shared paged-list screen for three rankings of popular videos. init() sets up the
 * bar and creates one model per page. loadView() adds the picker and shows the selected page, and
 * listForSelectedType() answers with that page's list and model. Lists belong to the UI and go in
 * releaseUI(), while the models stay until releaseOthers(), so records outlive the views.
 */
#include "feed/discovery/discover/ZRPopViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/model/ZRPopActivityModel.h"
#include "feed/lists/activity/ZRPopActivityListView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"

namespace {

// The bar and the status bar above the page.
constexpr pf::CGFloat kTopBarsHeight = 64;

} // namespace

ZRPopViewController::ZRPopViewController() = default;

ZRPopViewController::~ZRPopViewController() = default;

bool ZRPopViewController::init() {
    if (!ZRPagedListsViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("POP_VIDEO"));
    // A screen 568 high leaves a page of 568 - 64 = 504.
    setPageHeight(gScreenBounds.size.height - kTopBarsHeight);
    setHidesBottomBarWhenPushed(true);
    UIViewController_ZR::loadBackBarButtonItem(*this);
    mDayPopModel = ZRPopActivityModel::initWithPopType(0);
    mWeekPopModel = ZRPopActivityModel::initWithPopType(1);
    mNearbyPopModel = ZRPopActivityModel::initWithPopType(2);
    loadGenderBarButtonItem();
    return true;
}

void ZRPopViewController::loadView() {
    ZRPagedListsViewController::loadView();
    // Noted before makePagePicker() runs, so the background is set just once, on the call that
    // creates the picker. The 2 point caps at left and right keep their width while the middle
    // stretches.
    const bool made = !mPagePickerView;
    makePagePicker({"POP_A_DAY", "POP_A_WEEK", "POP_NEARBY"});
    auto image = pf::UIImage::imageNamed(kPickerBackgroundImageName);
    if (made && mPagePickerView && image) {
        mPagePickerView->setBackgroundImage(image->resizableImageWithCapInsets(pf::UIEdgeInsetsMake(0, 2, 0, 2)));
    }
    displaySelectedView();
}

void ZRPopViewController::viewWillAppear(bool animated) {
    ZRPagedListsViewController::viewWillAppear(animated);
    if (userIsAuthorized() && mDayPopModel && !mDayPopModel->isLoading() && !mDayPopModel->hasData()) {
        if (auto model = currentModel()) {
            model->loadFirstPage();
        }
    }
}

void ZRPopViewController::releaseUI() {
    m24HourPopListView.reset();
    mWeekPopListView.reset();
    mNearbyPopListView.reset();
    ZRPagedListsViewController::releaseUI();
}

void ZRPopViewController::releaseOthers() {
    mDayPopModel.reset();
    mWeekPopModel.reset();
    mNearbyPopModel.reset();
    ZRPagedListsViewController::releaseOthers();
}

pf::CGRect ZRPopViewController::listFrame() const {
    pf::CGRect frame = bounds();
    frame.origin.y += kPagePickerHeight;
    frame.size.height -= kPagePickerHeight;
    return frame;
}

std::shared_ptr<ZRStyledActivityListView>
ZRPopViewController::listForSelectedType(pf::CGRect frame, std::shared_ptr<ZRActivityModel>& model) {
    // The model goes out through the reference and the list through the return value, so both must
    // come from the same case. Any type other than 0 or 1 gets the nearby page.
    switch (selectedType()) {
    case 0:
        model = mDayPopModel;
        return ensureList<ZRPopActivityListView>(m24HourPopListView, frame);
    case 1:
        model = mWeekPopModel;
        return ensureList<ZRPopActivityListView>(mWeekPopListView, frame);
    default:
        model = mNearbyPopModel;
        return ensureList<ZRStyledActivityListView>(mNearbyPopListView, frame);
    }
}
