/*
 * Presents three styled lists in a pager and steers whichever is selected from one shared control
 * in the bar. init makes the pages and loadView the bar's views, so the control exists only
 * between loadView and releaseUI. On a page change updateBarButtons moves the two settings in
 * opposite directions: gender is read from the page's model into the control, and style is taken
 * from the control into the page. Choices made in the control arrive through the delegate methods
 * and touch only the selected page or its model.
 */
#include "feed/pages/more/KMPopViewController.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/shell/KMNavigationBar.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRActivityModel.h"
#include "feed/lists/activity/KMStyledActivitiesViewController.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"

namespace {

// The room the status bar leaves the pager and its pages.
constexpr pf::CGFloat kStatusBarHeight = 20;
constexpr pf::CGFloat kTitleInset = 180;
constexpr pf::CGFloat kTitleHeight = 24;

// Returns null if the page cannot be created. A null model, or one that is not a KMRecordModel,
// makes the cast null, and the page is then given no model.
std::shared_ptr<KMStyledActivitiesViewController> makePage(const char* titleKey,
                                                           const std::shared_ptr<ZRListModelInterface>& model) {
    auto page = pf::UIViewController::create<KMStyledActivitiesViewController>();
    if (!page) {
        return nullptr;
    }
    page->setTitle(pf::localizedString(titleKey));
    page->setPageHeight(gScreenBounds.size.height - kStatusBarHeight);
    page->setRecordModel(std::dynamic_pointer_cast<KMRecordModel>(model));
    return page;
}

} // namespace

KMPopViewController::KMPopViewController() = default;

KMPopViewController::~KMPopViewController() {
    // The bar is handed the same control and may hold it longer than this object lives, so the
    // delegate is cleared here and not left to the control's own end.
    if (mActivityControl) {
        mActivityControl->setDelegate(nullptr);
    }
}

bool KMPopViewController::init() {
    if (!KMPagingViewController::init()) {
        return false;
    }
    setHidesBottomBarWhenPushed(true);
    setPageHeight(gScreenBounds.size.height - kStatusBarHeight);

    auto client = ZRClient::sharedClient();
    // Without a client the pages are still made, just with a null model.
    mDayPopViewController = makePage("POP_A_DAY", client ? client->dayPopActivitiesModel() : nullptr);
    mWeekPopViewController = makePage("POP_A_WEEK", client ? client->weekPopActivitiesModel() : nullptr);
    mNearbyPopViewController = makePage("POP_NEARBY", client ? client->nearbyPopActivitiesModel() : nullptr);
    // This order fixes the page order: day is 0, week is 1 and nearby is 2.
    for (const auto& page : {mDayPopViewController, mWeekPopViewController, mNearbyPopViewController}) {
        addPageWithViewController(page);
    }
    return true;
}

void KMPopViewController::loadView() {
    KMPagingViewController::loadView();
    auto* bar = customizedNavigationBar();
    bar->setRightItemWidth(kRightItemWidth);

    if (!mTitleLabel) {
        // The label takes the screen width less the inset: a screen 320 wide gives 320 - 180 =
        // 140.
        mTitleLabel =
            pf::UIView::create<pf::UILabel>(pf::CGRectMake(0, 0, gScreenBounds.size.width - kTitleInset, kTitleHeight));
        mTitleLabel->setBackgroundColor(gColorClear);
        mTitleLabel->setTextColor(gColorWhite);
        mTitleLabel->setFont(pf::UIFont::boldSystemFontOfSize(19));
        mTitleLabel->setTextAlignment(pf::UITextAlignmentCenter);
        mTitleLabel->setText(pf::localizedString("POP_VIDEO"));
    }
    // Outside the null check, so a repeated loadView puts the existing label back in the bar; the
    // button and the control below follow the same pattern.
    bar->setTitleView(mTitleLabel, false);

    if (!mBackButton) {
        // The screen holds the button and the button holds the closure, so a strong pointer here
        // would keep the screen alive after it is popped.
        std::weak_ptr<KMPopViewController> weak = std::static_pointer_cast<KMPopViewController>(selfRef());
        mBackButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        mBackButton->setFrame(pf::CGRectZero);
        mBackButton->setImage(pf::UIImage::imageNamed("buttons/back.png"), pf::UIControlStateNormal);
        mBackButton->setImage(pf::UIImage::imageNamed("buttons/back_h.png"), pf::UIControlStateHighlighted);
        mBackButton->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    UIViewController_ZR::backToPreviousPage(*screen);
                }
            },
            pf::UIControlEventTouchUpInside);
    }
    bar->setLeftItemView(mBackButton, false);

    if (!mActivityControl) {
        mActivityControl = KMActivityControl::create();
        mActivityControl->setDelegate(std::static_pointer_cast<KMPopViewController>(selfRef()));
    }
    bar->setRightItemView(mActivityControl, false);
}

void KMPopViewController::releaseUI() {
    // Detached before the reset, since dropping this pointer does not destroy a control that the
    // bar still holds.
    if (mActivityControl) {
        mActivityControl->setDelegate(nullptr);
    }
    mTitleLabel.reset();
    mBackButton.reset();
    mActivityControl.reset();
    KMPagingViewController::releaseUI();
}

void KMPopViewController::releaseOthers() {
    // These pointers are extra shares in the pages handed to the pager in init; after this the
    // three page getters return null.
    mDayPopViewController.reset();
    mWeekPopViewController.reset();
    mNearbyPopViewController.reset();
    KMPagingViewController::releaseOthers();
}

KMStyledActivitiesViewController* KMPopViewController::selectedPage() const {
    // Null when no page is selected or it is of another type; callers test for both through the
    // one pointer.
    return dynamic_cast<KMStyledActivitiesViewController*>(selectedViewController().get());
}

std::shared_ptr<ZRActivityModel> KMPopViewController::selectedModel() const {
    auto* page = selectedPage();
    return page ? std::dynamic_pointer_cast<ZRActivityModel>(page->recordModel()) : nullptr;
}

void KMPopViewController::updateBarButtons() {
    // Comes before the early return, so playback stops even when there is no page or control to
    // update.
    ZRPlayerView::stopShared();
    auto* page = selectedPage();
    if (!page || !mActivityControl) {
        return;
    }
    // Each model keeps its own gender. If day holds 1 and week holds 2, turning from day to week
    // changes the control to 2 and reloads nothing.
    if (auto model = selectedModel()) {
        mActivityControl->setSelectedGender(model->gender());
    }
    page->setSelectedStyle(mActivityControl->selectedStyle());
}

void KMPopViewController::activityControlDidChangeStyle(KMActivityControl&, std::int32_t style) {
    if (auto* page = selectedPage()) {
        page->setSelectedStyle(style);
    }
}

void KMPopViewController::activityControlDidChangeGender(KMActivityControl&, std::int32_t gender) {
    auto model = selectedModel();
    // Reloads only on a real change: with the model at 1, choosing 1 returns here, while choosing
    // 2 stores it first so that the new first page is loaded for 2.
    if (!model || model->gender() == gender) {
        return;
    }
    model->setGender(gender);
    model->loadFirstPage();
}
