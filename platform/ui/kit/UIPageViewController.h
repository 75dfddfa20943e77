#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/ui/kit/UIViewController.h"

namespace pf {

class UIPageViewController;

enum UIPageViewControllerTransitionStyle : int {
    UIPageViewControllerTransitionStylePageCurl = 0,
    UIPageViewControllerTransitionStyleScroll = 1,
};

enum UIPageViewControllerNavigationOrientation : int {
    UIPageViewControllerNavigationOrientationHorizontal = 0,
    UIPageViewControllerNavigationOrientationVertical = 1,
};

enum UIPageViewControllerNavigationDirection : int {
    UIPageViewControllerNavigationDirectionForward = 0,
    UIPageViewControllerNavigationDirectionReverse = 1,
};

// The page a swipe or a scroll animation takes 0.3 s to turn.
inline constexpr double kUIPageTransitionDuration = 0.3;

class UIPageViewControllerDataSource {
public:
    virtual ~UIPageViewControllerDataSource() = default;
    virtual std::shared_ptr<UIViewController>
    pageViewControllerViewControllerBeforeViewController(UIPageViewController& pager, UIViewController& controller) = 0;
    virtual std::shared_ptr<UIViewController>
    pageViewControllerViewControllerAfterViewController(UIPageViewController& pager, UIViewController& controller) = 0;
};

class UIPageViewControllerDelegate {
public:
    virtual ~UIPageViewControllerDelegate() = default;
    virtual void
    pageViewControllerWillTransitionToViewControllers(UIPageViewController& pager,
                                                      const std::vector<std::shared_ptr<UIViewController>>& pending) {
        (void)pager;
        (void)pending;
    }
    virtual void
    pageViewControllerDidFinishAnimating(UIPageViewController& pager, bool finished,
                                         const std::vector<std::shared_ptr<UIViewController>>& previousViewControllers,
                                         bool completed) {
        (void)pager;
        (void)finished;
        (void)previousViewControllers;
        (void)completed;
    }
};

// Pages one at a time, turned by a swipe (the user, or UIDriver::swipePage) or by setViewControllers. Forward is the
// page after (the data source's answer), reverse the page before. A swipe tells the delegate
// willTransitionToViewControllers with the incoming page, lays it beside the shown one, and after 0.3 s
// didFinishAnimating with the previous pages and whether it completed (a cancelled swipe keeps the shown page).
// setViewControllers shows the page at once or after 0.3 s when animated (meanwhile the incoming page lies beside the
// shown one, after it forward and before it in reverse), then calls its completion; it tells the delegate nothing.
// The pages are children, but the controller forwards no appearance or rotation calls to them: its owner does. A
// turn asked for while one runs waits for it.
class UIPageViewController : public UIViewController {
public:
    static std::shared_ptr<UIPageViewController> create(UIPageViewControllerTransitionStyle style,
                                                        UIPageViewControllerNavigationOrientation orientation,
                                                        std::shared_ptr<Dictionary> options = nullptr);
    template <class T>
    static std::shared_ptr<T> createAs(UIPageViewControllerTransitionStyle style,
                                       UIPageViewControllerNavigationOrientation orientation,
                                       std::shared_ptr<Dictionary> options = nullptr) {
        auto pager = UIViewController::create<T>();
        if (pager) {
            pager->initWithTransitionStyle(style, orientation, std::move(options));
        }
        return pager;
    }
    void initWithTransitionStyle(UIPageViewControllerTransitionStyle style,
                                 UIPageViewControllerNavigationOrientation orientation,
                                 std::shared_ptr<Dictionary> options);

    UIPageViewControllerTransitionStyle transitionStyle() const { return mStyle; }
    UIPageViewControllerNavigationOrientation navigationOrientation() const { return mOrientation; }
    std::weak_ptr<UIPageViewControllerDataSource> dataSource() const { return mDataSource; }
    void setDataSource(std::weak_ptr<UIPageViewControllerDataSource> source) { mDataSource = std::move(source); }
    std::weak_ptr<UIPageViewControllerDelegate> delegate() const { return mDelegate; }
    void setDelegate(std::weak_ptr<UIPageViewControllerDelegate> delegate) { mDelegate = std::move(delegate); }

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return mPages; }
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers,
                            UIPageViewControllerNavigationDirection direction, bool animated,
                            std::function<void(bool finished)> completion = {});

    // A swipe toward the direction that completes or is let go; answers false when there is no page there (the
    // data source answers none, or is gone) or no page is shown.
    bool swipe(UIPageViewControllerNavigationDirection direction, bool completes);

    void loadView() override;
    const char* className() const override { return "UIPageViewController"; }

protected:
    std::vector<UIViewController*> childViewControllersForAppearance() const override { return {}; }
    void layoutContainer() override;

private:
    void show(const std::shared_ptr<UIViewController>& page);
    // The bounds moved one page toward the direction: where an incoming page lies while it turns.
    CGRect besideFrame(UIPageViewControllerNavigationDirection direction) const;

    UIPageViewControllerTransitionStyle mStyle = UIPageViewControllerTransitionStyleScroll;
    UIPageViewControllerNavigationOrientation mOrientation = UIPageViewControllerNavigationOrientationHorizontal;
    std::shared_ptr<Dictionary> mOptions;
    std::weak_ptr<UIPageViewControllerDataSource> mDataSource;
    std::weak_ptr<UIPageViewControllerDelegate> mDelegate;
    std::vector<std::shared_ptr<UIViewController>> mPages;
};

} // namespace pf
