#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UIScrollView.h"
#include "widgets/controls/ZRPagePickerView.h"

class CustomBadge;
class KMChatHistoryViewController;
class NoticeViewController;

// The two-page message screen (title "MESSAGE"): the conversation list and the notice centre, switched by a page
// bar ("CHAT", "NOTICE") that carries a dot for new notices. Both pages live as long as the screen; the page shown
// is a child controller below the bar. The bar folds away when a watched scroll view is dragged up by more than 5
// points and comes back when it is dragged down as far. The right bar button opens the contact search. Main thread
// only.
class ZRMessageViewController : public ZRViewController,
                                public ZRPagePickerViewDelegate,
                                public pf::UIScrollViewDelegate {
public:
    static constexpr pf::CGFloat kPageBarHeight = 40;

    ~ZRMessageViewController() override;

    // Title, bar items, both pages; observes "noticeCount" for the screen's whole life.
    bool init() override;
    using ZRViewController::init;

    // The page bar with its dot, and the chat page.
    void viewDidLoad() override;
    void releaseUI() override;
    void releaseOthers() override;

    // Shows the page below the page bar, in place of the one shown; nothing for the page already shown.
    void displayContentViewController(const std::shared_ptr<pf::UIViewController>& controller);
    void pagePickerViewDidSelectIndex(ZRPagePickerView& picker, unsigned index) override;
    // Shows the dot while the chat page is up and the signed-in user has new notices.
    void onNoticeCount();
    // Pushes the contact search.
    void onAddContact();

    void scrollViewWillBeginDragging(pf::UIScrollView& scrollView) override;
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;

    ZRPagePickerView* pagePickerView() const { return mPagePickerView.get(); }
    CustomBadge* badge() const { return mBadge.get(); }
    const std::shared_ptr<KMChatHistoryViewController>& chatHistoryViewController() const {
        return mChatHistoryViewController;
    }
    const std::shared_ptr<NoticeViewController>& noticeViewController() const { return mNoticeViewController; }
    pf::UIViewController* currentViewController() const { return mCurrentViewController; }

    const char* className() const override { return "ZRMessageViewController"; }

private:
    // The page shown fills the page from the bar's bottom edge down.
    void placeCurrentPage();

    std::shared_ptr<ZRPagePickerView> mPagePickerView;
    std::shared_ptr<KMChatHistoryViewController> mChatHistoryViewController;
    std::shared_ptr<NoticeViewController> mNoticeViewController;
    pf::UIViewController* mCurrentViewController = nullptr;
    std::shared_ptr<CustomBadge> mBadge;
    pf::CGPoint mScrollViewOffset{};
};
