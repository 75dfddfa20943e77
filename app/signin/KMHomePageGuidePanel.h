#pragma once

#include <memory>

#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {
class UIImageView;
}

// The hints laid over the main UI the first times the tab bar shows: the screen dimmed, one picture at the top and
// one at the bottom; a touch anywhere closes them for good ("KMHomePageGuideDisplayed" in the user defaults). The
// panel shown is held by the class until it is dismissed or purged. Main thread.
class KMHomePageGuidePanel : public pf::UIWindow, public pf::UIScrollViewDelegate {
public:
    static constexpr const char* kDisplayedKey = "KMHomePageGuideDisplayed";

    // Shows the guide unless it was dismissed once, making the panel when none is held.
    static void displayIfNeeded();
    static void purge();
    static std::shared_ptr<KMHomePageGuidePanel> sharedPanel();

    bool init();
    ~KMHomePageGuidePanel() override;

    // Shows the panel and fades it in over 0.25 s.
    void show();
    // Fades out over 0.25 s, then hides and purges.
    void dismiss();
    // Stores that the guide was seen, writes the defaults out and dismisses.
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;

    pf::UIImageView* topView() const { return mTopView.get(); }
    pf::UIImageView* bottomView() const { return mBottomView.get(); }

    const char* className() const override { return "KMHomePageGuidePanel"; }

private:
    std::shared_ptr<pf::UIImageView> mTopView;
    std::shared_ptr<pf::UIImageView> mBottomView;
};
