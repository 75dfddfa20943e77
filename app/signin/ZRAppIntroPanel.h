#pragma once

#include <memory>

#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {
class UIButton;
class UIPageControl;
} // namespace pf

// The welcome pages a new user swipes through once, in a window of their own above the status bar: four
// full-screen pictures, the fourth with an enter area that closes them for good. The last page seen is kept in the
// user defaults ("ZRAppIntroDisplayedPage"), so an interrupted intro opens where it stopped; 4 once the user
// entered. The panel shown is held by the class until it is dismissed or purged. Main thread.
class ZRAppIntroPanel : public pf::UIWindow, public pf::UIScrollViewDelegate {
public:
    static constexpr const char* kDisplayedPageKey = "ZRAppIntroDisplayedPage";
    static constexpr int kNumberOfPages = 4;
    // The stored value once the user entered the app.
    static constexpr int kEnteredPage = 4;

    // Shows the intro unless the stored page is above 3 (a negative one counts as above), making the panel on the
    // stored page when none is held.
    static void displayIfNeeded();
    // Releases the panel held (without storing anything).
    static void purge();
    // The panel held; null when none.
    static std::shared_ptr<ZRAppIntroPanel> sharedPanel();

    static std::shared_ptr<ZRAppIntroPanel> createWithCurrentPage(int page);
    bool initWithCurrentPage(int page);
    ~ZRAppIntroPanel() override;

    // The page from the scroll offset: shown by the page control and stored (written out later).
    void calculateCurrentPage();
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(pf::UIScrollView& scrollView) override;

    void show();
    // Fades out over 0.25 s, then hides and purges.
    void dismiss();
    // Stores 4, writes the defaults out and dismisses.
    void onEnterApp();

    int currentPage() const { return mCurrentPage; }
    pf::UIScrollView* scrollView() const { return mScrollView.get(); }
    pf::UIPageControl* pageControl() const { return mPageControl.get(); }
    pf::UIButton* enterButton() const { return mEnterButton.get(); }

    const char* className() const override { return "ZRAppIntroPanel"; }

private:
    std::shared_ptr<pf::UIScrollView> mScrollView;
    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<pf::UIPageControl> mPageControl;
    std::shared_ptr<pf::UIButton> mEnterButton;
    int mCurrentPage = 0;
};
