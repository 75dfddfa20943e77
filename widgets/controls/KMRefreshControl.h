#pragma once

#include <memory>

#include "platform/ui/base/UIColor.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class UIScrollView;
}

class KMRefreshControl;

// Told when the user starts a refresh by pulling. The call is optional: it is made only when the delegate says it
// answers it.
class KMRefreshControlDelegate {
public:
    virtual ~KMRefreshControlDelegate() = default;
    virtual bool respondsToRefreshControlDidBeginRefresh() const { return false; }
    virtual void refreshControlDidBeginRefresh(KMRefreshControl&) {}
};

// The pull-to-refresh header of a paged list. The host places it inside its scroll view above the content (frame
// (0, -65, width, 65)), forwards the scroll view's didScroll and didEndDragging to it and tells it when a load ends;
// the header does not watch the scroll view itself. States: 0 pull down (idle), 1 release to refresh, 2 refreshing.
// A pull past 65 points turns the arrow; a release at 65 points or more starts a refresh, which keeps a top inset of
// 65 on the scroll view until stopRefreshing. A start less than 3 s after the previous one is refused. Main thread.
class KMRefreshControl : public pf::UIView {
public:
    enum State : int32_t { kStatePullDown = 0, kStateRelease = 1, kStateRefreshing = 2 };
    // The pull, in points, that arms a refresh; also the top inset kept while refreshing.
    static constexpr double kTriggerOffset = 65.0;
    // The shortest time between two starts.
    static constexpr double kMinimumRefreshInterval = 3.0;

    static std::shared_ptr<KMRefreshControl> create(pf::CGRect frame);
    static std::shared_ptr<KMRefreshControl> create(pf::CGRect frame, const std::string& arrowImageName,
                                                    const pf::UIColor& textColor);

    // The arrow "blueArrow.png" and the palette's light grey text.
    bool initWithFrame(pf::CGRect frame) override;
    bool initWithFrame(pf::CGRect frame, const std::string& arrowImageName, const pf::UIColor& textColor);

    void willMoveToSuperview(pf::UIView* newSuperview) override;

    // Applies a state (0, 1 or 2; any other value changes nothing).
    void updateState(int32_t state);
    int32_t state() const { return mState; }

    // The host's scroll events.
    void scrollViewDidScroll(pf::UIScrollView* scrollView);
    void scrollViewDidEndDragging(pf::UIScrollView* scrollView);

    // Starts a refresh unless the previous start is less than 3 s ago (then it falls back to idle and answers false).
    bool doBeginRefreshing(pf::UIScrollView* scrollView);
    // A refresh started by the program: only from idle, scrolls the header into view over 0.25 s, then starts. The
    // delegate is not told.
    void beginRefreshing(pf::UIScrollView* scrollView);
    // Back to idle; the inset goes over 0.25 s, then the content returns to the top.
    void stopRefreshing(pf::UIScrollView* scrollView);

    // The date line shows now.
    void updateLastUpdateTime();
    // Seconds since 1970; ignored unless at least 1 s later than the time shown.
    void setLastUpdateTime(double time);
    double lastUpdateTime() const { return mLastUpdateTime; }
    double lastRefreshTime() const { return mLastRefreshTime; }

    std::shared_ptr<KMRefreshControlDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<KMRefreshControlDelegate>& delegate) { mDelegate = delegate; }

    pf::UILabel* statusLabel() const { return mStatusLabel.get(); }
    pf::UILabel* dateLabel() const { return mDateLabel.get(); }
    pf::CALayer* arrowLayer() const { return mArrowImage.get(); }
    pf::UIActivityIndicatorView* activityIndicatorView() const { return mActivityIndicatorView.get(); }

    const char* className() const override { return "KMRefreshControl"; }

private:
    std::shared_ptr<pf::UILabel> mStatusLabel;
    std::shared_ptr<pf::UILabel> mDateLabel;
    std::shared_ptr<pf::CALayer> mArrowImage;
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityIndicatorView;
    int32_t mState = kStatePullDown;
    int mDraggingOffsetY = 0;
    double mLastRefreshTime = 0;
    double mLastUpdateTime = 0;
    std::weak_ptr<KMRefreshControlDelegate> mDelegate;
};
