/*
 * Checks a radar view that spins an image and shows a random distance, by replaying the values of
 * the C library's random() from a known seed. The helpers compute the expected texts from that
 * generator and check their form and range. Starting the effect draws a text at once and then one
 * per 0.1 s of the test driver's time; stopping it ends both the rotation and the refreshes.
 * Because random() has one state for the whole process, a test that compares exact texts must call
 * srandom() right before the view starts drawing values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/ZRSeekingEffectView.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

using pf::CGRectMake;

// The texts the effect shows for the next `count` values of random() after srandom(seed).
std::vector<std::string> distancesAfterSeed(unsigned seed, int count) {
    ::srandom(seed);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        char text[32];
        // The remainder runs from 0 to 300108, so the drawn number is 1 to 300109 and the text
        // "0.01km" to "3001.09km". The product is kept in float before it is widened, so that
        // rounding to two decimals matches the view's.
        std::snprintf(text, sizeof text, "%.2fkm", double(float(::random() % 300109 + 1) * 0.01f));
        texts.push_back(text);
    }
    return texts;
}

void expectDistanceText(const std::string& text) {
    // One to four digits suffice before the point, as the largest value is 3001.09; static, so the
    // pattern is compiled once for the thousands of calls.
    static const std::regex form(R"(\d{1,4}\.\d\dkm)");
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    const double value = std::atof(text.c_str());
    EXPECT_GE(value, 0.01) << text;
    EXPECT_LE(value, 3001.09) << text;
}

TEST(ZRSeekingEffectViewTest, RadarMarkerAndEmptyText) {
    WidgetScreen s;
    auto effect = ZRSeekingEffectView::create(CGRectMake(0, 64, 320, 400));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->backgroundColor(), gColorClear);
    ASSERT_EQ(effect->subviews().size(), 3u);
    EXPECT_EQ(effect->subviews()[0].get(), effect->imageView());
    EXPECT_EQ(effect->subviews()[1].get(), effect->lbsIconView());
    EXPECT_EQ(effect->subviews()[2].get(), effect->textLabel());
    EXPECT_EQ(effect->imageView()->frame(), CGRectMake(40, 38, 240, 240));
    ASSERT_NE(effect->imageView()->image(), nullptr) << "discovering/find_icon_bigcircle_1.png";
    ASSERT_NE(effect->lbsIconView()->image(), nullptr) << "discovering/find_icon_biglbs_1.png";
    // The radar's centre is (40 + 120, 38 + 120) = (160, 158); half of 28 by 36 taken off gives
    // (146, 140).
    EXPECT_EQ(effect->lbsIconView()->frame(), CGRectMake(146, 140, 28, 36)) << "its size, centred on the radar";
    auto* label = effect->textLabel();
    EXPECT_EQ(label->frame(), CGRectMake(40, 310, 240, 32));
    EXPECT_EQ(label->textColor(), gColorTextGray);
    EXPECT_EQ(label->textAlignment(), pf::UITextAlignmentCenter);
    EXPECT_EQ(label->font(), pf::UIFont::boldSystemFontOfSize(30));
    EXPECT_EQ(label->text(), "");
    EXPECT_FALSE(effect->isAnimating());
}

TEST(ZRSeekingEffectViewTest, TwoStartsMakeOneRotationAndOneRefreshChain) {
    WidgetScreen s;
    auto effect = ZRSeekingEffectView::create(CGRectMake(0, 64, 320, 400));
    s.window->addSubview(effect);
    s.driver.drain();

    // Computing these uses up values, so the generator is seeded again below before the view
    // draws. Twelve are needed: one at the start, ten timed refreshes and one by hand.
    const auto expected = distancesAfterSeed(491, 12);
    ::srandom(491);
    effect->startAnimating();
    effect->startAnimating();
    EXPECT_TRUE(effect->isAnimating());
    EXPECT_EQ(effect->imageView()->layer()->animationKeys(), std::vector<std::string>{"rotationAnimation"});
    auto rotation = std::dynamic_pointer_cast<pf::CABasicAnimation>(
        effect->imageView()->layer()->animationForKey("rotationAnimation"));
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->keyPath(), "transform.rotation.z");
    // The angle was rounded to float before being widened, so a plain double 2 * M_PI would not
    // compare equal.
    EXPECT_EQ(rotation->toValue(), pf::CAValue(double(float(2 * M_PI))));
    EXPECT_EQ(rotation->duration(), 1.0);
    EXPECT_TRUE(rotation->isCumulative());
    EXPECT_EQ(rotation->repeatCount(), 2147483648.0f);
    EXPECT_TRUE(std::isinf(rotation->activeDuration())) << "turns for ever";

    // The first text at once, then one every 0.1 s, each the next value of the one generator.
    std::vector<std::string> shown = {effect->textLabel()->text()};
    // Moves the sampling point halfway between refreshes: each later step of 0.1 s, such as 0.05
    // to 0.15, then crosses exactly one of them.
    s.driver.advance(0.05);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(effect->textLabel()->text(), shown.back()) << "no change between refreshes";
        s.driver.advance(0.1);
        shown.push_back(effect->textLabel()->text());
    }
    // Also shows that the second start drew nothing, since one extra value would shift the texts
    // that follow.
    EXPECT_EQ(shown, std::vector<std::string>(expected.begin(), expected.begin() + 11));
    for (const auto& text : shown) {
        expectDistanceText(text);
    }

    // Stopped: the rotation is gone, the text stays and nothing is pending any more.
    effect->stopAnimating();
    EXPECT_FALSE(effect->isAnimating());
    EXPECT_TRUE(effect->imageView()->layer()->animationKeys().empty());
    EXPECT_EQ(effect->imageView()->layer()->transform(), pf::CATransform3DIdentity) << "unturned";
    EXPECT_TRUE(s.driver.settle(2)) << s.driver.lastReport();
    EXPECT_EQ(effect->textLabel()->text(), shown.back());

    // A refresh by hand while stopped changes the text once and schedules nothing.
    effect->updateDistance();
    // The twelfth value comes next, so no refresh drew from the generator after the stop.
    EXPECT_EQ(effect->textLabel()->text(), expected[11]);
    EXPECT_TRUE(s.driver.settle(2)) << s.driver.lastReport();

    // Started again: a fresh rotation and chain.
    effect->startAnimating();
    s.driver.advance(0.25);
    EXPECT_EQ(effect->imageView()->layer()->animationKeys().size(), 1u);
    effect->stopAnimating();
}

TEST(ZRSeekingEffectViewTest, EveryValueHasTwoDecimalsWithinRange) {
    WidgetScreen s;
    auto effect = ZRSeekingEffectView::create(CGRectMake(0, 0, 320, 400));
    ::srandom(5);
    // The effect is never started here; each call draws one value, and the settle check afterwards
    // shows that none of them left a timer behind.
    for (int i = 0; i < 2000; ++i) {
        effect->updateDistance();
        expectDistanceText(effect->textLabel()->text());
    }
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

TEST(ZRSeekingEffectViewTest, APendingRefreshKeepsTheViewAlive) {
    WidgetScreen s;
    auto effect = ZRSeekingEffectView::create(CGRectMake(0, 64, 320, 400));
    s.window->addSubview(effect);
    effect->startAnimating();
    std::weak_ptr<ZRSeekingEffectView> weak = effect;
    // The window's reference goes here and the test's own on the next line, which leaves the
    // pending refresh as the owner.
    effect->removeFromSuperview();
    effect.reset();
    s.driver.advance(0.35);
    auto alive = weak.lock();
    ASSERT_NE(alive, nullptr);
    const std::string text = alive->textLabel()->text();
    s.driver.advance(0.1);
    EXPECT_NE(alive->textLabel()->text(), text) << "still refreshing";
    // Stopping must come before the last reference is dropped, or the refresh chain would go on
    // holding the view.
    alive->stopAnimating();
    alive.reset();
    EXPECT_EQ(weak.lock(), nullptr) << "freed once its refresh was cancelled";
}

// The effect searching, its text fixed by the seed.
TEST(SeekingEffectScreens, SearchingAfterAFixedSeed) {
    WidgetScreen s;
    s.window->setBackgroundColor(gColorBackground);
    auto effect = ZRSeekingEffectView::create(CGRectMake(0, 64, 320, 400));
    s.window->addSubview(effect);
    ::srandom(49);
    effect->startAnimating();
    // Refreshes fall at 0.1, 0.2 and 0.3 s, so the picture shows the fourth value of the seed,
    // well clear of the next change.
    s.driver.advance(0.35);
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "seeking-effect", s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), "seeking-effect@2", pf::Renderer::render(2));
    EXPECT_NE(s.driver.screenshot("seeking-effect", 2), nullptr);
    effect->stopAnimating();
}

} // namespace
