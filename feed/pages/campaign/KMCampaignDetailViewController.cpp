/*
 * Shows a campaign's videos under a header and lets the user join with a new video.
 * initWithCampaign prepares the two bar items and the model before any view exists, and loadView
 * adds the header on top of the base class's table. The bar item on show is the one for the style
 * not in use, so each style method swaps the item and then sets the style. Joining presents a
 * picker with this screen as its delegate, and the picked video comes back to be handed to an
 * input screen pushed on the picker itself.
 */
#include "feed/pages/campaign/KMCampaignDetailViewController.h"

#include "app/recording/ZRActivityInputViewController.h"
#include "core/model/KMCampaign.h"
#include "core/model/KMCampaignActivitiesModel.h"
#include "feed/pages/campaign/KMCampaignHeaderView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "widgets/controls/ZRNavBarButton.h"

namespace {
constexpr pf::CGFloat kBarButtonSize = 44;
}

std::shared_ptr<KMCampaignDetailViewController>
KMCampaignDetailViewController::create(const std::shared_ptr<KMCampaign>& campaign) {
    auto screen = std::make_shared<KMCampaignDetailViewController>();
    if (!screen->initWithCampaign(campaign)) {
        return nullptr;
    }
    return screen;
}

KMCampaignDetailViewController::KMCampaignDetailViewController() = default;

KMCampaignDetailViewController::~KMCampaignDetailViewController() {
    releaseUI();
    releaseOthers();
}

// Builds a bar item around a custom button whose tap calls the given member function. The screen
// owns the items, so the handler holds it weakly to avoid a cycle, and a tap after the screen is
// gone does nothing.
std::shared_ptr<pf::UIBarButtonItem>
KMCampaignDetailViewController::makeStyleItem(const char* normal, const char* highlighted,
                                              void (KMCampaignDetailViewController::*method)()) {
    auto button = pf::UIView::create<ZRNavBarButton>(pf::CGRectMake(0, 0, kBarButtonSize, kBarButtonSize));
    button->setImage(pf::UIImage::imageNamed(normal), pf::UIControlStateNormal);
    button->setImage(pf::UIImage::imageNamed(highlighted), pf::UIControlStateHighlighted);
    std::weak_ptr<KMCampaignDetailViewController> weak =
        std::dynamic_pointer_cast<KMCampaignDetailViewController>(selfRef());
    button->addTarget(
        weak,
        [weak, method](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                ((*screen).*method)();
            }
        },
        pf::UIControlEventTouchUpInside);
    return pf::UIBarButtonItem::createWithCustomView(button);
}

bool KMCampaignDetailViewController::initWithCampaign(const std::shared_ptr<KMCampaign>& campaign) {
    // A null campaign is refused before the base is initialised; create then returns null, and the
    // campaign list relies on that.
    if (!campaign || !KMStyledActivitiesViewController::init()) {
        return false;
    }
    mCampaign = campaign;
    setHidesBottomBarWhenPushed(true);
    setTitle(campaign->themeName().value_or(""));
    mGridItem = makeStyleItem("buttons/nav_btn_grid_1.png", "buttons/nav_btn_grid_2.png",
                              &KMCampaignDetailViewController::onGridStyle);
    mListItem = makeStyleItem("buttons/nav_btn_list_1.png", "buttons/nav_btn_list_2.png",
                              &KMCampaignDetailViewController::onListStyle);
    // Grid style from the start, without the switch's fade.
    mSelectedStyle = kGridStyle;
    // The grid style is in use, so the button offers the list.
    navigationItem().setRightBarButtonItem(mListItem);
    auto model = KMCampaignActivitiesModel::init();
    // The id is set before the model is handed to the base, so whatever the base starts with it
    // already concerns this campaign.
    model->setCampaignId(campaign->campaignId());
    setRecordModel(model);
    return true;
}

void KMCampaignDetailViewController::loadView() {
    KMStyledActivitiesViewController::loadView();
    if (!mHeaderView) {
        mHeaderView =
            KMCampaignHeaderView::create(pf::CGRectZero, std::dynamic_pointer_cast<ZRViewController>(selfRef()));
        std::weak_ptr<KMCampaignDetailViewController> weak =
            std::dynamic_pointer_cast<KMCampaignDetailViewController>(selfRef());
        // The header only exposes its button; the action is attached here, once for each header
        // made, so repeated loadView calls do not add it twice.
        mHeaderView->joinButton()->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    screen->onJoinCampaign();
                }
            },
            pf::UIControlEventTouchUpInside);
    }
    // Runs on each loadView, also for a kept header, because the campaign's picture and heights
    // may have changed. It comes before setTableHeaderView since it sets the header's own frame,
    // from which a table takes the header's height.
    mHeaderView->setCampaign(mCampaign);
    setTableHeaderView(mHeaderView);
}

void KMCampaignDetailViewController::releaseUI() {
    // The next loadView makes a new header and attaches the join action again.
    mHeaderView.reset();
    KMStyledActivitiesViewController::releaseUI();
}

void KMCampaignDetailViewController::releaseOthers() {
    // From here on a header would be laid out empty and a picked video would get no campaign
    // title.
    mCampaign.reset();
    KMStyledActivitiesViewController::releaseOthers();
}

void KMCampaignDetailViewController::onGridStyle() {
    // The list button replaces the grid button just tapped, with animation; onListStyle does the
    // reverse.
    navigationItem().setRightBarButtonItem(mListItem, true);
    setSelectedStyle(kGridStyle);
}

void KMCampaignDetailViewController::onListStyle() {
    navigationItem().setRightBarButtonItem(mGridItem, true);
    setSelectedStyle(kListStyle);
}

void KMCampaignDetailViewController::onJoinCampaign() {
    auto picker = ZRVideoPickerController::create();
    if (!picker) {
        return;
    }
    picker->setFinishText(pf::localizedString("NEXT_STEP"));
    picker->setVideoPickerDelegate(std::dynamic_pointer_cast<KMCampaignDetailViewController>(selfRef()));
    presentViewController(picker, false);
}

void KMCampaignDetailViewController::videoPickerControllerDidFinishPickingVideoWithInfo(
    ZRVideoPickerController& picker, const std::shared_ptr<pf::Dictionary>& info) {
    auto input = ZRActivityInputViewController::createWithMovieInfo(info);
    // Without an input screen the picker stays as it is, still presented.
    if (!input) {
        return;
    }
    input->setCampaignTitle(mCampaign ? mCampaign->themeName() : std::nullopt);
    // Pushed on the picker's own stack, so this screen stays underneath, unchanged.
    picker.pushViewController(input, true);
}
