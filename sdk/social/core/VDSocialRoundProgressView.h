/*
 * Holds what the circle is drawn from: the progress, the annular flag and two tints, read through
 * inline getters and changed through setters. Creation goes through init() and the initWithFrame
 * override, and drawRect is the drawing hook.
 */
#pragma once

#include "platform/ui/base/UIColor.h"
#include "platform/ui/kit/UIView.h"

#include <memory>

// The overlay's circular progress: a pie (or, annular, a ring) filling clockwise from twelve o'clock.
class VDSocialRoundProgressView : public pf::UIView {
public:
    // A 37 by 37 point view.
    static std::shared_ptr<VDSocialRoundProgressView> init();
    bool initWithFrame(pf::CGRect frame) override;

    float progress() const { return mProgress; }
    void setProgress(float progress);
    bool isAnnular() const { return mAnnular; }
    void setAnnular(bool annular);
    const pf::UIColor& progressTintColor() const { return mProgressTintColor; }
    void setProgressTintColor(const pf::UIColor& color);
    const pf::UIColor& backgroundTintColor() const { return mBackgroundTintColor; }
    void setBackgroundTintColor(const pf::UIColor& color);

    void drawRect(pf::CGRect rect) override;
    const char* className() const override { return "VDSocialRoundProgressView"; }

private:
    // The member initialisers are in place before initWithFrame runs: no progress, the pie form
    // and a white fill.
    float mProgress = 0;
    bool mAnnular = false;
    pf::UIColor mProgressTintColor = pf::UIColor::whiteColor();
    // White at one tenth opacity.
    pf::UIColor mBackgroundTintColor = pf::UIColor::colorWithWhite(1, 0.1f);
};
