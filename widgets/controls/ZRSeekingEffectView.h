#pragma once

#include <memory>

#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIView.h"

// The search animation of the encounter screen: a radar circle that turns once a second with a location marker in
// its middle, and under it a made-up distance that changes every 0.1 s while the effect runs. The distances come
// from random() and measure nothing. Main thread only.
class ZRSeekingEffectView : public pf::UIView {
public:
    static constexpr const char* kRotationAnimationKey = "rotationAnimation";

    static std::shared_ptr<ZRSeekingEffectView> create(pf::CGRect frame) {
        return pf::UIView::create<ZRSeekingEffectView>(frame);
    }

    bool initWithFrame(pf::CGRect frame) override;

    // Turns the radar for ever and starts the distance refreshes; nothing when already running.
    void startAnimating();
    // Stops both; the radar shows its unturned state again and the text keeps its last value.
    void stopAnimating();
    bool isAnimating() const { return mAnimating; }
    // Drops any pending refresh, shows a new distance ("%.2fkm", 0.01 to 3001.09) and, while running, schedules the
    // next refresh 0.1 s later. The pending refresh keeps the view alive.
    void updateDistance();

    pf::UIImageView* imageView() const { return mImageView.get(); }
    pf::UIImageView* lbsIconView() const { return mLBSIconView.get(); }
    pf::UILabel* textLabel() const { return mTextLabel.get(); }

    const char* className() const override { return "ZRSeekingEffectView"; }

private:
    std::shared_ptr<pf::UIImageView> mImageView;
    std::shared_ptr<pf::UIImageView> mLBSIconView;
    std::shared_ptr<pf::UILabel> mTextLabel;
    bool mAnimating = false;
};
