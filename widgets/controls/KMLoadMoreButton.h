#pragma once

#include <memory>

#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIButton.h"

// Told when the user asks for the next page. The call is optional: it is made only when the delegate says it
// answers it.
class ClickForMoreViewDelegate {
public:
    virtual ~ClickForMoreViewDelegate() = default;
    virtual bool respondsToClickForMoreButtonPressed() const { return false; }
    virtual void clickForMoreButtonPressed() {}
};

// The load-more footer of a paged list (frame (0, 0, width, 60), installed as the table's footer view). Idle it
// reads "LOAD_MORE" and takes taps; loading it reads "LOADING", turns its spinner and takes none. Main thread only.
class KMLoadMoreButton : public pf::UIButton {
public:
    static std::shared_ptr<KMLoadMoreButton> create(pf::CGRect frame) {
        return pf::UIView::create<KMLoadMoreButton>(frame);
    }

    bool initWithFrame(pf::CGRect frame) override;

    // The tap: tells the delegate.
    void buttonPressed();
    void startAnimating();
    void stopAnimating();

    std::shared_ptr<ClickForMoreViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ClickForMoreViewDelegate>& delegate) { mDelegate = delegate; }

    pf::UIActivityIndicatorView* activityIndicatorView() const { return mActivityIndicatorView.get(); }

    const char* className() const override { return "KMLoadMoreButton"; }

private:
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityIndicatorView;
    std::weak_ptr<ClickForMoreViewDelegate> mDelegate;
};
