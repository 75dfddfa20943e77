/*
 * Tests the helper functions that build buttons, bar items, text fields, labels, image and scroll
 * views and alerts, that search a navigation stack, and that compose pictures. The fixture sets up
 * the globals before each test, and most tests walk a table of cases, build a view from each row
 * and read its properties back. Where behaviour counts, views are put in a real window and a
 * driver taps them, with a drain in between so that pending work is done before the next check.
 * The drawing helpers are judged by single pixels chosen inside and outside the expected shapes.
 */
#include <gtest/gtest.h>

#include "WidgetsTestSupport.h"
#include "app/globals/ZRGlobals.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIWindow.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/InsetsTextField.h"
#include "widgets/controls/UtilFunctions+Views.h"
#include "widgets/controls/ZRNavBarButton.h"

namespace {

using pf::CGRectMake;
using namespace widgets_test;

class AppUtilsViewsTest : public ::testing::Test {
protected:
    // The fixture's members are built before this runs, so the driver and the bundle exist when
    // the globals are set up. The expected fonts and colours in the tests are read from those
    // globals.
    void SetUp() override { ZRSetUpGlobals(); }

    // Hands back the owning pointer, which a test keeps in a local variable so that the window
    // lives until the test ends.
    std::shared_ptr<pf::UIWindow> showWindow() {
        auto window = pf::UIView::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
        window->makeKeyAndVisible();
        return window;
    }

    // Declared first and therefore destroyed last: the bundle goes while the driver still exists.
    pf::UIDriver driver;
    TestBundle bundle;
};

pf::UIColor rgb(int r, int g, int b) {
    // Channels are given from 0 to 255 and divided down to the range 0 to 1; the colour is opaque.
    return pf::UIColor::colorWithRed(float(r) / 255, float(g) / 255, float(b) / 255, 1);
}

TEST_F(AppUtilsViewsTest, DefaultBarButtonsTakeTheirWidthFromTheTitle) {
    // Fixed text widths take the place of real font metrics, so the expected button widths are
    // exact. The stub has to be in place before the buttons are made, because their frames are
    // checked straight after creation.
    pf::TextMeasurer::setShared(std::make_shared<StubWidthMeasurer>(std::map<std::string, double>{
        {"w30", 30}, {"w44", 44}, {"w45", 45}, {"w48", 48}, {"w50", 50}, {"w51", 51}, {"w60", 60}}));
    struct Case {
        const char* title;
        // The table pins down three ranges: up to a text width of 44 the button is 20 wider than
        // its title (30 gives 50), from 44 to 50 it stays at 64, and above 50 it is 14 wider (51
        // gives 65, 60 gives 74). The rows at 44, 45, 50 and 51 guard the two borders.
        pf::CGFloat width;
    } cases[] = {{"w30", 50}, {"w44", 64}, {"w45", 64}, {"w48", 64}, {"w50", 64}, {"w51", 65}, {"w60", 74}, {"", 20}};
    for (const auto& c : cases) {
        auto item = AppUtils::createDefaultBarButtonItemWithTitle(c.title, {}, {});
        ASSERT_TRUE(item);
        // The cast gives null for a view of another class, so this also checks which kind of
        // button the item carries.
        auto button = std::dynamic_pointer_cast<ZRNavBarButton>(item->customView());
        ASSERT_TRUE(button) << c.title;
        EXPECT_EQ(button->frame().size, pf::CGSizeMake(c.width, 32)) << c.title;
        EXPECT_EQ(button->titleForState(pf::UIControlStateNormal), c.title);
        EXPECT_EQ(button->titleLabel()->font(), gBoldFont16);
        EXPECT_EQ(button->titleColorForState(pf::UIControlStateNormal), gColorWhite);
        EXPECT_EQ(button->titleColorForState(pf::UIControlStateHighlighted), rgb(158, 218, 255));
        EXPECT_EQ(button->titleColorForState(pf::UIControlStateDisabled), gColorLightGray);
        EXPECT_FALSE(button->backgroundImageForState(pf::UIControlStateNormal));
    }
}

TEST_F(AppUtilsViewsTest, ButtonBackgroundsStretchAboutTheirCaps) {
    pf::TextMeasurer::setShared(std::make_shared<StubWidthMeasurer>(std::map<std::string, double>{{"Go", 50}}));
    // Caps are listed as top, left, bottom, right. The plain button has caps on its left and right
    // sides alone, the bar button on all four. For the 40-wide picture the button's caps of 19
    // leave 2 in the middle to stretch, while the bar's caps of 20 meet. The plain button is 70
    // wide, 20 more than its title, and takes its height from the normal picture, so it is 0 high
    // without one; the bar button then falls back to a height of 32.
    struct Case {
        const char* normal;
        const char* highlighted;
        pf::UIEdgeInsets buttonCaps, barCaps;
        pf::CGSize buttonSize, barSize;
        bool ownHighlight;
    } cases[] = {
        // pill: 31 x 30; bar: 40 x 30
        {"test/pill.png", "test/pill_on.png", {0, 15, 0, 15}, {15, 15, 15, 15}, {70, 30}, {64, 31}, true},
        {"test/bar.png", "test/missing.png", {0, 19, 0, 19}, {15, 20, 15, 20}, {70, 30}, {64, 31}, false},
        {"test/missing.png", "test/pill_on.png", {}, {}, {70, 0}, {64, 32}, true},
        {"", "", {}, {}, {70, 0}, {64, 32}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normal);
        auto normal = pf::UIImage::imageNamed(c.normal);
        auto button = AppUtils::createButtonWithTitle("Go", gFont13, c.normal, c.highlighted, {}, {});
        auto bar = AppUtils::createBarButtonWithTitle("Go", gFont13, c.normal, c.highlighted, {}, {});
        EXPECT_EQ(button->frame().size, c.buttonSize);
        EXPECT_EQ(bar->frame().size, c.barSize);
        EXPECT_EQ(button->autoresizingMask(),
                  unsigned(pf::UIViewAutoresizingFlexibleWidth | pf::UIViewAutoresizingFlexibleHeight));
        EXPECT_EQ(button->titleLabel()->font(), gFont13);
        EXPECT_EQ(button->currentTitle(), "Go");
        auto background = button->backgroundImageForState(pf::UIControlStateNormal);
        auto barBackground = bar->backgroundImageForState(pf::UIControlStateNormal);
        // An unknown picture name must give no background rather than an empty one; stopping here
        // also keeps the lines below from reading through a null pointer.
        ASSERT_EQ(background != nullptr, normal != nullptr);
        if (normal) {
            EXPECT_EQ(background->capInsets(), c.buttonCaps);
            EXPECT_EQ(barBackground->capInsets(), c.barCaps);
            // The stretchable background shares the bitmap of the named picture; the caps are the
            // difference.
            EXPECT_EQ(background->CGImage(), normal->CGImage());
        }
        auto highlighted = button->backgroundImageForState(pf::UIControlStateHighlighted);
        // Without a highlighted picture of its own, a button answers the normal background for the
        // highlighted state, so the two are equal.
        EXPECT_EQ(highlighted != background, c.ownHighlight);
        if (c.ownHighlight) {
            // The highlighted background is expected to have the caps of the normal one. The row
            // with a missing normal picture shows it: its highlighted picture exists, yet its caps
            // are zero.
            EXPECT_EQ(highlighted->capInsets(), c.buttonCaps);
            EXPECT_EQ(bar->backgroundImageForState(pf::UIControlStateHighlighted)->capInsets(), c.barCaps);
        }
    }
}

TEST_F(AppUtilsViewsTest, ButtonsFireTheirActionOnTouchUpInsideWhileTheTargetLives) {
    auto window = showWindow();
    int fired = 0;
    // Its value is never read; the object is there so that its lifetime can be ended in the middle
    // of the test.
    auto target = std::make_shared<int>(0);
    // Counts through a reference, so the five buttons add to one total, whichever helper made
    // them.
    auto count = [&](pf::UIControl&, pf::UIEvent*) { ++fired; };
    auto plain = AppUtils::createButtonWithTitle("Plain", gFont13, "test/pill.png", "", target, count);
    auto bar = AppUtils::createBarButtonWithTitle("Bar", gFont13, "", "", target, count);
    // The item itself is a temporary that goes at the end of the statement; the view is kept by
    // its own shared pointer.
    auto images = barButtonItemWithImages("test/back.png", std::nullopt, target, count)->customView();
    auto item = AppUtils::createBarButtonItemWithImage(pf::UIImage::imageNamed("test/star.png"), target, count);
    auto titled = AppUtils::createBarButtonItemWithImage(pf::UIImage::imageNamed("test/bar.png"), nullptr,
                                                         std::string("Edit"), target, count);
    std::vector<std::shared_ptr<pf::UIView>> buttons = {plain, bar, images, item->customView(), titled->customView()};
    for (size_t i = 0; i < buttons.size(); ++i) {
        // Rows start 60 apart and are 44 high, which leaves gaps of 16, so a tap on one button
        // cannot hit its neighbour. The common height also gives something to tap where the helper
        // made a lower button.
        buttons[i]->setFrame(CGRectMake(10, 60 + pf::CGFloat(i) * 60, buttons[i]->frame().size.width, 44));
        window->addSubview(buttons[i]);
    }
    // Lets the window take in the new views before they are tapped.
    driver.drain();
    for (auto& b : buttons) {
        driver.tap(*b);
    }
    EXPECT_EQ(fired, 5);
    // Drops the last strong reference the test holds. The total has to stay at 5 afterwards, so a
    // button may neither keep its target alive nor run the action once the target is gone.
    target.reset();
    for (auto& b : buttons) {
        driver.tap(*b);
    }
    EXPECT_EQ(fired, 5);
}

TEST_F(AppUtilsViewsTest, BarButtonItemsOfPictures) {
    auto back = pf::UIImage::imageNamed("test/back.png"), backOn = pf::UIImage::imageNamed("test/back_on.png");
    // The width comes from the normal picture, 13, and is 0 when that one is missing, even if the
    // highlighted picture exists. The height is 44 throughout. A highlighted name that is absent
    // or leads to no picture leaves the normal one showing in both states.
    struct Case {
        const char* normal;
        std::optional<std::string> highlighted;
        pf::CGFloat width;
        bool ownHighlight;
    } cases[] = {
        {"test/back.png", std::string("test/back_on.png"), 13, true},
        {"test/back.png", std::nullopt, 13, false},
        {"test/back.png", std::string("test/missing.png"), 13, false},
        {"test/missing.png", std::string("test/back_on.png"), 0, true},
        {"", std::string(""), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normal);
        auto item = barButtonItemWithImages(c.normal, c.highlighted, {}, {});
        ASSERT_TRUE(item);
        auto button = std::dynamic_pointer_cast<ZRNavBarButton>(item->customView());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->frame(), CGRectMake(0, 0, c.width, 44));
        // Holds for missing pictures too, as both sides are then null.
        EXPECT_EQ(button->imageForState(pf::UIControlStateNormal), pf::UIImage::imageNamed(c.normal));
        auto highlighted = button->imageForState(pf::UIControlStateHighlighted);
        EXPECT_EQ(highlighted != button->imageForState(pf::UIControlStateNormal), c.ownHighlight);
        if (c.ownHighlight) {
            EXPECT_EQ(highlighted, backOn);
        }
    }
    // Picture objects: with a title they are backgrounds under a 13-point title, without one the pictures.
    auto titled = AppUtils::createBarButtonItemWithImage(back, backOn, std::string("Edit"), {}, {});
    auto button = std::dynamic_pointer_cast<ZRNavBarButton>(titled->customView());
    // Made from picture objects, the button is as high as the picture, 22, and not 44 as when it
    // is made from names.
    EXPECT_EQ(button->frame(), CGRectMake(0, 0, 13, 22));
    EXPECT_EQ(button->backgroundImageForState(pf::UIControlStateHighlighted), backOn);
    // With a title the pictures are set as backgrounds, so the image slot beside the title must
    // stay empty.
    EXPECT_FALSE(button->imageForState(pf::UIControlStateNormal));
    EXPECT_EQ(button->titleLabel()->font(), gFont13);
    auto bare = AppUtils::createBarButtonItemWithImage(back, backOn, std::nullopt, {}, {});
    button = std::dynamic_pointer_cast<ZRNavBarButton>(bare->customView());
    EXPECT_EQ(button->imageForState(pf::UIControlStateHighlighted), backOn);
    EXPECT_EQ(button->currentTitle(), "");
    // The shorter overload takes no highlighted picture; it marks a touch by a glow instead, and
    // the usual darkening of the picture is turned off.
    auto glowing = AppUtils::createBarButtonItemWithImage(back, {}, {});
    button = std::dynamic_pointer_cast<ZRNavBarButton>(glowing->customView());
    EXPECT_EQ(button->frame(), CGRectMake(0, 0, 13, 22));
    EXPECT_TRUE(button->showsTouchWhenHighlighted());
    EXPECT_FALSE(button->adjustsImageWhenHighlighted());
    // No pictures at all: empty buttons of no size.
    for (auto& none : {AppUtils::createBarButtonItemWithImage(nullptr, nullptr, std::nullopt, {}, {}),
                       AppUtils::createBarButtonItemWithImage(nullptr, nullptr, std::string(), {}, {}),
                       AppUtils::createBarButtonItemWithImage(nullptr, {}, {})}) {
        ASSERT_TRUE(none);
        EXPECT_EQ(none->customView()->frame(), CGRectMake(0, 0, 0, 0));
    }
}

// Adds nothing to the base class: the test needs an object whose identity it can compare, not one
// that answers calls.
class FieldDelegate : public pf::UITextFieldDelegate {};

TEST_F(AppUtilsViewsTest, TextFieldsComeWithTheAppsSettings) {
    auto delegate = std::make_shared<FieldDelegate>();
    auto field = AppUtils::createTextField(CGRectMake(10, 20, 200, 30), "ann", std::string("Account"), gFont16,
                                           pf::UIReturnKeyDone, pf::UIControlContentVerticalAlignmentTop, delegate);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->frame(), CGRectMake(10, 20, 200, 30));
    EXPECT_EQ(field->borderSpace(), 10);
    // The text begins at the border space of 10 and is 162 wide, so it ends at 172 and leaves 28
    // of the field's 200 free on the right.
    EXPECT_EQ(field->textRectForBounds(field->bounds()), CGRectMake(10, 0, 162, 30));
    EXPECT_EQ(field->text(), "ann");
    EXPECT_EQ(field->placeholder(), "Account");
    EXPECT_EQ(field->font(), gFont16);
    EXPECT_EQ(field->returnKeyType(), pf::UIReturnKeyDone);
    EXPECT_EQ(field->contentVerticalAlignment(), pf::UIControlContentVerticalAlignmentTop);
    EXPECT_EQ(field->clearButtonMode(), pf::UITextFieldViewModeWhileEditing);
    EXPECT_TRUE(field->adjustsFontSizeToFitWidth());
    EXPECT_EQ(field->borderStyle(), pf::UITextBorderStyleNone);
    EXPECT_EQ(field->delegate(), delegate);
    // An absent placeholder must leave the field without any, and an empty delegate must be
    // accepted.
    auto bare = AppUtils::createTextField(pf::CGRectZero, "", std::nullopt, gFont13, pf::UIReturnKeyDefault,
                                          pf::UIControlContentVerticalAlignmentCenter, {});
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->attributedPlaceholder());
    EXPECT_FALSE(bare->delegate());
}

TEST_F(AppUtilsViewsTest, LabelsTakeOnlyWhatIsGiven) {
    // An untouched label supplies the expected values for whatever a row leaves out, so the test
    // does not repeat the toolkit's defaults.
    auto plain = pf::UIView::create<pf::UILabel>();
    // The rows give nothing, then one setting at a time, then all three, so that a setting which
    // wrongly depends on another shows up.
    struct Case {
        std::optional<pf::UIFont> font;
        std::optional<pf::UIColor> text, background;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt}, {gBoldFont14, std::nullopt, std::nullopt},
        {std::nullopt, gColorAccent, std::nullopt}, {std::nullopt, std::nullopt, gColorTint},
        {gFont13, gColorWhite, gColorClear},
    };
    for (const auto& c : cases) {
        auto label = AppUtils::createLabel(CGRectMake(1, 2, 100, 20), "Today", pf::UITextAlignmentCenter, c.font,
                                           c.text, c.background);
        EXPECT_EQ(label->frame(), CGRectMake(1, 2, 100, 20));
        EXPECT_EQ(label->text(), "Today");
        EXPECT_EQ(label->textAlignment(), pf::UITextAlignmentCenter);
        EXPECT_EQ(label->font(), c.font.value_or(plain->font()));
        EXPECT_EQ(label->textColor(), c.text.value_or(plain->textColor()));
        // Both sides may hold no colour at all, so the optionals themselves are compared instead
        // of being unwrapped with a default.
        EXPECT_EQ(label->backgroundColor(), c.background ? c.background : plain->backgroundColor());
    }
    auto empty = AppUtils::createLabel(pf::CGRectZero, "", pf::UITextAlignmentLeft, {}, {}, {});
    EXPECT_EQ(empty->text(), "");
}

TEST_F(AppUtilsViewsTest, SmallFactories) {
    EXPECT_EQ(AppUtils::createButton(CGRectMake(1, 2, 3, 4))->frame(), CGRectMake(1, 2, 3, 4));
    auto view = AppUtils::createImgView("test/star.png", CGRectMake(5, 5, 50, 50));
    EXPECT_EQ(view->frame(), CGRectMake(5, 5, 50, 50));
    EXPECT_EQ(view->image(), pf::UIImage::imageNamed("test/star.png"));
    // A picture that cannot be found still gives a view with the frame asked for, so callers get
    // something to lay out.
    for (const char* missing : {"", "test/missing.png"}) {
        auto none = AppUtils::createImgView(missing, CGRectMake(5, 5, 50, 50));
        EXPECT_FALSE(none->image());
        EXPECT_EQ(none->frame(), CGRectMake(5, 5, 50, 50));
    }
    auto delegate = std::make_shared<pf::UIScrollViewDelegate>();
    auto scroll =
        AppUtils::createScrollView(CGRectMake(0, 0, 320, 200), pf::CGSizeMake(960, 200), true, false, true, delegate);
    EXPECT_EQ(scroll->contentSize(), pf::CGSizeMake(960, 200));
    EXPECT_TRUE(scroll->isPagingEnabled());
    EXPECT_FALSE(scroll->showsHorizontalScrollIndicator());
    EXPECT_TRUE(scroll->showsVerticalScrollIndicator());
    EXPECT_EQ(scroll->delegate(), delegate);
}

// Keeps the button indexes in the order they arrive, so a test can check both which button was
// reported and how often.
class AlertRecorder : public pf::UIAlertViewDelegate {
public:
    std::vector<long> clicked;
    void alertViewClickedButtonAtIndex(pf::UIAlertView&, long index) override { clicked.push_back(index); }
};

TEST_F(AppUtilsViewsTest, OneButtonAlertsAreShownAndDismissed) {
    auto window = showWindow();
    auto recorder = std::make_shared<AlertRecorder>();
    // The first two rows use the overload without a delegate, the second of them with no message
    // text; the last passes the recorder.
    struct Case {
        std::string message;
        bool withDelegate;
    } cases[] = {{"Wrong password", false}, {"", false}, {"Saved", true}};
    for (const auto& c : cases) {
        if (c.withDelegate) {
            AppUtils::showAlertView(c.message, recorder);
        } else {
            AppUtils::showAlertView(c.message);
        }
        // The alert is looked up after pending work has run, and the same is done after the tap,
        // before checking that it has gone.
        driver.drain();
        auto alert = driver.alert();
        ASSERT_TRUE(alert) << c.message;
        EXPECT_EQ(alert.alert->title(), "");
        EXPECT_EQ(alert.alert->message(), c.message);
        EXPECT_EQ(alert.alert->numberOfButtons(), 1);
        EXPECT_EQ(alert.alert->cancelButtonIndex(), 0);
        // The single button is also the cancel button, so it has index 0 in both roles.
        EXPECT_EQ(alert.alert->buttonTitleAtIndex(0), "OK");
        alert.tap("OK");
        driver.drain();
        EXPECT_FALSE(pf::UIAlertView::frontAlert()) << c.message;
    }
    // Three alerts were closed but one had the recorder as its delegate, so exactly one index is
    // expected.
    EXPECT_EQ(recorder->clicked, std::vector<long>{0});
    // Once the alerts are gone, the window shown at the start has to be the key window again.
    EXPECT_TRUE(window->isKeyWindow());
}

// The class name is answered by hand, and that string is what the search below is expected to
// match.
class HomeController : public pf::UIViewController {
public:
    const char* className() const override { return "HomeController"; }
};
// Derives from the other controller to show that inheritance does not count: searching for the
// base class's name must not find an instance of this one.
class FollowedHomeController : public HomeController {
public:
    const char* className() const override { return "FollowedHomeController"; }
};

TEST_F(AppUtilsViewsTest, CurrentViewControllerMatchesTheExactClassOnly) {
    // The stack is a plain controller at the bottom with the derived one on top. Finding
    // "UIViewController" proves that controllers below the top are searched as well, and the false
    // row for the navigation controller that it does not count itself.
    auto nav = pf::UINavigationController::createWithRootViewController(pf::UIViewController::create());
    nav->pushViewController(pf::UIViewController::create<FollowedHomeController>(), false);
    struct Case {
        const char* name;
        bool expected;
    } cases[] = {{"HomeController", false},
                 {"FollowedHomeController", true},
                 {"UIViewController", true},
                 {"UINavigationController", false},
                 {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(AppUtils::currentViewController(nav.get(), c.name), c.expected) << c.name;
    }
    // Now that an instance of the base class itself is on the stack, the name that failed in the
    // table is found.
    nav->pushViewController(pf::UIViewController::create<HomeController>(), false);
    EXPECT_TRUE(AppUtils::currentViewController(nav.get(), "HomeController"));
    EXPECT_FALSE(AppUtils::currentViewController(nullptr, "HomeController"));
}

// A picture of w x h points at the scale: grey (128) in its top left quarter, clear elsewhere.
std::shared_ptr<const pf::UIImage> quarter(float w, float h, float scale) {
    // The context is not opaque, so what is left unfilled keeps alpha 0; the later checks for
    // clear pixels depend on it.
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(w, h), false, scale);
    auto c = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetFillColorWithColor(c, rgb(128, 128, 128));
    pf::CGContextFillRect(c, CGRectMake(0, 0, w / 2, h / 2));
    // Takes the picture and closes the context in one call, so no separate end is needed.
    return pf::UIGraphicsEndImageContextTakingImage();
}

TEST_F(AppUtilsViewsTest, ColorizeFillsThePicturesShapeUnderTheMultipliedPicture) {
    // Each expected channel is the grey times the colour over 255: 128 x 200 / 255 is about 100
    // and 128 x 100 / 255 about 50, while white leaves 128. The row at scale 2 starts from 40 x 40
    // pixels and still has to give 20, because the result is sized in points at scale 1.
    struct Case {
        std::shared_ptr<const pf::UIImage> image;
        pf::UIColor colour;
        int pixels; // the result's side, in pixels at scale 1
        int r, g, b;
    } cases[] = {
        {quarter(20, 20, 1), rgb(255, 0, 0), 20, 128, 0, 0},
        {quarter(20, 20, 2), rgb(255, 0, 0), 20, 128, 0, 0},
        {quarter(20, 20, 1), rgb(0, 200, 100), 20, 0, 100, 50},
        {quarter(20, 20, 1), rgb(255, 255, 255), 20, 128, 128, 128},
    };
    for (const auto& c : cases) {
        auto result = AppUtils::colorizeImage(c.image, c.colour);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->scale(), 1);
        ASSERT_EQ(result->CGImage()->width(), c.pixels);
        // The filled quarter covers pixels 0 to 9 each way, so (4, 4) lies well inside it, and 15
        // lies well inside the clear ones.
        Pixel inside = pixelAt(*result, 4, 4);
        EXPECT_TRUE(near(inside, c.r, c.g, c.b, 255)) << toString(inside);
        // The shape keeps its place: the clear quarters stay clear (nothing turned upside down).
        for (auto [x, y] : {std::pair{15, 4}, {4, 15}, {15, 15}}) {
            EXPECT_EQ(pixelAt(*result, x, y).a, 0) << x << "," << y;
        }
    }
    EXPECT_FALSE(AppUtils::colorizeImage(nullptr, gColorAccent));
}

TEST_F(AppUtilsViewsTest, AddImageDrawsIntoTheBaseAtTheScreenScale) {
    // The numbers below hold for a screen scale of 2 and no other, so the test stops here if that
    // differs.
    ASSERT_EQ(pf::UIScreen::mainScreen().scale(), 2);
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(30, 20), true, 1);
    pf::CGContextSetFillColorWithColor(pf::UIGraphicsGetCurrentContext(), rgb(0, 0, 255));
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 30, 20));
    auto base = pf::UIGraphicsEndImageContextTakingImage();
    // Drawn at twice the pixel density, to match the scale at which it will be placed.
    auto badge = discImage(8, rgb(255, 0, 0), 2);
    auto result = AppUtils::addImage(badge, base, CGRectMake(20, 2, 8, 8));
    ASSERT_TRUE(result);
    // The 30 x 20 base comes back as 60 x 40 at scale 1: the screen scale goes into the size, not
    // into the picture's scale.
    EXPECT_EQ(result->scale(), 1);
    EXPECT_EQ(result->size(), pf::CGSizeMake(60, 40));
    // The rectangle at (20, 2) with sides of 8 becomes x 40 to 56 and y 4 to 20 in pixels, with
    // its centre at (48, 12). Probes at 43, 53 and y 18 fall on the red ring and the centre is
    // white; x 38 and y 22 lie just outside and must still show the blue base.
    struct Probe {
        int x, y, r, g, b;
    } probes[] = {{5, 5, 0, 0, 255},   {55, 35, 0, 0, 255},     {43, 12, 255, 0, 0}, {53, 12, 255, 0, 0},
                  {48, 18, 255, 0, 0}, {48, 12, 255, 255, 255}, {38, 12, 0, 0, 255}, {48, 22, 0, 0, 255}};
    for (const auto& p : probes) {
        Pixel px = pixelAt(*result, p.x, p.y);
        // A wider tolerance of 8 per channel allows for smoothing where the disc is scaled and its
        // edges are blended.
        EXPECT_TRUE(near(px, p.r, p.g, p.b, 255, 8)) << p.x << "," << p.y << " " << toString(px);
    }
    // Without a base there is nothing to draw into and no result; without a badge the base alone
    // is still drawn.
    EXPECT_FALSE(AppUtils::addImage(badge, nullptr, CGRectMake(0, 0, 8, 8)));
    auto alone = AppUtils::addImage(nullptr, base, CGRectMake(0, 0, 8, 8));
    ASSERT_TRUE(alone);
    EXPECT_TRUE(near(pixelAt(*alone, 48, 12), 0, 0, 255, 255));
}

TEST_F(AppUtilsViewsTest, SnapshotDrawsTheViewOnBlack) {
    // The position at (100, 100) must have no effect: the view is expected in the top left corner
    // of the snapshot.
    auto view = pf::UIView::create(CGRectMake(100, 100, 40, 30));
    view->setBackgroundColor(rgb(0, 200, 0));
    auto dot = pf::UIView::create(CGRectMake(10, 10, 10, 10));
    dot->setBackgroundColor(rgb(255, 0, 0));
    view->addSubview(dot);
    // Larger than the 40 x 30 view, so a strip on the right and one at the bottom stay uncovered.
    auto snapshot = AppUtils::snapshotOfView(view.get(), pf::CGSizeMake(60, 50));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->scale(), 1);
    EXPECT_EQ(snapshot->size(), pf::CGSizeMake(60, 50));
    // In order: the view's own green, the red subview that covers 10 to 20 each way, then a point
    // right of the view and one below it, both black.
    struct Probe {
        int x, y, r, g, b;
    } probes[] = {{2, 2, 0, 200, 0}, {15, 15, 255, 0, 0}, {50, 10, 0, 0, 0}, {10, 40, 0, 0, 0}};
    for (const auto& p : probes) {
        Pixel px = pixelAt(*snapshot, p.x, p.y);
        EXPECT_TRUE(near(px, p.r, p.g, p.b, 255)) << p.x << "," << p.y << " " << toString(px);
    }
    // A missing view is no failure: the black canvas is returned by itself, whereas a size without
    // area gives no picture at all.
    auto black = AppUtils::snapshotOfView(nullptr, pf::CGSizeMake(4, 4));
    ASSERT_TRUE(black);
    EXPECT_TRUE(near(pixelAt(*black, 1, 1), 0, 0, 0, 255));
    EXPECT_FALSE(AppUtils::snapshotOfView(view.get(), pf::CGSizeMake(0, 10)));
    EXPECT_FALSE(AppUtils::snapshotOfView(view.get(), pf::CGSizeMake(-5, -5)));
}

} // namespace
