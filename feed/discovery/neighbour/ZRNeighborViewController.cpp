/*
 * Runs a page of two video lists, each with its own model, on top of the paging base class. The
 * models and observers are made at initialisation, the picker and the selected list when the view
 * loads. Two notifications drive the rest: authorization loads a first page if the current model
 * is empty, and a followed-list reply installs the empty-state panel, whose button pushes the
 * discovering menu. Releasing the UI drops the lists but leaves the models, which go later
 * together with the observers.
 */
#include "feed/discovery/neighbour/ZRNeighborViewController.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/client/ZRClient.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRFollowingActivityModel.h"
#include "core/model/ZRNearbyActivityModel.h"
#include "feed/lists/activity/KMNoFollowingPanel.h"
#include "feed/discovery/discover/ZRDiscoveringViewController.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/UtilFunctions+Views.h"

namespace {

// The bar and the status bar above the page, and the tab bar below it.
constexpr pf::CGFloat kBarsHeight = 113;

} // namespace

ZRNeighborViewController::ZRNeighborViewController() = default;

ZRNeighborViewController::~ZRNeighborViewController() = default;

bool ZRNeighborViewController::init() {
    if (!ZRPagedListsViewController::init()) {
        return false;
    }
    // On a 568-point screen, for example, the page gets 568 - 113 = 455 points.
    setPageHeight(gScreenBounds.size.height - kBarsHeight);
    setTitle(pf::localizedString("HOME_PAGE"));
    loadStyleBarButtonItem(kStyleImageName, kStyleHighlightedImageName);
    loadGenderBarButtonItem();
    mNearbyActivityModel = ZRNearbyActivityModel::init();
    mFollowingActivityModel = ZRFollowingActivityModel::init();

    // The handlers lock this weak reference on each call, so the registrations don't keep the
    // screen alive and a late notification is ignored.
    std::weak_ptr<ZRNeighborViewController> weak = std::static_pointer_cast<ZRNeighborViewController>(selfRef());
    // stopObserving passes the same object to removeObserver, which ends both registrations in one
    // call.
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver(observer, ZRClient::kHostUserAuthorizedNotification, nullptr, [weak](const pf::Notification&) {
        if (auto screen = weak.lock()) {
            screen->onHostUserAuthorized();
        }
    });
    center.addObserver(observer, ZRNotificationName::kFollowedActivitiesOK, nullptr, [weak](const pf::Notification&) {
        if (auto screen = weak.lock()) {
            screen->onFollowedActivities();
        }
    });
    return true;
}

void ZRNeighborViewController::loadView() {
    ZRPagedListsViewController::loadView();
    makePagePicker({"FOLLOW", "NEARBY"});
    displaySelectedView();
}

void ZRNeighborViewController::releaseUI() {
    mNearbyActivityListView.reset();
    mFollowingActivityView.reset();
    ZRPagedListsViewController::releaseUI();
}

void ZRNeighborViewController::releaseOthers() {
    mNearbyActivityModel.reset();
    mFollowingActivityModel.reset();
    stopObserving();
    ZRPagedListsViewController::releaseOthers();
}

void ZRNeighborViewController::stopObserving() {
    pf::NotificationCenter::defaultCenter().removeObserver(std::weak_ptr<const void>(selfRef()));
}

// The top follows the picker and the height shrinks by as much, so the list's bottom edge stays on
// the page's bottom. With the picker hidden, one kPagePickerHeight above its shown place, the top
// comes out at pickerShownY. Before the picker exists, its shown place is used.
pf::CGRect ZRNeighborViewController::listFrame() const {
    const pf::CGRect page = bounds();
    const pf::CGFloat top =
        mPagePickerView ? mPagePickerView->frame().origin.y + kPagePickerHeight : pickerShownY() + kPagePickerHeight;
    return pf::CGRectMake(page.origin.x, top, page.size.width, page.origin.y + page.size.height - top);
}

// Type 1 is the nearby list and any other value the followed one, in the order of the titles given
// to makePagePicker. The model is an output and must be the one belonging to the returned list.
std::shared_ptr<ZRStyledActivityListView>
ZRNeighborViewController::listForSelectedType(pf::CGRect frame, std::shared_ptr<ZRActivityModel>& model) {
    if (selectedType() == 1) {
        model = mNearbyActivityModel;
        return ensureList<ZRStyledActivityListView>(mNearbyActivityListView, frame);
    }
    model = mFollowingActivityModel;
    return ensureList<ZRStyledActivityListView>(mFollowingActivityView, frame);
}

// ---- style

void ZRNeighborViewController::loadStyleBarButtonItem(const char* imageName, const char* highlightedImageName) {
    // The screen's navigation item holds this handler, so a strong capture would make the screen
    // keep itself alive.
    std::weak_ptr<ZRNeighborViewController> weak = std::static_pointer_cast<ZRNeighborViewController>(selfRef());
    navigationItem().setLeftBarButtonItem(barButtonItemWithImages(imageName, std::string(highlightedImageName), weak,
                                                                  [weak](pf::UIControl&, pf::UIEvent*) {
                                                                      if (auto screen = weak.lock()) {
                                                                          screen->onStyle();
                                                                      }
                                                                  }));
}

void ZRNeighborViewController::onStyle() {
    // Playback stops before the list on screen changes its layout.
    ZRPlayerView::stopShared();
    const std::uint32_t style = selectedStyle() == ZRStyledActivityListView::kGridStyle
                                    ? ZRStyledActivityListView::kListStyle
                                    : ZRStyledActivityListView::kGridStyle;
    setSelectedStyle(style);
    if (style == ZRStyledActivityListView::kGridStyle) {
        loadStyleBarButtonItem("buttons/nav_btn_grid_1.png", "buttons/nav_btn_grid_2.png");
    } else {
        loadStyleBarButtonItem("buttons/nav_btn_list_1.png", "buttons/nav_btn_list_2.png");
    }
    // Without a current view only the stored style and the button change.
    if (auto* list = currentView()) {
        list->setSelectedStyleIndex(style);
    }
}

// ---- notifications

void ZRNeighborViewController::onHostUserAuthorized() {
    // Skipping a model that has records keeps a repeated authorization from loading its first page
    // again.
    auto model = currentModel();
    if (model && !model->hasData()) {
        model->loadFirstPage();
    }
}

void ZRNeighborViewController::onFollowedActivities() {
    // A reply can come before the followed list has been made; the panel then waits for a later
    // reply. A placeholder already there is kept, so repeated replies don't build new panels.
    if (!mFollowingActivityView || mFollowingActivityView->placeholderView()) {
        return;
    }
    std::weak_ptr<ZRNeighborViewController> weak = std::static_pointer_cast<ZRNeighborViewController>(selfRef());
    // Dark grey: the list under the panel is light.
    mFollowingActivityView->setPlaceholderView(KMNoFollowingPanel(gColorTextGray, weak, [weak] {
        if (auto screen = weak.lock()) {
            screen->onFindMore();
        }
    }));
}

void ZRNeighborViewController::onFindMore() {
    auto* navigation = navigationController();
    if (!navigation) {
        return;
    }
    // Title, back button and the hidden bottom bar are set before the push, because the navigation
    // controller reads them while pushing.
    auto menu = pf::UIViewController::create<ZRDiscoveringViewController>();
    menu->setTitle(pf::localizedString("VIEW"));
    UIViewController_ZR::loadBackBarButtonItem(*menu);
    menu->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(menu, true);
}
