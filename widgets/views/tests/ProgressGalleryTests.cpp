#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/views/MMRadialProgressView.h"
#include "widgets/views/ZRDetectingView.h"
#include "widgets/views/ZRProgressView.h"
#include "widgets/views/tests/ViewsFixture.h"

namespace {

using pf::CGRectMake;

const std::string kGoldens = std::string(KM_SOURCE_DIR) + "/widgets/views/tests/goldens";

std::shared_ptr<pf::UILabel> caption(pf::CGRect frame, const std::string& text) {
    auto label = pf::UIView::create<pf::UILabel>(frame);
    label->setText(text);
    label->setFont(gFont13);
    label->setTextColor(gColorTextLightGray);
    label->setBackgroundColor(gColorClear);
    label->setTextAlignment(pf::UITextAlignmentCenter);
    return label;
}

// The progress views on the app's page colour: the radial view at none, a quarter, 45.6 % and all, a large one
// with its own tint and font beside a player-sized one on a picture-like panel, and the circular view at the same
// steps; a detecting view over the lower part catches touches unseen.
TEST(ProgressGallery, RadialAndCircularViews) {
    ViewsFixture f(2, gColorBackground);
    f.window->addSubview(caption(CGRectMake(0, 30, 320, 20), "MMRadialProgressView"));
    const float steps[] = {0, 0.25f, 0.456f, 1};
    for (int i = 0; i < 4; ++i) {
        auto radial = pf::UIView::create<MMRadialProgressView>(CGRectMake(10 + 78.f * i, 60, 66, 66));
        radial->setProgress(steps[i]);
        f.window->addSubview(radial);
    }

    auto panel = pf::UIView::create(CGRectMake(20, 150, 280, 130));
    panel->setBackgroundColor(gColorLink);
    auto player = pf::UIView::create<MMRadialProgressView>(CGRectMake(185, 40, 50, 50));
    player->setProgress(0.62f);
    panel->addSubview(player);
    auto large = pf::UIView::create<MMRadialProgressView>(CGRectMake(10, 10, 110, 110));
    large->setTintColor(pf::UIColor::colorWithWhite(1, 0.25f));
    large->setFont(gBoldFont19);
    large->setProgress(0.8f);
    panel->addSubview(large);
    f.window->addSubview(panel);

    f.window->addSubview(caption(CGRectMake(0, 300, 320, 20), "ZRProgressView"));
    auto track = pf::UIView::create(CGRectMake(0, 330, 320, 90));
    track->setBackgroundColor(gColorLightGray);
    const float circular[] = {0.005f, 0.25f, 0.75f, 1};
    for (int i = 0; i < 4; ++i) {
        auto view = pf::UIView::create<ZRProgressView>(CGRectMake(15 + 78.f * i, 15, 60, 60));
        view->setProgress(circular[i]);
        track->addSubview(view);
    }
    f.window->addSubview(track);

    // The detecting view is clear: the caption beneath it shows where it lies.
    f.window->addSubview(caption(CGRectMake(0, 480, 320, 20), "ZRDetectingView"));
    f.window->addSubview(pf::UIView::create<ZRDetectingView>(CGRectMake(0, 440, 320, 100)));

    KM_EXPECT_TEXT_GOLDEN(kGoldens, "progress_gallery", f.driver.describe());
    KM_EXPECT_GOLDEN(kGoldens, "progress_gallery", pf::Renderer::render(2));
    f.driver.screenshot("progress_gallery", 2);
}

} // namespace
