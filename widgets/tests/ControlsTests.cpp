/*
 * Checks small controls against exact numbers: frames and text rectangles worked out by hand, and
 * colours read back from rendered pixels. Each test gets a fresh fixture, whose SetUp runs the
 * app's global set-up before any expectation reads a global. Geometry tests call the layout
 * methods directly. Drawing tests put the control in a white window, drain the driver so that
 * pending layout and display run, and only then render. Frames are in points and probes in pixels,
 * so positions are doubled for pictures made at scale 2.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "WidgetsTestSupport.h"
#include "app/globals/ZRGlobals.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "widgets/controls/InsetsTextField.h"
#include "widgets/controls/KMNavBarView.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ShareButton.h"
#include "widgets/controls/UIBottomIconButton.h"
#include "widgets/controls/UIRightIconButton.h"
#include "widgets/controls/UnderlineButton.h"
#include "widgets/controls/ZRTitleView.h"
#include "widgets/controls/ZRToolbarButton.h"

namespace {

using pf::CGRect;
using pf::CGRectMake;
using namespace widgets_test;

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { ZRSetUpGlobals(); }

    // The white background is what the pixel probes count on: a spot where nothing is drawn must
    // read 255, 255, 255. Callers hold the returned pointer until the test ends.
    std::shared_ptr<pf::UIWindow> showWindow() {
        auto window = pf::UIView::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
        window->setBackgroundColor(pf::UIColor::whiteColor());
        window->makeKeyAndVisible();
        return window;
    }

    pf::UIDriver driver;
};

TEST_F(ControlsTest, NavBarViewSnapsToTheScreenEdgesItComesNear) {
    // The right-edge positions below hold only for a screen 320 points wide.
    ASSERT_EQ(gScreenBounds.size.width, 320);
    struct Case {
        pf::CGFloat x, width, expectedX;
    } cases[] = {
        {12, 44, 0},    {0, 44, 0},     {20, 44, 0},     {20.5f, 44, 20.5f}, {300, 10, 310}, {290, 10, 310},
        {289, 10, 289}, {100, 44, 100}, {-30, 100, -30}, {-5, 330, -5},      {310, 20, 310}, {0, 0, 0},
    };
    // A view snaps when its gap to an edge is at most 20 points. With x 290 and width 10 the right
    // gap is 320 - 300 = 20, so x becomes 310; at 289 the gap is 21 and the view stays. Views
    // already reaching past an edge, such as x -30 or x 310 with width 20, are left alone.
    for (const auto& c : cases) {
        auto view = pf::UIView::create<KMNavBarView>(CGRectMake(c.x, 5, c.width, 30));
        EXPECT_EQ(view->frame(), CGRectMake(c.expectedX, 5, c.width, 30)) << "x " << c.x << " width " << c.width;
    }
}

TEST_F(ControlsTest, TitleViewCentresItsTextOnTheBarWhereverItLies) {
    pf::TextMeasurer::setShared(
        std::make_shared<StubWidthMeasurer>(std::map<std::string, double>{{"Hundred", 100}, {"Hundred and fifty", 150}, {"Four hundred", 400}}));
    const pf::CGFloat lineHeight = 19 + 4; // the fixed measurer's line of bold 19
    // Label frames are in the view's coordinates, but the centre aimed at is the bar's, x 160. The
    // first case gives 160 - 50 - 60 = 50 across and (44 - 23) / 2 = 10.5, cut to 10, down.
    // Fractions are cut towards zero, so the view 10 points high has its label at -6, not -7.
    struct Case {
        CGRect frame;
        const char* title;
        CGRect label;
    } cases[] = {
        {CGRectMake(60, 0, 200, 44), "Hundred", CGRectMake(50, 10, 100, lineHeight)},
        // Too long for the view: cut to end in an ellipsis 8 points inside either end.
        {CGRectMake(0, 0, 200, 44), "Four hundred", CGRectMake(8, 10, 184, lineHeight)},
        {CGRectMake(250, 0, 70, 44), "Hundred", CGRectMake(8, 10, 54, lineHeight)},
        {CGRectMake(60.5f, 0, 200, 45), "Hundred", CGRectMake(49, 11, 100, lineHeight)},
        {CGRectMake(0, 0, 320, 10), "Hundred", CGRectMake(110, -6, 100, lineHeight)},
        {CGRectMake(0, 0, 0, 0), "Hundred", CGRectMake(0, -11, 0, lineHeight)},
        // Wider than the view by less than the gaps: cut the same way.
        {CGRectMake(100, 0, 96, 44), "Hundred", CGRectMake(8, 10, 80, lineHeight)},
        // As wide as the view: whole, centred on the bar.
        {CGRectMake(110, 0, 100, 44), "Hundred", CGRectMake(0, 10, 100, lineHeight)},
        {CGRectMake(80, 0, 160, 44), "", CGRectMake(80, 22, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto view = pf::UIView::create<ZRTitleView>(c.frame);
        view->setTitle(c.title);
        EXPECT_EQ(view->title(), c.title);
        EXPECT_EQ(view->titleLabel()->frame(), c.label) << "frame x " << c.frame.origin.x;
        EXPECT_TRUE(view->clipsToBounds());
        // Moved along the bar, the text stays where it was on the bar.
        view->setFrame(CGRectMake(c.frame.origin.x + 10, c.frame.origin.y, c.frame.size.width, c.frame.size.height));
        // The view moved 10 points right, so the label must move 10 left inside it: in the first
        // case 50 becomes 40, and 70 + 40 is the same 110 as before.
        pf::CGFloat onBar = view->frame().origin.x + view->titleLabel()->frame().origin.x;
        // Labels starting less than 10 points inside the view have no room for that shift and are
        // passed over. This includes the cut ones, which start 8 points in.
        if (c.label.origin.x - 10 >= 0) {
            EXPECT_EQ(onBar, c.frame.origin.x + c.label.origin.x);
        }
    }
    // The label keeps its fitted width: a narrow frame cuts it, a wide one gives it back.
    auto view = pf::UIView::create<ZRTitleView>(CGRectMake(0, 0, 50, 44));
    view->setTitle("Hundred");
    EXPECT_EQ(view->titleLabel()->frame().size.width, 34);
    EXPECT_EQ(view->titleLabel()->lineBreakMode(), pf::UILineBreakModeTailTruncation);
    // Only the frame changes here, so the label must work from the text's fitted 100 points and
    // not from the 34 it was last cut to.
    view->setFrame(CGRectMake(60, 0, 200, 44));
    EXPECT_EQ(view->titleLabel()->frame(), CGRectMake(50, 10, 100, lineHeight));
    // A longer title after it takes its own width, not the former one's (a name edited to a longer one).
    view->setTitle("Hundred and fifty");
    EXPECT_EQ(view->titleLabel()->frame(), CGRectMake(25, 10, 150, lineHeight));
}

// The four buttons move the base rule's rectangles; each case compares them with a plain button set up alike.
TEST_F(ControlsTest, ButtonSubclassesMoveTheBaseRulesRectangles) {
    auto picture = discImage(20, pf::UIColor::blackColor());
    struct Setup {
        const char* name;
        CGRect frame;
        pf::UIEdgeInsets content;
        bool image;
        const char* title;
        pf::UIControlContentHorizontalAlignment alignment;
    } setups[] = {
        {"both", CGRectMake(0, 0, 200, 40), {}, true, "Share", pf::UIControlContentHorizontalAlignmentCenter},
        {"insets",
         CGRectMake(0, 0, 200, 40),
         {4, 10, 2, 30},
         true,
         "Share",
         pf::UIControlContentHorizontalAlignmentCenter},
        {"left", CGRectMake(0, 0, 200, 40), {0, 2, 0, 0}, true, "Share", pf::UIControlContentHorizontalAlignmentLeft},
        {"right",
         CGRectMake(0, 0, 120, 40),
         {},
         true,
         "A rather long title",
         pf::UIControlContentHorizontalAlignmentRight},
        {"no title", CGRectMake(0, 0, 200, 40), {0, 2, 0, 0}, true, "", pf::UIControlContentHorizontalAlignmentLeft},
        {"no picture", CGRectMake(0, 0, 200, 40), {}, false, "Share", pf::UIControlContentHorizontalAlignmentCenter},
        {"nothing", CGRectMake(0, 0, 200, 40), {}, false, "", pf::UIControlContentHorizontalAlignmentCenter},
        {"zero", CGRectMake(0, 0, 0, 0), {}, true, "Share", pf::UIControlContentHorizontalAlignmentCenter},
    };
    // Every button is set up by the same calls in the same order, so a difference in the
    // rectangles can come only from a subclass's own rule.
    auto configure = [&](pf::UIButton& b, const Setup& s) {
        b.setFrame(s.frame);
        b.setContentEdgeInsets(s.content);
        b.setContentHorizontalAlignment(s.alignment);
        if (s.image) {
            b.setImage(picture, pf::UIControlStateNormal);
        }
        b.setTitle(s.title, pf::UIControlStateNormal);
    };
    for (const auto& s : setups) {
        SCOPED_TRACE(s.name);
        auto base = pf::UIView::create<pf::UIButton>();
        configure(*base, s);
        // Taken once from the plain button and handed to each subclass, so only the step from
        // content to picture and title is compared. Insets {4, 10, 2, 30} in a 200 x 40 frame
        // leave (10, 4, 160, 34).
        const CGRect c = base->contentRectForBounds(base->bounds());
        const CGRect image = base->imageRectForContentRect(c), title = base->titleRectForContentRect(c);

        auto toolbar = pf::UIView::create<ZRToolbarButton>();
        configure(*toolbar, s);
        CGRect expectImage = image, expectTitle = title;
        // Each part moves only if the other is there; a width under 1 counts as absent. In the
        // "left" setup the picture goes from 2 to max(2 - 4, 0) = 0. The title moves 4 right, but
        // its x is held to the content's width less its own.
        if (title.size.width >= 1) expectImage.origin.x = std::max<pf::CGFloat>(image.origin.x - 4, 0);
        if (image.size.width >= 1) expectTitle.origin.x = std::min(title.origin.x + 4, c.size.width - title.size.width);
        EXPECT_EQ(toolbar->imageRectForContentRect(c), expectImage);
        EXPECT_EQ(toolbar->titleRectForContentRect(c), expectTitle);

        auto right = pf::UIView::create<UIRightIconButton>();
        configure(*right, s);
        expectImage = image;
        // Picture and title change sides, each placed by its distance from the other end. In the
        // "left" setup the content is (2, 0, 198, 40), so a picture at 2 and 20 wide lands at 2 +
        // 198 - 2 - 20 = 178.
        expectImage.origin.x = c.origin.x + c.size.width - image.origin.x - image.size.width;
        expectTitle = title;
        expectTitle.origin.x = c.origin.x + c.size.width - title.origin.x - title.size.width;
        EXPECT_EQ(right->imageRectForContentRect(c), expectImage);
        EXPECT_EQ(right->titleRectForContentRect(c), expectTitle);

        auto bottom = pf::UIView::create<UIBottomIconButton>();
        configure(*bottom, s);
        expectImage = image;
        // The picture is centred across the content and keeps the base rule's y. The title takes
        // the full content width along the bottom edge and keeps only its height.
        expectImage.origin.x = c.origin.x + (c.size.width - image.size.width) / 2;
        EXPECT_EQ(bottom->imageRectForContentRect(c), expectImage);
        EXPECT_EQ(
            bottom->titleRectForContentRect(c),
            CGRectMake(c.origin.x, c.origin.y + c.size.height - title.size.height, c.size.width, title.size.height));

        // Laid out, the subviews take those rectangles.
        right->layoutIfNeeded();
        if (s.image) {
            EXPECT_EQ(right->imageView()->frame(), right->imageRectForContentRect(c));
        }
    }
}

TEST_F(ControlsTest, ToolbarButtonPicturesAndTitlesStandApart) {
    auto picture = discImage(20, pf::UIColor::blackColor());
    auto button = pf::UIView::create<ZRToolbarButton>(CGRectMake(0, 0, 200, 40));
    button->setImage(picture, pf::UIControlStateNormal);
    button->setContentHorizontalAlignment(pf::UIControlContentHorizontalAlignmentLeft);
    button->setContentEdgeInsets({0, 2, 0, 0});
    const CGRect c = button->contentRectForBounds(button->bounds());
    // Without a title the picture stays where the base rule put it, 2 points from the left edge.
    EXPECT_EQ(button->imageRectForContentRect(c).origin.x, 2);
    // With one it moves to the edge, and the title 4 points away from the picture.
    button->setTitle("Follow", pf::UIControlStateNormal);
    // The full move would end at -2, so it stops at 0 and the picture shifts by only 2 points. The
    // title's 4 points still count from its base place at 2 + 20.
    EXPECT_EQ(button->imageRectForContentRect(c).origin.x, 0);
    EXPECT_EQ(button->titleRectForContentRect(c).origin.x, 2 + 20 + 4);
}

TEST_F(ControlsTest, UnderlineFollowsTheTitleColourAndTheRedrawnArea) {
    const pf::UIColor red = pf::UIColor::colorWithRed(220.0f / 255, 30.0f / 255, 30.0f / 255, 1);
    const pf::UIColor blue = pf::UIColor::colorWithRed(30.0f / 255, 30.0f / 255, 220.0f / 255, 1);
    auto window = showWindow();
    auto button = pf::UIView::create<UnderlineButton>(CGRectMake(40, 100, 160, 40));
    button->setTitle("Forgot password", pf::UIControlStateNormal);
    button->setTitleColor(red, pf::UIControlStateNormal);
    button->setTitleColor(blue, pf::UIControlStateHighlighted);
    window->addSubview(button);
    driver.drain();
    const CGRect label = button->titleLabel()->frame();
    // The label's bottom edge in the button's coordinates, where the line is expected. It is read
    // after the drain because layout settles the label's frame.
    const pf::CGFloat b = label.origin.y + label.size.height;
    const int x = int((button->frame().origin.x + label.origin.x) * 2) + 3;
    const int row = int(std::floor((button->frame().origin.y + b) * 2));
    // The third case returns to the normal state, so a colour left over from highlighting would
    // show.
    struct Case {
        bool highlighted;
        int r, g, b;
    } cases[] = {{false, 220, 30, 30}, {true, 30, 30, 220}, {false, 220, 30, 30}};
    for (const auto& c : cases) {
        button->setHighlighted(c.highlighted);
        driver.drain();
        auto picture = pf::Renderer::render(2);
        // At scale 2 these are the pixel rows just above and just below the label's bottom edge,
        // and both must carry the title's current colour. Row + 2 is already clear of the line.
        for (int y : {row - 1, row}) {
            Pixel p = pixelAt(*picture, x, y);
            EXPECT_TRUE(near(p, c.r, c.g, c.b, 255))
                << "highlighted " << c.highlighted << " row " << y << " " << toString(p);
        }
        EXPECT_TRUE(near(pixelAt(*picture, x, row + 2), 255, 255, 255, 255)) << "below the line";
    }
    // Drawn by hand into an area that ends above the line's row, nothing of the line appears.
    for (pf::CGFloat areaHeight : {b - 1, b}) {
        // The context starts transparent, so alpha alone tells whether the line was drawn: 0 for
        // the area that stops a point short, 255 for the one that just reaches b. The picture
        // starts at the button's own origin, so the probe leaves out the button's place in the
        // window.
        pf::UIGraphicsBeginImageContextWithOptions(button->bounds().size, false, 2);
        button->drawRect(CGRectMake(0, 0, 160, areaHeight));
        auto drawn = pf::UIGraphicsEndImageContextTakingImage();
        Pixel p = pixelAt(*drawn, int(label.origin.x * 2) + 3, int(std::floor(b * 2)));
        EXPECT_EQ(p.a, areaHeight < b ? 0 : 255) << "area height " << areaHeight;
    }
}

TEST_F(ControlsTest, UnderlineButtonWithoutATitleDrawsNothing) {
    auto window = showWindow();
    for (CGRect frame : {CGRectMake(10, 100, 100, 30), CGRectMake(10, 100, 0, 0)}) {
        auto button = pf::UIView::create<UnderlineButton>(frame);
        window->addSubview(button);
        driver.drain();
        button->setHighlighted(true);
        driver.drain();
        // With no title set, no label may be created either, even after draining in both the
        // normal and the highlighted state.
        EXPECT_TRUE(button->subviews().empty());
        button->removeFromSuperview();
    }
    auto picture = pf::Renderer::render(2);
    EXPECT_TRUE(near(pixelAt(*picture, 40, 230), 255, 255, 255, 255));
}

TEST_F(ControlsTest, InsetsTextFieldKeepsItsTextOffBothSides) {
    // The left gap is the border space, while the right gap is a fixed 28 points: 200 - 10 - 28 =
    // 162, and 172 with no space. The bounds' own origin is added, 5 + 32 = 37. The width is not
    // held at zero: 20 - 10 - 28 = -18.
    struct Case {
        int32_t space;
        CGRect bounds;
        CGRect text;
    } cases[] = {
        {10, CGRectMake(0, 0, 200, 30), CGRectMake(10, 0, 162, 30)},
        {0, CGRectMake(0, 0, 200, 30), CGRectMake(0, 0, 172, 30)},
        {32, CGRectMake(5, 2, 100, 40), CGRectMake(37, 2, 40, 40)},
        {10, CGRectMake(0, 0, 20, 30), CGRectMake(10, 0, -18, 30)},
    };
    for (const auto& c : cases) {
        auto field = pf::UIView::create<InsetsTextField>(CGRectMake(0, 0, 200, 30));
        EXPECT_EQ(field->borderSpace(), 0);
        field->setBorderSpace(c.space);
        EXPECT_EQ(field->borderSpace(), c.space);
        // Resting text, edited text and placeholder must share one rectangle, or the words would
        // jump when editing starts.
        EXPECT_EQ(field->textRectForBounds(c.bounds), c.text) << "space " << c.space;
        EXPECT_EQ(field->editingRectForBounds(c.bounds), c.text) << "space " << c.space;
        EXPECT_EQ(field->placeholderRectForBounds(c.bounds), c.text) << "space " << c.space;
    }
    // A negative width draws nothing and breaks nothing.
    auto window = showWindow();
    auto field = pf::UIView::create<InsetsTextField>(CGRectMake(10, 100, 20, 30));
    field->setBorderSpace(10);
    field->setText("hidden");
    window->addSubview(field);
    driver.drain();
    EXPECT_TRUE(pf::Renderer::render(1));
}

// The darkest pixel of a field's placeholder: the colour its glyphs are drawn in.
Pixel darkestPixel(const pf::UIImage& picture, CGRect area) {
    // Starting from white means a blank area returns white, which the check on the cleared
    // placeholder relies on. Glyph edges blend with the background, so the smallest sum of red,
    // green and blue finds the strokes' full colour. The area is in pixels, its far edges
    // excluded.
    Pixel darkest{255, 255, 255, 255};
    for (int y = int(area.origin.y); y < int(area.origin.y + area.size.height); ++y) {
        for (int x = int(area.origin.x); x < int(area.origin.x + area.size.width); ++x) {
            Pixel p = pixelAt(picture, x, y);
            if (p.r + p.g + p.b < darkest.r + darkest.g + darkest.b) darkest = p;
        }
    }
    return darkest;
}

TEST_F(ControlsTest, KMTextFieldDrawsItsPlaceholderInTheLightGreyOfThePlatformsPlaceholders) {
    auto window = showWindow();
    auto field = pf::UIView::create<KMTextField>(CGRectMake(10, 100, 300, 60));
    // Large bold type makes some strokes cover whole pixels. In small type every pixel could be
    // blended, and the darkest would be lighter than the real colour.
    field->setFont(pf::UIFont::boldSystemFontOfSize(40));
    field->setPlaceholder("Wallpaper");
    auto plain = pf::UIView::create<pf::UITextField>(CGRectMake(10, 200, 300, 60));
    plain->setFont(pf::UIFont::boldSystemFontOfSize(40));
    plain->setPlaceholder("Wallpaper");
    window->addSubview(field);
    window->addSubview(plain);
    ASSERT_TRUE(field->attributedPlaceholder());
    EXPECT_EQ(field->attributedPlaceholder()->string, "Wallpaper");
    EXPECT_EQ(field->attributedPlaceholder()->foregroundColor, gColorTextLightGray);
    EXPECT_EQ(field->placeholder(), "Wallpaper");
    driver.drain();
    auto picture = pf::Renderer::render(2);
    // The fields' frames times 2: (10, 100, 300, 60) in points is (20, 200, 600, 120) in pixels.
    Pixel ours = darkestPixel(*picture, CGRectMake(20, 200, 600, 120));
    Pixel platform = darkestPixel(*picture, CGRectMake(20, 400, 600, 120));
    EXPECT_TRUE(near(ours, 178, 178, 178, 255, 4)) << toString(ours);
    EXPECT_TRUE(near(platform, 178, 178, 178, 255, 4)) << toString(platform);

    // Empty keeps an empty grey placeholder; none clears it.
    field->setPlaceholder("");
    ASSERT_TRUE(field->attributedPlaceholder());
    EXPECT_EQ(field->attributedPlaceholder()->string, "");
    // After nullopt or "" alike, placeholder() reads as an empty string; only
    // attributedPlaceholder() tells them apart.
    field->setPlaceholder(std::nullopt);
    EXPECT_FALSE(field->attributedPlaceholder());
    EXPECT_EQ(field->placeholder(), "");
    driver.drain();
    picture = pf::Renderer::render(2);
    Pixel cleared = darkestPixel(*picture, CGRectMake(20, 200, 600, 120));
    EXPECT_TRUE(near(cleared, 255, 255, 255, 255)) << toString(cleared);
}

TEST_F(ControlsTest, ShareButtonSwapsItsLookWithTheSelection) {
    TestBundle bundle;
    auto button = ShareButton::create(CGRectMake(0, 0, 130, 44), "Weibo", "test/star.png", "test/star_on.png");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->icon()->frame(), CGRectMake(10, 9, 25, 25));
    EXPECT_EQ(button->shareTitleLabel()->frame(), CGRectMake(45, 10, 80, 23));
    EXPECT_EQ(button->shareTitleLabel()->text(), "Weibo");
    EXPECT_EQ(button->shareTitleLabel()->font(), pf::UIFont::systemFontOfSize(16));
    EXPECT_EQ(button->shareTitleLabel()->textAlignment(), pf::UITextAlignmentLeft);
    const auto grey = pf::UIColor::colorWithRed(102.0f / 255, 102.0f / 255, 102.0f / 255, 1);
    const auto blue = pf::UIColor::colorWithRed(62.0f / 255, 169.0f / 255, 231.0f / 255, 1);
    // The steps go back and forth and end by selecting twice, so a repeated selection must leave
    // the picture, colour and flag as they were.
    struct Step {
        bool selected;
        const char* picture;
        pf::UIColor colour;
    } steps[] = {{false, "test/star.png", grey},
                 {true, "test/star_on.png", blue},
                 {false, "test/star.png", grey},
                 {true, "test/star_on.png", blue},
                 {true, "test/star_on.png", blue}};
    for (const auto& s : steps) {
        button->setSelected(s.selected);
        EXPECT_EQ(button->isSelected(), s.selected);
        EXPECT_EQ(button->icon()->image(), pf::UIImage::imageNamed(s.picture)) << s.picture;
        EXPECT_EQ(button->shareTitleLabel()->textColor(), s.colour);
    }
    // Unknown or empty names leave the icon empty.
    auto bare = ShareButton::create(pf::CGRectZero, "", "", "test/none.png");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->icon()->image());
    bare->setSelected(true);
    EXPECT_FALSE(bare->icon()->image());
}

} // namespace
