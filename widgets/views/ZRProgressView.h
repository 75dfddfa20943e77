#pragma once

#include <memory>

#include "platform/ui/kit/UIView.h"

namespace pf {
class UIBezierPath;
}

// A stroked circle track with a stroked arc over it that grows clockwise from 6 o'clock with the progress. The arc
// shows from a progress of 0.01 on, and a change smaller than 0.01 is kept without a redraw.
class ZRProgressView : public pf::UIView {
public:
    bool initWithFrame(pf::CGRect frame) override;
    void layoutSubviews() override;
    void drawRect(pf::CGRect rect) override;

    // 0 to 1; a value that is no number counts as 0, and the arc stops at a full turn.
    void setProgress(float progress);
    float progress() const { return mProgress; }
    // Rebuilds the arc for the progress when it is at least 0.01; below, the previous arc stays (and is not drawn).
    void createProgressCircleIfNeeded();

    const pf::UIColor& backColor() const { return mBackColor; }
    const pf::UIColor& progressColor() const { return mProgressColor; }
    pf::CGFloat lineWidth() const { return mLineWidth; }
    const std::shared_ptr<pf::UIBezierPath>& backCircle() const { return mBackCircle; }
    const std::shared_ptr<pf::UIBezierPath>& progressCircle() const { return mProgressCircle; }

    const char* className() const override { return "ZRProgressView"; }

private:
    pf::CGPoint circleCenter() const;
    pf::CGFloat circleRadius() const;

    pf::UIColor mBackColor = pf::UIColor::blackColor();
    pf::UIColor mProgressColor = pf::UIColor::colorWithRed(0, 0, 1, 1);
    pf::CGFloat mLineWidth = 5;
    std::shared_ptr<pf::UIBezierPath> mBackCircle;
    std::shared_ptr<pf::UIBezierPath> mProgressCircle;
    float mProgress = 0;
};
