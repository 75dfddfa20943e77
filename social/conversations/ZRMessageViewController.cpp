#include "social/conversations/ZRMessageViewController.h"

#include "app/globals/ZRGlobals.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/conversations/KMChatHistoryViewController.h"
#include "social/notices/NoticeViewController.h"
#include "social/users/AddContactViewController.h"
#include "widgets/controls/CustomBadge.h"
#include "widgets/controls/UtilFunctions+Views.h"

namespace {

constexpr const char* kNoticeCountNotification = "noticeCount";
// The page ends above the bottom bar.
constexpr pf::CGFloat kPageHeightInset = 113;
// How far a drag must move before the page bar folds or comes back.
constexpr pf::CGFloat kScrollThreshold = 5;
constexpr double kBarAnimationDuration = 0.25;

} // namespace

ZRMessageViewController::~ZRMessageViewController() {
    ZRMessageViewController::releaseUI();
}

bool ZRMessageViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("MESSAGE"));
    setPageHeight(gScreenBounds.size.height - kPageHeightInset);

    // No back button: an empty place of the same size.
    auto empty = pf::UIView::create(pf::CGRectMake(0, 0, 44, 44));
    empty->setBackgroundColor(gColorClear);
    navigationItem().setLeftBarButtonItem(pf::UIBarButtonItem::createWithCustomView(empty));
    std::weak_ptr<ZRMessageViewController> weak = std::static_pointer_cast<ZRMessageViewController>(selfRef());
    navigationItem().setRightBarButtonItem(barButtonItemWithImages("buttons/nav_btn_add_1.png",
                                                                   std::string("buttons/nav_btn_add_2.png"), selfRef(),
                                                                   [weak](pf::UIControl&, pf::UIEvent*) {
                                                                       if (auto me = weak.lock()) {
                                                                           me->onAddContact();
                                                                       }
                                                                   }));

    mChatHistoryViewController = pf::UIViewController::create<KMChatHistoryViewController>();
    mNoticeViewController = pf::UIViewController::create<NoticeViewController>();

    // Registered under the controller's own pointer, which the base's teardown removes.
    pf::NotificationCenter::defaultCenter().addObserver(selfRef(), kNoticeCountNotification, nullptr,
                                                        [weak](const pf::Notification&) {
                                                            if (auto me = weak.lock()) {
                                                                me->onNoticeCount();
                                                            }
                                                        });
    return true;
}

void ZRMessageViewController::viewDidLoad() {
    ZRViewController::viewDidLoad();
    auto self = std::static_pointer_cast<ZRMessageViewController>(selfRef());
    mPagePickerView = ZRPagePickerView::create(pf::CGRectMake(0, 0, gScreenBounds.size.width, kPageBarHeight), 2);
    mPagePickerView->setTitle(pf::localizedString("CHAT"), 0);
    mPagePickerView->setTitle(pf::localizedString("NOTICE"), 1);
    mPagePickerView->setDelegate(std::static_pointer_cast<ZRPagePickerViewDelegate>(self));
    displayContentViewController(mChatHistoryViewController);

    // The dot sits just right of the notice title (x 260 for a title 32 points wide), so a longer title is not
    // covered.
    const pf::CGFloat sectionCentre = gScreenBounds.size.width * 3 / 4;
    const pf::CGFloat titleWidth = pf::UIStringDrawing::sizeWithFont(pf::localizedString("NOTICE"), gBoldFont16).width;
    mBadge = CustomBadge::customBadgeWithString("", pf::CGRectMake(sectionCentre + titleWidth / 2 + 4, 8, 10, 10));
    mBadge->setFrame(pf::CGRectMake(sectionCentre + titleWidth / 2 + 4, 8, 10, 10));
    mBadge->setHidden(true);
    mPagePickerView->addSubview(mBadge);

    pf::CGRect frame = mPagePickerView->frame();
    frame.origin.y += bounds().origin.y;
    mPagePickerView->setFrame(frame);
    mWrapperView->addSubview(mPagePickerView);
    placeCurrentPage();
}

void ZRMessageViewController::releaseUI() {
    mPagePickerView.reset();
    mBadge.reset();
    ZRViewController::releaseUI();
}

void ZRMessageViewController::releaseOthers() {
    mCurrentViewController = nullptr;
    ZRViewController::releaseOthers();
}

void ZRMessageViewController::placeCurrentPage() {
    if (!mCurrentViewController || !mPagePickerView) {
        return;
    }
    const pf::CGFloat barBottom = mPagePickerView->frame().origin.y + kPageBarHeight - bounds().origin.y;
    mCurrentViewController->view()->setFrame(
        pf::CGRectMake(0, bounds().origin.y + barBottom, bounds().size.width, pageHeight() - barBottom));
    mWrapperView->bringSubviewToFront(mPagePickerView.get());
}

void ZRMessageViewController::displayContentViewController(const std::shared_ptr<pf::UIViewController>& controller) {
    if (!controller || controller.get() == mCurrentViewController) {
        return;
    }
    if (mCurrentViewController) {
        mCurrentViewController->removeFromParentViewController();
    }
    // A screen of the app lays its content out in its page frame: here the area below the bar.
    if (auto* page = dynamic_cast<ZRViewController*>(controller.get())) {
        page->setPageOffsetY(0);
        page->setPageHeight(pageHeight() - kPageBarHeight);
    }
    addChildViewController(controller);
    mCurrentViewController = controller.get();
    mWrapperView->addSubview(controller->view());
    placeCurrentPage();
    controller->didMoveToParentViewController(this);
}

void ZRMessageViewController::pagePickerViewDidSelectIndex(ZRPagePickerView&, unsigned index) {
    if (index == 0) {
        displayContentViewController(mChatHistoryViewController);
        return;
    }
    displayContentViewController(mNoticeViewController);
    if (mBadge) {
        mBadge->setHidden(true);
    }
    if (auto me = ZRCoreServices::currentUser()) {
        me->clearNoticeCount();
    }
    pf::NotificationCenter::defaultCenter().postNotification(kNoticeCountNotification);
}

void ZRMessageViewController::onNoticeCount() {
    auto me = ZRCoreServices::currentUser();
    if (mBadge && mCurrentViewController != mNoticeViewController.get() && me && me->noticeCount() != 0) {
        mBadge->setHidden(false);
    }
}

void ZRMessageViewController::onAddContact() {
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(pf::UIViewController::create<AddContactViewController>(), true);
    }
}

void ZRMessageViewController::scrollViewWillBeginDragging(pf::UIScrollView& scrollView) {
    mScrollViewOffset = scrollView.contentOffset();
}

void ZRMessageViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    if (!scrollView.isDragging() || !mPagePickerView) {
        return;
    }
    const pf::CGPoint offset = scrollView.contentOffset();
    const pf::CGFloat top = bounds().origin.y;
    const pf::CGFloat barY = mPagePickerView->frame().origin.y - top;
    std::weak_ptr<ZRMessageViewController> weak = std::static_pointer_cast<ZRMessageViewController>(selfRef());
    auto moveBar = [weak](pf::CGFloat y) {
        pf::UIView::animateWithDuration(kBarAnimationDuration, [weak, y] {
            auto me = weak.lock();
            if (!me || !me->mPagePickerView) {
                return;
            }
            pf::CGRect frame = me->mPagePickerView->frame();
            frame.origin.y = me->bounds().origin.y + y;
            me->mPagePickerView->setFrame(frame);
            me->placeCurrentPage();
        });
    };
    if (offset.y - mScrollViewOffset.y > kScrollThreshold && barY >= 0) {
        moveBar(-kPageBarHeight);
    } else if (mScrollViewOffset.y - offset.y > kScrollThreshold && barY <= -kPageBarHeight) {
        moveBar(0);
    }
    mScrollViewOffset = offset;
}
