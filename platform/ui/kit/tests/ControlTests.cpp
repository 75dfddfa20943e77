/*
 * Checks where a button places its image and title, how it picks the title for a state, whether a
 * button or a tap recognizer gets a touch, and how labels and image views measure and highlight.
 * The tests start with a UIDriver using the fixed measurer, so text sizes are plain arithmetic and
 * expected rectangles can be worked out by hand. The geometry table asks the button for its
 * rectangles directly, while the subclass test runs layout and reads the subviews' frames.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

std::shared_ptr<const UIImage> picture(CGFloat w, CGFloat h) {
    // Scale 1 makes one point one pixel, so the image measures w x h in both. The image has to be
    // read before UIGraphicsEndImageContext pops the context, and without that call this context
    // would stay current for later drawing.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), false, 1);
    CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), UIColor::redColor());
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, w, h));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// A rectangle written flat in a table: x, y, width, height.
struct FlatRect {
    CGFloat x, y, width, height;
    CGRect rect() const { return CGRectMake(x, y, width, height); }
};

// Rows are filled by position, so a field moved or added here must move in the table too. title_
// and image_ are insets, kept apart by the underscore from the title text and the image size.
struct ButtonCase {
    const char* name;
    CGSize image; // zero: none
    const char* title;
    UIEdgeInsets content, title_, image_;
    UIControlContentHorizontalAlignment h;
    UIControlContentVerticalAlignment v;
    FlatRect imageRect, titleRect;
};

// A 100 x 40 button; the fixed measurer gives "OK" in 15 pt as 15 x 19 points.
TEST(Button, RectanglesByTheBaseRule) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    using H = UIControlContentHorizontalAlignment;
    using V = UIControlContentVerticalAlignment;
    const H center = UIControlContentHorizontalAlignmentCenter, left = UIControlContentHorizontalAlignmentLeft,
            right = UIControlContentHorizontalAlignmentRight, hfill = UIControlContentHorizontalAlignmentFill;
    const V middle = UIControlContentVerticalAlignmentCenter, top = UIControlContentVerticalAlignmentTop,
            bottom = UIControlContentVerticalAlignmentBottom, vfill = UIControlContentVerticalAlignmentFill;
    const UIEdgeInsets none{};
    // Image and title form one block that is aligned in the content rectangle. For "both" the
    // block is 20 + 15 = 35 wide, so it starts at (100 - 35) / 2 = 32.5 and the title follows at
    // 52.5. A left content inset of 10 gives 10 + (90 - 35) / 2 = 37.5. The same inset on the
    // title alone moves the title by half of it, from 52.5 to 57.5.
    const ButtonCase cases[] = {
        {"image only", {20, 20}, "", none, none, none, center, middle, {40, 10, 20, 20}, {60, 20, 0, 0}},
        {"title only", {}, "OK", none, none, none, center, middle, {42.5f, 20, 0, 0}, {42.5f, 10.5f, 15, 19}},
        {"both", {20, 20}, "OK", none, none, none, center, middle, {32.5f, 10, 20, 20}, {52.5f, 10.5f, 15, 19}},
        {"content inset",
         {20, 20},
         "OK",
         {0, 10, 0, 0},
         none,
         none,
         center,
         middle,
         {37.5f, 10, 20, 20},
         {57.5f, 10.5f, 15, 19}},
        {"title inset",
         {20, 20},
         "OK",
         none,
         {0, 10, 0, 0},
         none,
         center,
         middle,
         {32.5f, 10, 20, 20},
         {57.5f, 10.5f, 15, 19}},
        {"negative image inset",
         {20, 20},
         "OK",
         none,
         none,
         {0, -20, 0, 0},
         center,
         middle,
         {22.5f, 10, 20, 20},
         {52.5f, 10.5f, 15, 19}},
        {"negative content inset",
         {20, 20},
         "OK",
         {-10, -10, -10, -10},
         none,
         none,
         left,
         top,
         {-10, -10, 20, 20},
         {10, -10, 15, 19}},
        {"left", {20, 20}, "OK", none, none, none, left, middle, {0, 10, 20, 20}, {20, 10.5f, 15, 19}},
        {"right", {20, 20}, "OK", none, none, none, right, middle, {65, 10, 20, 20}, {85, 10.5f, 15, 19}},
        {"top", {20, 20}, "OK", none, none, none, center, top, {32.5f, 0, 20, 20}, {52.5f, 0, 15, 19}},
        {"bottom", {20, 20}, "OK", none, none, none, center, bottom, {32.5f, 20, 20, 20}, {52.5f, 21, 15, 19}},
        {"fill", {20, 20}, "OK", none, none, none, hfill, vfill, {0, 0, 20, 40}, {20, 0, 80, 40}},
        {"image shrunk to fit",
         {60, 60},
         "OK",
         none,
         none,
         none,
         center,
         middle,
         {22.5f, 0, 40, 40},
         {62.5f, 10.5f, 15, 19}},
        {"title cut beside the image",
         {20, 20},
         "ABCDEFGHIJKLMNOP",
         none,
         none,
         none,
         center,
         middle,
         {0, 10, 20, 20},
         {20, 10.5f, 80, 19}},
    };
    // The last two rows run out of space, and the image is served first. The 60 x 60 image comes
    // down to 40 x 40, so the block is 55 wide and starts at 22.5. Sixteen characters would need
    // 120 points, but 80 remain beside the image and the title is cut to that.
    for (const auto& c : cases) {
        auto b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setFrame(CGRectMake(0, 0, 100, 40));
        if (c.image.width > 0) {
            b->setImage(picture(c.image.width, c.image.height), UIControlStateNormal);
        }
        b->setTitle(c.title, UIControlStateNormal);
        b->setContentEdgeInsets(c.content);
        b->setTitleEdgeInsets(c.title_);
        b->setImageEdgeInsets(c.image_);
        b->setContentHorizontalAlignment(c.h);
        b->setContentVerticalAlignment(c.v);
        // Content insets act here, image and title insets in the two calls below. With -10 on all
        // sides this is {-10, -10, 120, 60}, so a left and top aligned image starts outside the
        // bounds.
        CGRect content = b->contentRectForBounds(b->bounds());
        EXPECT_EQ(b->imageRectForContentRect(content), c.imageRect.rect())
            << c.name << ": " << NSStringFromCGRect(b->imageRectForContentRect(content));
        EXPECT_EQ(b->titleRectForContentRect(content), c.titleRect.rect())
            << c.name << ": " << NSStringFromCGRect(b->titleRectForContentRect(content));
    }
}

// Puts the title above the image, as buttons with a caption under their icon do.
class CaptionButton : public UIButton {
public:
    CGRect imageRectForContentRect(CGRect r) const override { return CGRectMake(r.origin.x, 20, 20, 20); }
    CGRect titleRectForContentRect(CGRect r) const override { return CGRectMake(r.origin.x, 0, r.size.width, 20); }
};

TEST(Button, SubclassRectanglesPlaceTheSubviewsAndStatesFallBack) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto b = UIView::create<CaptionButton>(CGRectMake(0, 0, 60, 40));
    b->setImage(picture(20, 20), UIControlStateNormal);
    b->setTitle("Go", UIControlStateNormal);
    b->setTitle("Going", UIControlStateHighlighted);
    b->layoutIfNeeded();
    // The base rule would centre the image at y = 10 in this 40 point high button, so y = 20 shows
    // that layout asked the override.
    EXPECT_EQ(b->imageView()->frame(), CGRectMake(0, 20, 20, 20));
    EXPECT_EQ(b->titleLabel()->frame(), CGRectMake(0, 0, 60, 20));
    EXPECT_EQ(b->titleLabel()->text(), "Go");
    EXPECT_EQ(b->titleForState(UIControlStateSelected), "Go") << "falls back to normal";
    b->setHighlighted(true);
    b->layoutIfNeeded();
    EXPECT_EQ(b->titleLabel()->text(), "Going");
    EXPECT_EQ(b->currentTitle(), "Going");
    // The lookup uses the state passed in, not the button's current one: it gives the normal title
    // although the button is highlighted.
    EXPECT_EQ(b->titleForState(UIControlStateDisabled), "Go");
    b->setShowsTouchWhenHighlighted(true);
    b->setAdjustsImageWhenHighlighted(false);
    EXPECT_TRUE(b->showsTouchWhenHighlighted());
    EXPECT_FALSE(b->adjustsImageWhenHighlighted());
}

TEST(Button, TapInsideAViewWithATapRecognizerReachesTheButton) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto b = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    b->setFrame(CGRectMake(20, 20, 100, 40));
    b->setTitle("OK", UIControlStateNormal);
    window->addSubview(b);
    window->makeKeyAndVisible();
    int taps = 0, ups = 0;
    // The recognizer sits on the window, above the button, so both taps pass its view. (60, 40)
    // lies in the button's frame, which ends at (120, 60), and goes to the button alone; (200,
    // 300) is outside it and reaches the recognizer.
    window->addGestureRecognizer(UITapGestureRecognizer::create([&](UIGestureRecognizer&) { ++taps; }));
    b->addAction([&](UIControl&, UIEvent*) { ++ups; }, UIControlEventTouchUpInside);
    driver.tap({60, 40});
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(taps, 0);
    driver.tap({200, 300});
    EXPECT_EQ(taps, 1);
}

TEST(Label, TextRectSizeAndHighlight) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto label = UIView::create<UILabel>(CGRectMake(0, 0, 100, 60));
    label->setFont(UIFont::systemFontOfSize(10));
    label->setText("abcd efgh ijkl");
    EXPECT_FALSE(label->isUserInteractionEnabled());
    // One line: 14 code points x 5 = 70 wide, 14 high, centred vertically.
    EXPECT_EQ(label->textRectForBounds(label->bounds(), 1), CGRectMake(0, 23, 70, 14));
    // A zero size sets no limit on the width, so the text stays on one line.
    EXPECT_EQ(label->sizeThatFits(CGSizeZero), CGSizeMake(70, 14));
    label->setNumberOfLines(2);
    label->setFrame(CGRectMake(0, 0, 40, 60));
    // 70 points of text do not fit on a line of 40, so both allowed lines are used: 2 x 14 = 28.
    EXPECT_EQ(label->textRectForBounds(label->bounds(), 2).size.height, 28);
    label->setHighlightedTextColor(UIColor::redColor());
    label->setHighlighted(true);
    EXPECT_TRUE(label->isHighlighted());

    auto view = UIImageView::createWithImage(picture(10, 5));
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 10, 5));
    auto highlighted = picture(3, 3);
    view->setHighlightedImage(highlighted);
    view->setHighlighted(true);
    EXPECT_EQ(view->layer()->contents(), highlighted);
    view->setHighlighted(false);
    EXPECT_EQ(view->layer()->contents(), view->image());
    EXPECT_EQ(UIImageView::createWithImage(UIImage::imageNamed("missing"))->frame(), CGRectZero);
}

} // namespace
} // namespace pf
