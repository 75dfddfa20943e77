/*
 * Drives the one shared toast through its life on a simulated phone and checks its state, alpha,
 * layout and pixels at chosen moments. A ToastScreen gives each test a new toast, and its at()
 * moves a virtual clock, so no test waits in real time. After a call to the toast, the tests drain
 * the driver or move the clock before they look at the screen. With the default stay of 2 s, a
 * showing that starts at 0 is steady from 0.3, fades from 2.3 and is gone at 2.8; the checks lie
 * just before and just after such moments. Expected box sizes come from measured(), which must
 * wrap text as the toast does.
 */
#include <gtest/gtest.h>

#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIKeyboard.h"
#include "platform/ui/kit/UITextField.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/tests/ListWidgetsTestKit.h"
#include "widgets/util/AppUtils.h"

namespace {

using pf::CGRectMake;
using pf::CGSizeMake;

// A screen with a fresh toast, forgotten again at the end.
struct ToastScreen : WidgetScreen {
    std::shared_ptr<KXToastView> toast;
    // Virtual seconds moved so far through at(). A test that called driver.advance() itself would
    // leave this behind, and later at() calls would land too late.
    double elapsed = 0;
    ToastScreen() {
        // Dropped first, so that a toast left by an earlier test cannot bring its state along: the
        // tests count on starting from kNeverShown.
        KXToastView::resetSharedInstance();
        toast = KXToastView::sharedInstance();
    }
    // The body runs before the members and the base are destroyed, so the shared toast is
    // forgotten while the window and the driver still exist.
    ~ToastScreen() { KXToastView::resetSharedInstance(); }
    // Moves virtual time to `t` seconds after the test's start.
    void at(double t) {
        // The driver takes a step, not a moment: at(0.25) followed by at(0.35) advances by 0.1.
        // Moments must therefore be given in rising order within a test.
        driver.advance(t - elapsed);
        elapsed = t;
    }
    // Needs a window: without one, both sides would be null and compare equal. The test that drops
    // the window looks at superview() directly for this reason.
    bool onScreen() const { return toast->superview() == window.get(); }
};

// Makes an opaque picture of one colour at scale 2, so picture(200, 50) holds 400 by 100 pixels
// while its size() stays 200 by 50 points, the unit the layout is checked in. The last call also
// closes the context opened by the first, so the two must stay paired.
std::shared_ptr<const pf::UIImage> picture(pf::CGFloat width, pf::CGFloat height, const pf::UIColor& color) {
    pf::UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), true, 2);
    pf::CGContextSetFillColorWithColor(pf::UIGraphicsGetCurrentContext(), color);
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), CGRectMake(0, 0, width, height));
    return pf::UIGraphicsEndImageContextTakingImage();
}

// The text's size in the toast on the 320-point phone: 280 points would make the box (the text and 40 points each
// side) wider than the screen, so the text wraps within 220 (the box 10 points inside each edge) and may take up to
// 120 points of height.
pf::CGSize measured(const std::optional<std::string>& text) {
    // The font has to be the label's own, which the first test pins down; with another one the
    // expected boxes would not match.
    return AppUtils::caculateStringSize(text, pf::UIFont::boldSystemFontOfSize(17), CGSizeMake(220, 120));
}

TEST(KXToastViewTest, ThereIsOnlyEverOneToast) {
    ToastScreen s;
    ASSERT_NE(s.toast, nullptr);
    EXPECT_EQ(KXToastView::sharedInstance(), s.toast);
    EXPECT_EQ(KXToastView::create(), nullptr) << "a second toast cannot be made";
    EXPECT_EQ(s.toast->state(), KXToastView::kNeverShown);
    EXPECT_EQ(s.toast->backgroundColor(), pf::UIColor::colorWithWhite(0, 0.8f));
    EXPECT_TRUE(s.toast->clipsToBounds());
    EXPECT_EQ(s.toast->layer()->cornerRadius(), 8);
    auto* label = s.toast->textLabel();
    EXPECT_EQ(label->font(), pf::UIFont::boldSystemFontOfSize(17));
    EXPECT_EQ(label->numberOfLines(), 0);
    EXPECT_EQ(label->textAlignment(), pf::UITextAlignmentCenter);
    EXPECT_EQ(label->textColor(), pf::UIColor::whiteColor());

    // Only the shared instance is forgotten here. s.toast still holds the old object, so the new
    // one cannot get the same address and the EXPECT_NE below means something.
    KXToastView::resetSharedInstance();
    auto fresh = KXToastView::create();
    ASSERT_NE(fresh, nullptr) << "made by create() when there is none";
    EXPECT_NE(fresh, s.toast);
    EXPECT_EQ(KXToastView::sharedInstance(), fresh);
    EXPECT_EQ(KXToastView::create(), nullptr);
    s.toast = fresh;
}

// Fade-in 0.3 s, the stay, fade-out 0.5 s; a given stay holds for one show only.
TEST(KXToastViewTest, StatesAndTimesOfOneShowing) {
    // All the cases run on one toast, because what one showing leaves behind is the point: the
    // third case follows a stay of 5 and must be back at 2.
    ToastScreen s;
    struct Case {
        int stay; // -1: showTitle()
        double expectedStay;
    } cases[] = {{-1, 2}, {5, 5}, {-1, 2}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("stay " + std::to_string(c.stay));
        // Each case counts from its own start. The first ends at 0.3 + 2 + 0.55 + 1 = 3.85, which
        // is t0 for the second.
        const double t0 = s.elapsed;
        if (c.stay < 0) {
            s.toast->showTitle("Followed");
        } else {
            s.toast->showTitleWithTimeLen("Followed", c.stay);
        }
        // Read before the driver runs, so the stay must already be set when the show call returns.
        EXPECT_EQ(s.toast->disAppearTime(), c.expectedStay);
        s.driver.drain();
        EXPECT_TRUE(s.onScreen());
        EXPECT_EQ(s.toast->state(), KXToastView::kFadingIn);
        s.at(t0 + 0.25);
        EXPECT_EQ(s.toast->state(), KXToastView::kFadingIn);
        s.at(t0 + 0.35);
        EXPECT_EQ(s.toast->state(), KXToastView::kSteady);
        EXPECT_EQ(s.toast->alpha(), 1) << "at full strength while it stays";
        // For a stay of 2, the four moments from here are 2.25 (steady), 2.35 (fading out), 2.75
        // (still in the window) and 2.85 (gone).
        s.at(t0 + 0.3 + c.expectedStay - 0.05);
        EXPECT_EQ(s.toast->state(), KXToastView::kSteady);
        EXPECT_EQ(s.toast->alpha(), 1);
        s.at(t0 + 0.3 + c.expectedStay + 0.05);
        EXPECT_EQ(s.toast->state(), KXToastView::kFadingOut);
        s.at(t0 + 0.3 + c.expectedStay + 0.45);
        EXPECT_TRUE(s.onScreen());
        s.at(t0 + 0.3 + c.expectedStay + 0.55);
        // A finished showing ends in kSteady, not in kNeverShown, so the state alone cannot tell a
        // staying toast from one that is gone; onScreen() has to be asked as well.
        EXPECT_EQ(s.toast->state(), KXToastView::kSteady);
        EXPECT_FALSE(s.onScreen()) << "gone from its window";
        s.at(s.elapsed + 1);
    }
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

// A toast shown while someone types lies in the middle of the app's window, not on the keyboard, and stays its time
// when the keyboard goes down (a publish takes the screen typed in away at once).
TEST(KXToastViewTest, AToastShownOverTheKeyboardStaysItsTimeWhenTheKeyboardGoes) {
    ToastScreen s;
    auto field = pf::UIView::create<pf::UITextField>(CGRectMake(10, 100, 300, 30));
    s.window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    s.driver.drain();
    ASSERT_TRUE(pf::UIKeyboard::isVisible());
    // The keyboard has a window of its own, which the toast could wrongly pick. Without these two
    // checks the test could pass with no keyboard up at all.
    ASSERT_NE(pf::UIKeyboard::window(), nullptr);
    s.toast->showTitle("Upload failed. Not connected");
    s.driver.drain();
    EXPECT_TRUE(s.onScreen());
    EXPECT_EQ(s.toast->center().y, s.window->bounds().size.height / 2);
    s.at(0.2);
    // Taking the field out of the window also takes the keyboard down, here at 0.2 s, while the
    // toast is still fading in.
    field->removeFromSuperview();
    s.driver.drain();
    ASSERT_FALSE(pf::UIKeyboard::isVisible());
    s.at(0.3 + 2 - 0.05);
    EXPECT_TRUE(s.onScreen());
    EXPECT_EQ(s.toast->state(), KXToastView::kSteady);
    EXPECT_EQ(s.toast->alpha(), 1);
    s.at(0.3 + 2 + 0.55);
    EXPECT_FALSE(s.onScreen());
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
    // The keyboard is reached through static functions, so its state would outlive this test.
    pf::UIKeyboard::reset();
}

TEST(KXToastViewTest, ShowDuringTheFadeInOnlyLaysOutAgain) {
    ToastScreen s;
    s.toast->showTitle("Saved");
    s.at(0.1);
    ASSERT_EQ(s.toast->state(), KXToastView::kFadingIn);
    // Kept to show that the second call changes size(), the box laid out for the text, but not
    // frame(), the place the toast was given when it appeared.
    const pf::CGRect frame = s.toast->frame();
    s.toast->showTitleWithTimeLen("Saved, and a longer text", 4);
    s.driver.drain();
    EXPECT_EQ(s.toast->textLabel()->text(), "Saved, and a longer text");
    EXPECT_EQ(s.toast->size().width, measured("Saved, and a longer text").width + 80);
    EXPECT_EQ(s.toast->frame(), frame) << "not placed again";
    // Tells the two possible fade-ins apart: the first, begun at 0, ends at 0.3, while one begun
    // again at 0.1 would run until 0.4 and still be kFadingIn here.
    s.at(0.35);
    EXPECT_EQ(s.toast->state(), KXToastView::kSteady) << "the first fade-in's end";
    // At 4.35 a toast with the default stay would be long gone, since it would have left at 2.8.
    s.at(0.3 + 4 + 0.05);
    EXPECT_EQ(s.toast->state(), KXToastView::kFadingOut) << "with the stay given last";
    s.at(5);
    EXPECT_FALSE(s.onScreen());
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

// hide() fades out at once, except during a fade-out, which goes on as it was.
TEST(KXToastViewTest, HideFadesOutAtOnceUnlessAlreadyFading) {
    // A fade-out lasts 0.5 s from hide(), so hiding at 0.1 ends at 0.6 and hiding at 1.0 ends at
    // 1.5. At 2.5 the toast has been fading since 2.3, so it goes at 2.8 and not at 3.0.
    struct Case {
        const char* when;
        double hideAt;
        int stateBefore;
        double goneBy; // the fade-out's end
    } cases[] = {
        {"fading in", 0.1, KXToastView::kFadingIn, 0.6},
        {"steady", 1.0, KXToastView::kSteady, 1.5},
        {"fading out", 2.5, KXToastView::kFadingOut, 2.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        ToastScreen s;
        s.toast->showTitle("Unfollowed");
        s.at(c.hideAt);
        ASSERT_EQ(s.toast->state(), c.stateBefore);
        s.toast->hide();
        s.driver.drain();
        EXPECT_EQ(s.toast->state(), KXToastView::kFadingOut);
        s.at(c.goneBy - 0.05);
        EXPECT_TRUE(s.onScreen());
        EXPECT_EQ(s.toast->state(), KXToastView::kFadingOut);
        s.at(c.goneBy + 0.05);
        EXPECT_FALSE(s.onScreen());
        EXPECT_EQ(s.toast->state(), KXToastView::kSteady);
        EXPECT_TRUE(s.driver.settle(5)) << "nothing left to fade: " << s.driver.lastReport();
    }
}

// A new text while the toast stays or fades out starts a full showing; the interrupted fade takes nothing away.
TEST(KXToastViewTest, ShowWhileStayingOrFadingOutStartsOver) {
    // The second call comes at 1.0, while the toast stays, or at 2.5, in the fade-out that began
    // at 2.3.
    for (double again : {1.0, 2.5}) {
        SCOPED_TRACE(again);
        ToastScreen s;
        s.toast->showTitle("First");
        s.at(again);
        s.toast->showTitle("Second");
        s.driver.drain();
        EXPECT_EQ(s.toast->state(), KXToastView::kFadingIn);
        s.at(again + 0.35);
        EXPECT_EQ(s.toast->state(), KXToastView::kSteady);
        // The first showing would have removed the toast at 2.8. The second is steady at this
        // moment in both cases: from 1.3 to 3.3, or from 2.8 to 4.8.
        s.at(2.9);
        EXPECT_TRUE(s.onScreen()) << "still there after the first showing's end";
        EXPECT_EQ(s.toast->alpha(), 1);
        EXPECT_EQ(s.toast->textLabel()->text(), "Second");
        s.at(again + 0.3 + 2 + 0.45);
        EXPECT_TRUE(s.onScreen());
        s.at(again + 0.3 + 2 + 0.55);
        EXPECT_FALSE(s.onScreen());
        EXPECT_TRUE(s.driver.settle(5)) << s.driver.lastReport();
    }
}

TEST(KXToastViewTest, WithoutAVisibleWindowItIsLaidOutButNotShown) {
    // Two ways to have nowhere to show: the window exists but is hidden, or the fixture has let go
    // of it.
    for (bool noWindowAtAll : {false, true}) {
        SCOPED_TRACE(noWindowAtAll ? "no window" : "hidden window");
        ToastScreen s;
        if (noWindowAtAll) {
            s.window.reset();
        } else {
            s.window->setHidden(true);
        }
        s.toast->showTitleWithTimeLen("Nobody sees this", 3);
        s.driver.drain();
        EXPECT_EQ(s.toast->superview(), nullptr);
        EXPECT_EQ(s.toast->state(), KXToastView::kNeverShown) << "the state stays as it was";
        EXPECT_EQ(s.toast->textLabel()->text(), "Nobody sees this");
        // The text and the box are worked out even though the toast is not added anywhere.
        EXPECT_EQ(s.toast->size().width, measured("Nobody sees this").width + 80);
        EXPECT_TRUE(s.driver.settle(1)) << "nothing scheduled: " << s.driver.lastReport();
    }
}

// Without a picture; with one wider than the text; with one not wider. Null and empty texts too.
TEST(KXToastViewTest, ThreeLayoutsCentredInTheWindow) {
    ToastScreen s;
    const std::string wordy = "Your profile has been saved for everyone";
    // Wider than "OK", so the picture sets the box: 200 + 80 by 50 + 120 is 280 by 170, placed at
    // (20, 199) on the 320 by 568 screen. The label then starts at 50 + 45 = 95.
    const auto wide = picture(200, 50, pf::UIColor::greenColor());
    const auto small = picture(20, 20, pf::UIColor::greenColor());
    const std::string longer = "Like not saved. No answer from the server. Please try again.";
    struct Case {
        std::optional<std::string> text;
        std::shared_ptr<const pf::UIImage> image;
    } cases[] = {{"Saved", nullptr}, {std::nullopt, nullptr}, {"", nullptr}, {longer, nullptr},
                 {"OK", wide},       {wordy, small},          {std::nullopt, small}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(null)") + (c.image ? " with a picture" : ""));
        if (c.image) {
            s.toast->showTitleImage(c.text, c.image);
        } else {
            s.toast->showTitle(c.text);
        }
        s.driver.drain();
        const pf::CGSize text = measured(c.text);
        pf::CGSize box;
        pf::CGRect image = pf::CGRectZero, label;
        if (!c.image) {
            box = CGSizeMake(text.width + 80, text.height + 80);
            // The label reaches 20 points further out on each side than the measured text, so its
            // width is the text's plus 40.
            label = CGRectMake(20, 40, box.width - 40, text.height);
        } else if (c.image->size().width > text.width) {
            box = CGSizeMake(c.image->size().width + 80, c.image->size().height + 120);
            image = CGRectMake(40, 40, c.image->size().width, c.image->size().height);
            label = CGRectMake(20, c.image->size().height + 45, box.width - 40, 40);
        } else {
            // Here the text sets the width and the picture is centred in it. The label's top, 65,
            // is the 40 above the picture, its height of 20 and a gap of 5.
            box = CGSizeMake(text.width + 80, c.image->size().height + 120);
            image = CGRectMake((box.width - 20) / 2, 40, 20, 20);
            label = CGRectMake(20, 65, box.width - 40, 40);
        }
        EXPECT_EQ(s.toast->size(), box);
        EXPECT_EQ(s.toast->imageRect(), image);
        EXPECT_EQ(s.toast->textLabel()->frame(), label);
        EXPECT_EQ(s.toast->frame(), CGRectMake((320 - box.width) / 2, (568 - box.height) / 2, box.width, box.height));
        EXPECT_EQ(s.toast->textLabel()->text(), c.text.value_or(""));
        // The label draws the lines the box was measured for, 20 points from its sides.
        if (c.text && !c.image) {
            // Measured again at the label's real width with height to spare: if the text broke
            // into more lines than the box allows for, the height would come out larger than the
            // label.
            const pf::CGSize drawn = pf::UIStringDrawing::sizeWithFont(*c.text, s.toast->textLabel()->font(),
                                                                       CGSizeMake(label.size.width, 1000));
            EXPECT_LE(drawn.width, label.size.width);
            EXPECT_LE(drawn.height, label.size.height);
        }
        // A text of any length stays on the screen: it takes more lines instead.
        EXPECT_GE(s.toast->frame().origin.x, 10);
        EXPECT_LE(pf::CGRectGetMaxX(s.toast->frame()), 310);
        // Longer than the 2.8 s of a full showing. If the next text came during a fade-in, the
        // toast would only be laid out again and keep its old frame.
        s.at(s.elapsed + 3);
    }
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

TEST(KXToastViewTest, ThePictureIsDrawnInItsRectangle) {
    ToastScreen s;
    s.toast->showTitleImage("Sent", picture(40, 30, pf::UIColor::blueColor()));
    // Past the fade-in, so the colours are not mixed with a partly transparent toast.
    s.at(0.35);
    const pf::CGRect frame = s.toast->frame(), image = s.toast->imageRect();
    auto shot = pf::Renderer::render(2);
    // The middle of the 40 by 30 picture, in pixels: the toast's origin, the picture's origin and
    // half the picture are added in points, then doubled because the screen is rendered at scale
    // 2.
    const int x = int((frame.origin.x + image.origin.x + 20) * 2), y = int((frame.origin.y + image.origin.y + 15) * 2);
    EXPECT_TRUE(pixelNear(shot, x, y, 0xFF0000FF));
    // A point 10 in from the box's left edge, beside the picture, which starts at least 40 in.
    // White 0.2 is 51 per channel, so with a tolerance of 6 values from 45 to 57 pass.
    EXPECT_TRUE(
        pixelNear(shot, int((frame.origin.x + 10) * 2), y, opaquePixel(pf::UIColor::colorWithWhite(0.2f, 1)), 6))
        << "the box: black at 0.8 over the light grey screen";
    s.at(5);
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

} // namespace
