#pragma once

#include <memory>

#include "platform/ui/kit/UIView.h"

namespace pf {
class UIImage;
}

// The tap-to-focus marker of the camera screen: a square frame with a tick in the middle of each side. Shown at a
// point, it shrinks from 200 points onto a 60-point square there while it fades in (0.3 s), waits a second and fades
// out (0.3 s). Main thread only.
class ZRFocusView : public pf::UIView {
public:
    static constexpr pf::CGFloat kStartSize = 200;
    static constexpr pf::CGFloat kFocusedSize = 60;
    static constexpr double kShrinkDuration = 0.3;
    static constexpr double kShowDuration = 1.0;
    static constexpr double kFadeDuration = 0.3;

    // A marker of no size, not shown until focusAtPoint.
    static std::shared_ptr<ZRFocusView> create();
    bool initWithFrame(pf::CGRect frame) override;

    // Animates the marker onto the point (in the superview's space). A marker shown again before it settled
    // leaves its earlier point for the new one.
    void focusAtPoint(pf::CGPoint point);

    const std::shared_ptr<const pf::UIImage>& frameImage() const { return mFrameImage; }
    const std::shared_ptr<const pf::UIImage>& midXImage() const { return mMidXImage; }
    const std::shared_ptr<const pf::UIImage>& midYImage() const { return mMidYImage; }

    void layoutSubviews() override;
    void drawRect(pf::CGRect rect) override;
    const char* className() const override { return "ZRFocusView"; }

private:
    std::shared_ptr<const pf::UIImage> mFrameImage;
    std::shared_ptr<const pf::UIImage> mMidXImage;
    pf::CGFloat mMidXImageWidth = 0;
    std::shared_ptr<const pf::UIImage> mMidYImage;
    pf::CGFloat mMidYImageHeight = 0;
};
