/*
 * Builds the home pager's pages, fills its navigation bar and keeps one list style in step across
 * the pages that can show it. A tap on a style button stores the new style and goes through
 * updateBarButtons, which applies it to the selected page and swaps the left button; a page change
 * takes the same route. A publish notification goes through onMyVideoPublished to the first page
 * instead. init registers for that notification and releaseOthers unregisters, while loadView
 * makes the buttons and releaseUI drops them.
 */
#include "feed/pages/home/KMHomeViewController.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/shell/KMNavigationBar.h"
#include "feed/lists/activity/KMStyledActivitiesViewController.h"
#include "feed/pages/campaign/KMCampaignViewController.h"
#include "feed/pages/home/KMFollowingViewController.h"
#include "feed/pages/home/KMRecommendViewController.h"
#include "feed/pages/more/KMMoreViewController.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITabBarController.h"
#include "social/users/KMSearchViewController.h"

namespace {

constexpr const char* kLogoImageName = "nav_icon_logo_1.png";

// A bar button (the bar frames it) showing the named pictures that runs the home's operation.
std::shared_ptr<pf::UIButton> makeBarButton(const std::string& normal, const std::string& highlighted,
                                            const std::weak_ptr<KMHomeViewController>& home,
                                            void (KMHomeViewController::*operation)()) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setFrame(pf::CGRectZero);
    button->setImage(pf::UIImage::imageNamed(normal), pf::UIControlStateNormal);
    button->setImage(pf::UIImage::imageNamed(highlighted), pf::UIControlStateHighlighted);
    // The home holds the button and the button holds this closure, so the closure refers to the
    // home weakly; a shared pointer here would form a cycle.
    button->addTarget(
        home,
        [home, operation](pf::UIControl&, pf::UIEvent*) {
            if (auto me = home.lock()) {
                ((*me).*operation)();
            }
        },
        pf::UIControlEventTouchUpInside);
    return button;
}

} // namespace

KMHomeViewController::KMHomeViewController() = default;

KMHomeViewController::~KMHomeViewController() = default;

bool KMHomeViewController::init() {
    if (!KMPagingViewController::init()) {
        return false;
    }
    // On a screen 480 high this gives 480 - 69 = 411.
    setPageHeight(gScreenBounds.size.height - kPageHeightInset);

    auto self = std::static_pointer_cast<KMHomeViewController>(selfRef());
    // The order of adding sets the page index. The following page has to stay first, because
    // onMyVideoPublished selects index 0 and expects that type there.
    addPageWithViewController(pf::UIViewController::create<KMFollowingViewController>());
    addPageWithViewController(pf::UIViewController::create<KMRecommendViewController>());
    addPageWithViewController(pf::UIViewController::create<KMCampaignViewController>());
    addPageWithViewController(KMMoreViewController::create(self));

    // Registered under the controller's own pointer, which the base's destructor removes.
    std::weak_ptr<KMHomeViewController> weak = self;
    // The closure locks a weak pointer, so the registration does not keep the home alive and a
    // post after its end does nothing.
    pf::NotificationCenter::defaultCenter().addObserver(std::weak_ptr<const void>(selfRef()), kDidPublishNotification,
                                                        nullptr, [weak](const pf::Notification&) {
                                                            if (auto me = weak.lock()) {
                                                                me->onMyVideoPublished();
                                                            }
                                                        });
    return true;
}

void KMHomeViewController::loadView() {
    KMPagingViewController::loadView();
    auto* bar = customizedNavigationBar();
    if (bar) {
        bar->setTitleView(pf::UIImageView::createWithImage(pf::UIImage::imageNamed(kLogoImageName)), false);
    }
    std::weak_ptr<KMHomeViewController> weak = std::static_pointer_cast<KMHomeViewController>(selfRef());
    // The null checks let the buttons survive a repeated loadView; after releaseUI they are null
    // and new ones are made.
    if (!mGridButton) {
        mGridButton = makeBarButton("buttons/nav_btn_grid_1.png", "buttons/nav_btn_grid_2.png", weak,
                                    &KMHomeViewController::onGridStyle);
    }
    if (!mListButton) {
        mListButton = makeBarButton("buttons/nav_btn_list_1.png", "buttons/nav_btn_list_2.png", weak,
                                    &KMHomeViewController::onListStyle);
    }
    if (!mSearchButton) {
        mSearchButton =
            makeBarButton("nav_btn_find_1.png", "nav_btn_find_2.png", weak, &KMHomeViewController::onSearch);
    }
    if (bar) {
        bar->setRightItemView(mSearchButton, false);
    }
}

void KMHomeViewController::releaseUI() {
    mGridButton.reset();
    mListButton.reset();
    mSearchButton.reset();
    KMPagingViewController::releaseUI();
}

void KMHomeViewController::releaseOthers() {
    // The observer is identified by address, so the pointer passes through pf::UIViewController
    // before it becomes void: a derived object's address can differ from that of its base part.
    pf::NotificationCenter::defaultCenter().removeObserver(
        static_cast<const void*>(static_cast<const pf::UIViewController*>(this)), kDidPublishNotification);
    KMPagingViewController::releaseOthers();
}

// The cast decides whether the selected page has styles at all. With mSelectedStyle 0 the page
// shows the list and the left button is mGridButton; tapping that stores 1, and the next pass
// shows the grid with mListButton.
void KMHomeViewController::updateBarButtons() {
    ZRPlayerView::stopShared();
    auto* bar = customizedNavigationBar();
    auto page = std::dynamic_pointer_cast<KMStyledActivitiesViewController>(selectedViewController());
    if (page) {
        // Set on each pass, so a page that was not selected when the style changed catches up when
        // it is turned to.
        page->setSelectedStyle(mSelectedStyle);
        if (bar) {
            // The button offers the style not shown.
            bar->setLeftItemView(
                mSelectedStyle == KMStyledActivitiesViewController::kGridStyle ? mListButton : mGridButton, true);
        }
    } else if (bar) {
        bar->setLeftItemView(nullptr, true);
    }
}

void KMHomeViewController::onGridStyle() {
    // Stored before the update, because updateBarButtons reads the field for both the page and the
    // button.
    mSelectedStyle = KMStyledActivitiesViewController::kGridStyle;
    updateBarButtons();
}

void KMHomeViewController::onListStyle() {
    mSelectedStyle = KMStyledActivitiesViewController::kListStyle;
    updateBarButtons();
}

void KMHomeViewController::onSearch() {
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(pf::UIViewController::create<KMSearchViewController>(), true);
    }
}

// The steps depend on their order: page 0 must be selected before selectedViewController is asked
// for, or the cast would test whichever page was left showing and the scroll could be skipped.
void KMHomeViewController::onMyVideoPublished() {
    if (auto* tabs = tabBarController()) {
        tabs->setSelectedIndex(0);
    }
    // The bar comes back with the page, and the new upload's row shows, wherever the list was left.
    setSelectedIndex(0, false);
    if (auto following = std::dynamic_pointer_cast<KMFollowingViewController>(selectedViewController())) {
        following->showNewestUpload();
    }
}
