/*
 * Checks the pop tip bubble: where it lies beside its target, how wide its text wraps, how taps
 * and animations end it, and what it draws. Tests build a ScreenFixture, put a target on its
 * window, present a tip and read the tip's geometry straight from its getters. The fixture's
 * driver supplies layout and time: drain() runs pending work, advance() moves the clock and
 * settle() waits for animations to end. The target has to be in the view tree before presenting,
 * because the tip's place is worked out from it across coordinate systems.
 */
#include "platform/testing/LogCapture.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIToolbar.h"
#include "sdk/social/share/VDSocialPopTip.h"
#include "sdk/social/tests/SocialScreenSupport.h"

#include <gtest/gtest.h>

namespace {

using pf::CGRectMake;
using socialtest::ScreenFixture;

// Counts the dismissals by tap.
class TipDelegate : public VDSocialPopTipDelegate {
public:
    void popTipViewWasDismissedByUser(VDSocialPopTip&) override { ++dismissed; }
    int dismissed = 0;
};

// Makes a tip around an empty view, so the bubble's size follows from given numbers and not from
// measured text. A view of 320 by 141 gives a bubble of 336 by 141: 8 points on the left and
// right, nothing above or below.
std::shared_ptr<VDSocialPopTip> tipAround(pf::CGSize size) {
    return VDSocialPopTip::initWithCustomView(pf::UIView::create(CGRectMake(0, 0, size.width, size.height)));
}

TEST(SocialPopTipTest, PlacedAboveOrBelowTheTargetWithinTheContainer) {
    // On a pad screen: the container lies at y 100, 768 by 800; the targets are its siblings on the window.
    ScreenFixture screen(true);
    // Expected values are in the container's coordinates, 100 less in y than the window's. In the
    // first case the target's top is 700 - 100 = 600 and its centre x 350, so the view of 340 by
    // 156 starts at 350 - 170 = 180 and 600 - 156 = 444, and its tip at 444 + 154 = 598 is 2
    // points over the target. At the left edge the centre is 10 and the start would be -160, so it
    // is held at 0; at the right edge it is held at 768 - 340 = 428. Direction 1 means the tip
    // points down, 0 up.
    struct Case {
        const char* what;
        pf::CGRect target;
        int direction;
        pf::CGRect frame; // the bubble view in the container
        pf::CGPoint tip;  // in the bubble view
        pf::CGFloat top;  // the bubble rectangle's y in the bubble view
    } cases[] = {
        {"lower half: above the target, the tip 2 points over its top",
         CGRectMake(300, 700, 100, 40),
         1,
         CGRectMake(180, 444, 340, 156),
         {168, 154},
         8},
        {"upper half: below the target, 2 points under its bottom",
         CGRectMake(300, 150, 100, 40),
         0,
         CGRectMake(180, 92, 340, 156),
         {168, 0},
         5},
        {"at the left edge: from x 2, the tip kept clear of the corner",
         CGRectMake(0, 150, 20, 40),
         0,
         CGRectMake(0, 92, 340, 156),
         {13, 0},
         5},
        {"at the right edge: within the width",
         CGRectMake(748, 150, 20, 40),
         0,
         CGRectMake(428, 92, 340, 156),
         {323, 0},
         5},
        {"wholly above the container: hangs from its top",
         CGRectMake(300, 20, 100, 40),
         0,
         CGRectMake(180, 2, 340, 156),
         {168, 0},
         5},
        {"wholly below the container: stands on its bottom",
         CGRectMake(300, 950, 100, 40),
         1,
         CGRectMake(180, 644, 340, 156),
         {168, 154},
         8},
    };
    auto container = pf::UIView::create(CGRectMake(0, 100, 768, 800));
    screen.appWindow->addSubview(container);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = pf::UIView::create(c.target);
        // The target is no child of the container, so presenting has to convert its frame between
        // the two views.
        screen.appWindow->addSubview(target);
        auto tip = tipAround({320, 141});
        tip->presentPointingAtView(target, container, false);
        EXPECT_EQ(tip->superview(), container.get());
        EXPECT_EQ(tip->targetObject(), target);
        EXPECT_EQ(tip->bubbleSize(), pf::CGSizeMake(336, 141));
        EXPECT_EQ(tip->getPointDirection(), c.direction);
        EXPECT_EQ(tip->frame(), c.frame);
        EXPECT_EQ(tip->targetPoint(), c.tip);
        EXPECT_EQ(tip->bubbleFrame(), CGRectMake(2, c.top, 336, 141));
        EXPECT_EQ(tip->contentFrame(), CGRectMake(10, c.top, 320, 141));
        // The tip's own geometry is ready when presenting returns; the custom view's frame is read
        // after pending layout has run.
        screen.driver.drain();
        EXPECT_EQ(tip->customView()->frame(), tip->contentFrame()) << "the custom view fills the content";
        tip->dismissAnimated(false);
        EXPECT_FALSE(tip->superview());
        EXPECT_FALSE(tip->targetObject());
        target->removeFromSuperview();
    }
}

TEST(SocialPopTipTest, MessagesWrapAtTheWidestTextArea) {
    // Long enough to wrap at the widest area in the table, 748 points; a message that fitted on
    // one line would not show which limit was used.
    const std::string message = "share this video with the friends you follow and the ones who follow you back, "
                                "in a few short words that wrap over several lines";
    // A maximum of 0 means the default: two thirds of the container on a phone (320 gives 213) and
    // one third on a pad (768 gives 256). A maximum that fits is taken as it is, and one too large
    // is cut to 10 points under 320 or 20 under 768.
    struct Case {
        bool pad;
        pf::CGFloat containerWidth, maxWidth, widest;
    } cases[] = {
        {false, 320, 0, 213}, {false, 320, 100, 100}, {false, 320, 500, 310},
        {true, 768, 0, 256},  {true, 768, 100, 100},  {true, 768, 900, 748},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.pad ? "pad, max width " : "phone, max width ") + std::to_string(int(c.maxWidth)));
        ScreenFixture screen(c.pad);
        auto container = pf::UIView::create(CGRectMake(0, 0, c.containerWidth, 500));
        screen.appWindow->addSubview(container);
        auto target = pf::UIView::create(CGRectMake(100, 20, 40, 40));
        container->addSubview(target);
        auto tip = VDSocialPopTip::initWithMessage(message);
        tip->setMaxWidth(c.maxWidth);
        tip->presentPointingAtView(target, container, false);
        // The expected size is measured with the same bold 14 point font and word wrap that the
        // tip has to use. The width that comes back is that of the longest wrapped line, so it can
        // be less than the limit, and the bubble adds its 16 points to that width.
        pf::CGSize text =
            pf::UIStringDrawing::sizeWithFont(message, pf::UIFont::boldSystemFontOfSize(14),
                                              pf::CGSizeMake(c.widest, 99999), pf::UILineBreakModeWordWrap);
        EXPECT_LE(text.width, c.widest);
        EXPECT_GT(text.width, c.widest * 0.7f) << "the text fills the area it wraps in";
        EXPECT_EQ(tip->bubbleSize(), pf::CGSizeMake(text.width + 16, text.height));
    }
}

TEST(SocialPopTipTest, TapsDismissUnlessDisabled) {
    ScreenFixture screen;
    for (bool disabled : {true, false}) {
        SCOPED_TRACE(disabled ? "tap dismissal disabled" : "tap dismissal on");
        auto target = pf::UIView::create(CGRectMake(140, 100, 40, 40));
        screen.appWindow->addSubview(target);
        auto tip = VDSocialPopTip::initWithMessage("Tap me");
        auto delegate = std::make_shared<TipDelegate>();
        tip->setDelegate(delegate);
        tip->setDisableTapToDismiss(disabled);
        tip->presentPointingAtView(target, screen.appWindow, true);
        // The tip was presented animated, so the slide is run to its end before the tap, and again
        // after it so that a dismissal can finish.
        ASSERT_TRUE(screen.driver.settle(1));
        screen.driver.tap(*tip);
        ASSERT_TRUE(screen.driver.settle(1));
        EXPECT_EQ(tip->superview() != nullptr, disabled);
        EXPECT_EQ(delegate->dismissed, disabled ? 0 : 1);
        EXPECT_EQ(tip->targetObject() != nullptr, disabled);
        // Clears away the tip that the disabled round left on the window; in the other round the
        // tap has already removed it.
        tip->dismissAnimated(false);
        target->removeFromSuperview();
    }
}

TEST(SocialPopTipTest, PresentingSlidesUpIntoPlaceOrPops) {
    ScreenFixture screen;
    auto target = pf::UIView::create(CGRectMake(140, 100, 40, 40));
    screen.appWindow->addSubview(target);
    auto slide = VDSocialPopTip::initWithMessage("Slide");
    slide->presentPointingAtView(target, screen.appWindow, true);
    // Properties hold the end values as soon as an animation starts, so this is already the
    // resting frame, and it is compared again once the slide is over.
    const pf::CGRect rest = slide->frame();
    EXPECT_EQ(slide->alpha(), 1);
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*slide)) << "from 10 points lower and transparent";
    auto pop = VDSocialPopTip::initWithMessage("Pop");
    // Animation 1 scales the tip instead of sliding it. It runs in two stages: growth to 1.1, then
    // back to the identity, which has begun by 0.15 seconds.
    pop->setAnimation(1);
    pop->presentPointingAtView(target, screen.appWindow, true);
    EXPECT_EQ(pop->transform(), pf::CGAffineTransformMakeScale(1.1f, 1.1f)) << "grows past its size";
    screen.driver.advance(0.15);
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*pop));
    EXPECT_EQ(pop->transform(), pf::CGAffineTransformIdentity) << "then settles";
    ASSERT_TRUE(screen.driver.settle(1));
    EXPECT_EQ(slide->frame(), rest);
    slide->dismissAnimated(true);
    // Here too the end values show at once, 10 points lower and transparent, while the tip stays
    // in its superview until the animation is done.
    EXPECT_EQ(slide->frame(), pf::CGRectOffset(rest, 0, 10));
    EXPECT_EQ(slide->alpha(), 0);
    EXPECT_TRUE(slide->superview()) << "removed when the animation ends";
    ASSERT_TRUE(screen.driver.settle(1));
    EXPECT_FALSE(slide->superview());
    pop->dismissAnimated(false);
}

TEST(SocialPopTipTest, BarButtonItemsNeedAContainer) {
    ScreenFixture screen;
    auto holder = pf::UIView::create(CGRectMake(0, 100, 320, 400));
    screen.appWindow->addSubview(holder);
    auto toolbar = pf::UIView::create<pf::UIToolbar>(CGRectMake(0, 356, 320, 44));
    holder->addSubview(toolbar);
    auto item = pf::UIBarButtonItem::createWithTitle("Share", pf::UIBarButtonItemStylePlain);
    toolbar->setItems({item});
    // Lets the toolbar lay out its items before one of them is pointed at.
    screen.driver.drain();
    auto tip = VDSocialPopTip::initWithMessage("From the toolbar");
    tip->presentPointingAtBarButtonItem(item, false);
    EXPECT_EQ(tip->superview(), holder.get()) << "a toolbar's item: the toolbar's superview";
    EXPECT_EQ(tip->targetObject(), item);
    // The toolbar starts at y 356 in a holder 400 high, in the lower half, so the tip goes above
    // it.
    EXPECT_EQ(tip->getPointDirection(), 1);
    tip->dismissAnimated(false);

    // Capturing has to start before the failing call, since the log line is the only sign of the
    // failure besides the tip staying off screen.
    pf::LogCapture log;
    auto loose = pf::UIBarButtonItem::createWithCustomView(pf::UIView::create(CGRectMake(0, 0, 30, 30)));
    // This item's view lies directly on the window and not in a toolbar, so no container is found
    // and the tip is left without superview or target.
    screen.appWindow->addSubview(loose->customView());
    auto lost = VDSocialPopTip::initWithMessage("Nowhere");
    lost->presentPointingAtBarButtonItem(loose, false);
    EXPECT_FALSE(lost->superview());
    EXPECT_FALSE(lost->targetObject());
    EXPECT_NE(log.all().find("Cannot determine container view from UIBarButtonItem: "), std::string::npos) << log.all();
}

TEST(SocialPopTipTest, TheBubbleIsFilledOutlinedAndPoints) {
    ScreenFixture screen;
    auto target = pf::UIView::create(CGRectMake(140, 400, 40, 40));
    screen.appWindow->addSubview(target);
    auto tip = tipAround({100, 60});
    tip->setBorderColor(pf::UIColor::redColor());
    tip->presentPointingAtView(target, screen.appWindow, false);
    screen.driver.drain();
    // Above the target: the view at (100, 325), 120 by 75; in it the bubble (2, 8, 116, 60) and the tip at (58, 73).
    ASSERT_EQ(tip->frame(), CGRectMake(100, 325, 120, 75));
    auto image = pf::Renderer::render(*tip, 2)->CGImage();
    // Takes points in the tip's view and reads the pixel there; the image has two pixels per
    // point.
    auto at = [&](pf::CGFloat x, pf::CGFloat y) { return image->pixel(int(x * 2), int(y * 2)); };
    uint32_t fill = at(60, 38);
    EXPECT_EQ(socialtest::red(fill), 62);
    EXPECT_EQ(socialtest::green(fill), 60);
    EXPECT_EQ(socialtest::blue(fill), 154);
    // At 1.75 points this is pixel 3, which covers 1.5 to 2, just outside the bubble's left edge
    // at x 2, where the outer half of the outline falls.
    EXPECT_GT(socialtest::red(at(1.75f, 38)), 200) << "red outline on the left edge";
    EXPECT_LT(socialtest::green(at(1.75f, 38)), 40);
    // The bubble ends at y 68 and the tip is at 73, so y 70 crosses the pointer near x 58 and
    // empty space at x 40.
    EXPECT_EQ(socialtest::alpha(at(58, 70)), 255) << "the pointer below the bubble";
    EXPECT_EQ(socialtest::alpha(at(40, 70)), 0) << "beside the pointer";
    EXPECT_EQ(socialtest::alpha(at(60, 4)), 0) << "above the bubble";
}

} // namespace
