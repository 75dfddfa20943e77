#pragma once

#include <memory>

#include "platform/ui/kit/UIView.h"
#include "widgets/views/ZRDetectingViewDelegate.h"

// A transparent catcher of touches: it reports a touch coming down on it, and the touch ending inside or outside its
// bounds, to its delegate (not retained). A cancelled touch reports nothing.
class ZRDetectingView : public pf::UIView {
public:
    bool initWithFrame(pf::CGRect frame) override;

    std::shared_ptr<ZRDetectingViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<ZRDetectingViewDelegate> delegate) { mDelegate = std::move(delegate); }

    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;
    void touchesEnded(pf::UITouch& touch, pf::UIEvent* event) override;
    void touchesCancelled(pf::UITouch& touch, pf::UIEvent* event) override;

    const char* className() const override { return "ZRDetectingView"; }

private:
    std::weak_ptr<ZRDetectingViewDelegate> mDelegate;
};
