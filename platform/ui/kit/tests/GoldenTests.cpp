/*
 * Compares rendered views and their text descriptions with goldens kept in the source tree, and
 * checks the comparison itself. A picture test builds a window, makes it visible, drains the
 * driver and only then renders or describes, so that pending work is done before the result is
 * taken. The sample screen serves both a picture test and a text test, and PathsView serves its
 * own golden and the deliberate mismatch, so a change to either shows up in more than one test.
 * The two mismatch tests steer Golden through environment variables, which belong to the whole
 * process, and put UPDATE_GOLDENS back before their first expectation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIPageControl.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UISwitch.h"
#include "platform/ui/kit/UITextField.h"
#include "platform/ui/kit/UITextView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// KM_SOURCE_DIR has to be defined by the build as a string; the goldens' folder hangs off it.
const std::string kGoldens = std::string(KM_SOURCE_DIR) + "/platform/ui/kit/tests/goldens";

std::shared_ptr<UILabel> label(CGRect frame, const std::string& text, UIFont font, UIColor color) {
    auto l = UIView::create<UILabel>(frame);
    l->setText(text);
    l->setFont(font);
    l->setTextColor(color);
    // No background of its own, so the colour of the view behind shows around the letters.
    l->setBackgroundColor(std::nullopt);
    return l;
}

// A label of two lines at most, the second cut at its end.
std::shared_ptr<UILabel> twoLineLabel(CGRect frame, const std::string& text, UIFont font, UIColor color) {
    auto l = label(frame, text, font, color);
    l->setNumberOfLines(2);
    l->setLineBreakMode(UILineBreakModeTailTruncation);
    return l;
}

// Shows the view in the window and compares its description and its picture at scale 2 with the goldens.
void expectViewGoldens(UIDriver& driver, UIWindow& window, const std::shared_ptr<UIView>& view,
                       const std::string& name) {
    // The view must be in a visible window and the driver drained before either golden is taken.
    // One name gives two goldens: "text-scripts" is the description and "text-scripts@2" the
    // picture, the suffix repeating the scale passed to the renderer.
    window.addSubview(view);
    window.makeKeyAndVisible();
    driver.drain();
    KM_EXPECT_TEXT_GOLDEN(kGoldens, name, driver.describe());
    KM_EXPECT_GOLDEN(kGoldens, name + "@2", Renderer::render(*view, 2));
}

std::shared_ptr<const UIImage> disc() {
    // Not opaque, so the corners outside the disc stay transparent. 40 points at scale 2 make a
    // bitmap of 80 by 80 pixels. The call that returns the image also ends this context, so the
    // two must stay paired.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 40), false, 2);
    auto c = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(c, 0.2f, 0.5f, 0.9f, 1);
    CGContextFillEllipseInRect(c, CGRectMake(0, 0, 40, 40));
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    // An upright white bar, centred: 15 + 10 / 2 = 20 and 10 + 20 / 2 = 20.
    CGContextFillRect(c, CGRectMake(15, 10, 10, 20));
    return UIGraphicsEndImageContextTakingImage();
}

// A sample screen: a bar with a title, page dots and a spinner; a row of buttons; an avatar, a name and a two-line
// text; rounded and bordered boxes; a switch; a turned standalone layer.
std::shared_ptr<UIWindow> sampleScreen() {
    // Used for the pictures at both scales and for the text golden, so any change here needs all
    // three goldens made anew. The caller holds the returned pointer while it renders or
    // describes.
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    window->setBackgroundColor(UIColor::colorWithWhite(0.94f, 1));
    auto bar = UIView::create(CGRectMake(0, 0, 320, 64));
    bar->setBackgroundColor(UIColor::colorWithRed(0.16f, 0.16f, 0.16f, 1));
    bar->addSubview(
        label(CGRectMake(60, 26, 200, 24), "Kemmo", UIFont::boldSystemFontOfSize(18), UIColor::whiteColor()));
    // The label is the last subview at this point, so it takes the tag. The cast on the next line
    // is valid only while tag 1 in the bar belongs to a UILabel.
    bar->subviews().back()->setTag(1);
    static_cast<UILabel*>(bar->viewWithTag(1))->setTextAlignment(UITextAlignmentCenter);
    auto dots = UIView::create<UIPageControl>(CGRectMake(0, 50, 320, 14));
    dots->setNumberOfPages(4);
    dots->setCurrentPage(1);
    bar->addSubview(dots);
    auto spinner = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhite);
    spinner->setCenter({290, 38});
    spinner->startAnimating();
    bar->addSubview(spinner);
    window->addSubview(bar);

    const char* titles[] = {"Follow", "Comment", "More"};
    for (int i = 0; i < 3; ++i) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        // The left edges are 10, 112 and 214: 96 wide with gaps of 6, the last ending at 310 to
        // leave the same margin of 10 on the right.
        button->setFrame(CGRectMake(10 + i * 102, 76, 96, 30));
        button->setTitle(titles[i], UIControlStateNormal);
        button->setTitleColor(UIColor::colorWithRed(0.99f, 0.33f, 0.25f, 1), UIControlStateNormal);
        button->setBackgroundColor(UIColor::whiteColor());
        button->layer()->setCornerRadius(4);
        button->layer()->setBorderWidth(1);
        button->layer()->setBorderColor(UIColor::colorWithWhite(0.8f, 1));
        window->addSubview(button);
    }
    auto avatar = UIImageView::createWithImage(disc());
    avatar->setFrame(CGRectMake(10, 120, 45, 45));
    // Half of the 45-point side, which makes the square a circle. The radius alone would not cut
    // the picture, so masking is switched on as well.
    avatar->layer()->setCornerRadius(22.5f);
    avatar->layer()->setMasksToBounds(true);
    window->addSubview(avatar);
    window->addSubview(
        label(CGRectMake(62, 120, 200, 20), "Dancing Friend", UIFont::boldSystemFontOfSize(16), UIColor::blackColor()));
    auto text = label(CGRectMake(62, 142, 248, 40),
                      "A short video of tonight's dance with friends, shared for everyone to see and enjoy",
                      UIFont::systemFontOfSize(14), UIColor::darkGrayColor());
    text->setNumberOfLines(2);
    text->setLineBreakMode(UILineBreakModeTailTruncation);
    window->addSubview(text);
    for (int i = 0; i < 3; ++i) {
        auto box = UIView::create(CGRectMake(10 + i * 102, 200, 96, 96));
        // The cast comes before the division; with integers the hue would be 0 for all three
        // boxes. It gives 0, 1/3 and 2/3: red, green and blue.
        box->setBackgroundColor(UIColor::colorWithHue(CGFloat(i) / 3, 0.6f, 0.9f, 1));
        // Radii of 0, 8 and 16 with borders of 1, 2 and 3, so square and round corners are both
        // drawn.
        box->layer()->setCornerRadius(CGFloat(8 * i));
        box->layer()->setBorderWidth(CGFloat(i + 1));
        box->layer()->setBorderColor(UIColor::colorWithWhite(0.2f, 1));
        // Only the last box is half transparent, which tests alpha together with a rounded corner
        // and a border.
        box->setAlpha(i == 2 ? 0.5f : 1);
        window->addSubview(box);
    }
    auto toggle = UIView::create<UISwitch>(CGRectMake(10, 310, 0, 0));
    toggle->setOn(true);
    window->addSubview(toggle);
    window->addSubview(UIView::create<UISwitch>(CGRectMake(80, 310, 0, 0)));
    // A bare layer without a view has no frame set here: its size comes from the bounds, its place
    // from the position, and the rotation of 45 degrees turns it about that point.
    auto arrow = CALayer::layer();
    arrow->setBounds(CGRectMake(0, 0, 30, 8));
    arrow->setPosition(CGPointMake(200, 326));
    arrow->setBackgroundColor(UIColor::colorWithRed(0.15f, 0.63f, 0.9f, 1));
    arrow->setTransform(CATransform3DMakeRotation(float(M_PI / 4), 0, 0, 1));
    window->layer()->addSublayer(arrow);
    window->makeKeyAndVisible();
    return window;
}

TEST(Goldens, SampleScreenAtScalesOneAndTwo) {
    UIDriver driver;
    auto window = sampleScreen();
    driver.drain();
    // No view is passed, only a scale, so the window reaches the renderer by having been made
    // visible.
    KM_EXPECT_GOLDEN(kGoldens, "sample-screen@1", Renderer::render(1));
    KM_EXPECT_GOLDEN(kGoldens, "sample-screen@2", Renderer::render(2));
}

// Draws gradients, clips, fills and strokes in one view of 200 by 120 points. Context settings
// last from one shape to the next, so the order matters: clips are undone by restoring the state,
// and the dash pattern is cleared by hand. The mismatch test below compares against the same
// golden.
class PathsView : public UIView {
public:
    void drawRect(CGRect) override {
        auto c = UIGraphicsGetCurrentContext();
        // A linear gradient with three stops, clipped to a rounded rectangle.
        CGContextSaveGState(c);
        CGContextBeginPath(c);
        // Starts 8 points in from the corner, which is the arcs' radius. Each arc call names a
        // corner and a point on the way out of it, and draws the straight edge up to the arc as
        // well. The last one rounds (10, 10) and ends at (18, 10), where the path began.
        CGContextMoveToPoint(c, 18, 10);
        CGContextAddArcToPoint(c, 90, 10, 90, 60, 8);
        CGContextAddArcToPoint(c, 90, 60, 10, 60, 8);
        CGContextAddArcToPoint(c, 10, 60, 10, 10, 8);
        CGContextAddArcToPoint(c, 10, 10, 90, 10, 8);
        CGContextClosePath(c);
        // The clip holds for everything drawn until the state is restored. Left in place, it would
        // hide the radial gradient completely, as that starts at x 110 and this shape ends at 90.
        CGContextClip(c);
        // Four numbers to a stop, red, green, blue and alpha, so the 12 values go with the 3
        // locations and the count of 3. All three must change together.
        const CGFloat stops[] = {1, 0.3f, 0.2f, 1, 1, 0.9f, 0.2f, 1, 0.2f, 0.6f, 1, 1};
        const CGFloat locations[] = {0, 0.3f, 1};
        auto linear = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), stops, locations, 3);
        // The axis runs from corner to corner, and options of 0 draw nothing past its ends. The
        // box is still filled: the top right corner falls at 80 * 80 / (80 * 80 + 50 * 50), about
        // 0.72 of the way along.
        CGContextDrawLinearGradient(c, linear, CGPointMake(10, 10), CGPointMake(90, 60), 0);
        CGContextRestoreGState(c);
        // A radial gradient spilling past its end.
        auto radial = CGGradientCreateWithColors(
            CGColorSpaceCreateDeviceRGB(), {UIColor::whiteColor(), UIColor::colorWithRed(0.5f, 0, 0.6f, 1)}, nullptr);
        CGContextSaveGState(c);
        // Drawing past the end circle has no edge of its own, so without this clip the end colour
        // would spread over the whole view.
        CGContextClipToRect(c, CGRectMake(110, 10, 80, 50));
        CGContextDrawRadialGradient(c, radial, CGPointMake(140, 28), 2, CGPointMake(150, 35), 24,
                                    kCGGradientDrawsAfterEndLocation);
        CGContextRestoreGState(c);
        // An even-odd star.
        CGContextBeginPath(c);
        for (int i = 0; i < 5; ++i) {
            // Starts at the top, at (50, 64), and turns by 144 degrees a step, which joins every
            // second point of a pentagon and makes the lines cross.
            double a = -M_PI / 2 + i * 4 * M_PI / 5;
            CGFloat x = CGFloat(50 + 28 * std::cos(a)), y = CGFloat(92 + 28 * std::sin(a));
            i == 0 ? CGContextMoveToPoint(c, x, y) : CGContextAddLineToPoint(c, x, y);
        }
        CGContextClosePath(c);
        CGContextSetRGBFillColor(c, 0.1f, 0.6f, 0.3f, 1);
        // The middle of the star is wound round twice, so the even-odd rule leaves it open; the
        // ordinary winding rule would fill it.
        CGContextEOFillPath(c);
        // A dashed curve with round caps, and a thick mitred corner.
        const CGFloat dashes[] = {6, 4};
        // Dashes of 6 and gaps of 4. The round caps add half the line width, 1.5, at both ends of
        // a dash, so only 1 point of each gap stays visible.
        CGContextSetLineDash(c, 0, dashes, 2);
        CGContextSetLineCap(c, kCGLineCapRound);
        CGContextSetLineWidth(c, 3);
        CGContextSetRGBStrokeColor(c, 0.2f, 0.2f, 0.2f, 1);
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, 100, 110);
        CGContextAddCurveToPoint(c, 120, 70, 150, 120, 190, 80);
        CGContextStrokePath(c);
        // An empty pattern makes lines solid again; otherwise the corner below would be dashed
        // too. The round cap stays in force.
        CGContextSetLineDash(c, 0, nullptr, 0);
        CGContextSetLineWidth(c, 6);
        // The corner opens to about 103 degrees, so the mitre is about 1.3 times the line width,
        // far below the usual limit of 10 at which it would turn into a bevel.
        CGContextSetLineJoin(c, kCGLineJoinMiter);
        CGContextSetRGBStrokeColor(c, 0.9f, 0.4f, 0.1f, 0.8f);
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, 150, 112);
        CGContextAddLineToPoint(c, 170, 96);
        CGContextAddLineToPoint(c, 190, 112);
        CGContextStrokePath(c);
    }
};

TEST(Goldens, PathsAndGradients) {
    // The view draws no text, so the choice of measurer leaves its picture alone.
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto view = UIView::create<PathsView>(CGRectMake(0, 0, 200, 120));
    view->setBackgroundColor(UIColor::whiteColor());
    window->addSubview(view);
    window->makeKeyAndVisible();
    driver.drain();
    KM_EXPECT_GOLDEN(kGoldens, "paths-gradients@2", Renderer::render(*view, 2));
}

TEST(Goldens, LatinAndChineseText) {
    UIDriver driver;
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto view = UIView::create(CGRectMake(0, 0, 300, 150));
    view->setBackgroundColor(UIColor::whiteColor());
    view->addSubview(label(CGRectMake(8, 6, 284, 22), "The quick brown fox jumps", UIFont::boldSystemFontOfSize(17),
                           UIColor::blackColor()));
    view->addSubview(label(CGRectMake(8, 32, 284, 20), "今天的视频真好看，一起跳舞吧！", UIFont::systemFontOfSize(16),
                           UIColor::colorWithRed(0.15f, 0.63f, 0.9f, 1)));
    // Latin and Chinese in one string, too long for two lines, so that breaking between the
    // scripts and cutting the tail are both in the picture.
    auto wrapped = label(CGRectMake(8, 54, 284, 40),
                         "Mixed 文字 and words that wrap onto a second line and are cut there, as it goes on and on",
                         UIFont::systemFontOfSize(13), UIColor::darkGrayColor());
    wrapped->setNumberOfLines(2);
    wrapped->setLineBreakMode(UILineBreakModeTailTruncation);
    view->addSubview(wrapped);
    auto centred = label(CGRectMake(8, 96, 284, 22), "居中 Centred", UIFont::boldSystemFontOfSize(15),
                         UIColor::colorWithRed(0.99f, 0.33f, 0.25f, 1));
    centred->setTextAlignment(UITextAlignmentCenter);
    view->addSubview(centred);
    auto shadowed =
        label(CGRectMake(8, 122, 284, 22), "Shadowed 阴影", UIFont::systemFontOfSize(14), UIColor::blackColor());
    shadowed->setShadowColor(UIColor::colorWithWhite(0.6f, 1));
    shadowed->setShadowOffset(CGSizeMake(1, 1));
    view->addSubview(shadowed);
    window->addSubview(view);
    window->makeKeyAndVisible();
    driver.drain();
    KM_EXPECT_GOLDEN(kGoldens, "text-latin-cjk@2", Renderer::render(*view, 2));
}

// Emoji among Chinese: at three sizes, one asked for by the emoji selector, one with a skin tone, and a wrapped line
// cut after an emoji.
TEST(Goldens, ChineseLinesWithEmoji) {
    UIDriver driver;
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto view = UIView::create(CGRectMake(0, 0, 300, 110));
    view->setBackgroundColor(UIColor::whiteColor());
    view->addSubview(label(CGRectMake(8, 6, 284, 24), "今天的视频真好看\U0001F60D一起跳舞吧\U0001F389",
                           UIFont::boldSystemFontOfSize(18), UIColor::blackColor()));
    // U+FE0F asks for the emoji form of the sun sign before it, and U+1F3FD colours the thumb
    // before it. Each pair is to be drawn as one picture, not two.
    view->addSubview(label(CGRectMake(8, 34, 284, 20), "周末愉快\u2600\uFE0F 点赞\U0001F44D\U0001F3FD 关注我",
                           UIFont::systemFontOfSize(14), UIColor::colorWithRed(0.15f, 0.63f, 0.9f, 1)));
    view->addSubview(twoLineLabel(CGRectMake(8, 58, 284, 40),
                                  "评论区见\U0001F602\U0001F602 这首歌叫什么名字？\U0001F3B5 求链接\U0001F64F "
                                  "谢谢大家的支持\u2764\uFE0F 明天同一时间再见\U0001F44B 不见不散",
                                  UIFont::systemFontOfSize(13), UIColor::darkGrayColor()));
    expectViewGoldens(driver, *window, view, "text-cjk-emoji");
}

// What people write beside Latin: a comment of Latin, Hebrew, Arabic and an emoji; a right-to-left line in bold; the
// scripts of South and South-East Asia, the Caucasus and Ethiopia; a right-to-left text wrapped and cut.
TEST(Goldens, LabelsInEveryScript) {
    UIDriver driver;
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto view = UIView::create(CGRectMake(0, 0, 300, 168));
    view->setBackgroundColor(UIColor::whiteColor());
    // The string is stored in reading order. By the Unicode rules the first strong letter sets the
    // direction of a line: Latin here, so it runs left to right, while the next label begins in
    // Hebrew and runs right to left, with the digits of its number still left to right.
    view->addSubview(label(CGRectMake(8, 6, 284, 22), "hello שלום עולם مرحبا بالعالم \U0001F600",
                           UIFont::systemFontOfSize(16), UIColor::blackColor()));
    view->addSubview(label(CGRectMake(8, 30, 284, 22), "שלום לכולם! أهلا وسهلا 2026", UIFont::boldSystemFontOfSize(16),
                           UIColor::colorWithRed(0.15f, 0.63f, 0.9f, 1)));
    view->addSubview(label(CGRectMake(8, 54, 284, 22), "नमस्ते হ্যালো வணக்கம் สวัสดี ສະບາຍດີ", UIFont::systemFontOfSize(14),
                           UIColor::blackColor()));
    view->addSubview(label(CGRectMake(8, 78, 284, 22), "გამარჯობა Բարեւ ሰላም សួស្តី မင်္ဂလာပါ", UIFont::systemFontOfSize(14),
                           UIColor::colorWithRed(0.99f, 0.33f, 0.25f, 1)));
    view->addSubview(twoLineLabel(CGRectMake(8, 104, 284, 60),
                                  "هذا تعليق طويل يلتف على سطر ثان ويقطع هناك، "
                                  "كما يكتبه الناس تحت الفيديو الذي أعجبهم كثيرا وشاركوه مع أصدقائهم",
                                  UIFont::systemFontOfSize(13), UIColor::darkGrayColor()));
    expectViewGoldens(driver, *window, view, "text-scripts");
}

// Emoji typed into text fields, between words and at the start, in two sizes.
TEST(Goldens, TextFieldsWithTypedEmoji) {
    UIDriver driver;
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto view = UIView::create(CGRectMake(0, 0, 320, 90));
    view->setBackgroundColor(UIColor::colorWithWhite(0.94f, 1));
    std::vector<std::shared_ptr<UITextField>> fields;
    for (CGFloat size : {17.0f, 13.0f}) {
        // The list is still empty for the first field, which puts it at 10 and the second at 50.
        auto field = UIView::create<UITextField>(CGRectMake(10, fields.empty() ? 10 : 50, 300, 31));
        field->setBorderStyle(UITextBorderStyleRoundedRect);
        field->setFont(UIFont::systemFontOfSize(size));
        field->setPlaceholder("Say something");
        view->addSubview(field);
        fields.push_back(field);
    }
    window->addSubview(view);
    window->makeKeyAndVisible();
    // Typing goes to the field in focus, so the test stops here if focus fails instead of
    // comparing text that went elsewhere.
    ASSERT_TRUE(driver.focus(*fields[0]));
    driver.type("Tonight \U0001F389\U0001F525 see you there \U0001F44D");
    ASSERT_TRUE(driver.focus(*fields[1]));
    driver.type("\U0001F600 first try, \u559C\u6B22\u5417\u2753");
    // No field is being edited when the picture is taken, so no caret is part of the golden.
    fields[1]->resignFirstResponder();
    driver.drain();
    // Read after the focus has moved on, so it also shows that the first field keeps its text. The
    // second field is checked through the goldens.
    EXPECT_EQ(fields[0]->text(), "Tonight \U0001F389\U0001F525 see you there \U0001F44D");
    KM_EXPECT_TEXT_GOLDEN(kGoldens, "text-field-emoji", driver.describe());
    KM_EXPECT_GOLDEN(kGoldens, "text-field-emoji@2", Renderer::render(*view, 2));
}

// A form as a person sees it while editing: Tab into the account field selects its number, drawn in the selection's
// colour behind the digits; Right leaves the caret at its end; in a text view, Shift+Home from the second line's end
// selects that line while the first stays plain.
TEST(Goldens, TheSelectionAndTheCaretOfAFieldAndATextView) {
    UIDriver driver;
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto view = UIView::create(CGRectMake(0, 0, 320, 170));
    view->setBackgroundColor(UIColor::colorWithWhite(0.94f, 1));
    auto account = UIView::create<UITextField>(CGRectMake(10, 10, 300, 31));
    auto password = UIView::create<UITextField>(CGRectMake(10, 50, 300, 31));
    for (const auto& field : {account, password}) {
        field->setBorderStyle(UITextBorderStyleRoundedRect);
        view->addSubview(field);
    }
    password->setSecureTextEntry(true);
    password->setPlaceholder("Password");
    auto notes = UIView::create<UITextView>(CGRectMake(10, 90, 300, 70));
    notes->setFont(UIFont::systemFontOfSize(15));
    view->addSubview(notes);
    window->addSubview(view);
    window->makeKeyAndVisible();
    // Set from code, so nothing is selected by typing. The password field stays empty and shows
    // its placeholder.
    account->setText("13800000000");
    // The focus starts one field further on and Tab then goes backwards, because the selection has
    // to come from tabbing into the account field.
    ASSERT_TRUE(driver.focus(*password));
    ASSERT_TRUE(driver.tab(true));
    ASSERT_TRUE(account->isFirstResponder());
    driver.drain();
    KM_EXPECT_TEXT_GOLDEN(kGoldens, "text-field-selection", driver.describe());
    KM_EXPECT_GOLDEN(kGoldens, "text-field-selection@2", Renderer::render(*view, 2));

    // False means that the selection is not extended: it collapses, and the caret stands after the
    // last digit.
    account->moveCaret(UITextInput::CaretMove::Right, false);
    driver.drain();
    KM_EXPECT_GOLDEN(kGoldens, "text-field-caret@2", Renderer::render(*account, 2));

    ASSERT_TRUE(driver.focus(*notes));
    driver.type("See you at the sea\nat dawn, by the pier");
    // True extends the selection from the caret, which typing left at the end of the text.
    notes->moveCaret(UITextInput::CaretMove::Home, true);
    driver.drain();
    // A start and a length. The first line has 18 characters and the line break is number 18
    // counting from 0, so the second line starts at 19 and its 20 characters are selected.
    EXPECT_EQ(notes->selectedRange(), (Range{19, 20}));
    KM_EXPECT_GOLDEN(kGoldens, "text-view-selection@2", Renderer::render(*notes, 2));
    notes->resignFirstResponder();
    driver.settle(1);
}

TEST(Goldens, AMismatchWritesGoldenPictureAndDifferenceSideBySide) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    TempHome home;
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto view = UIView::create<PathsView>(CGRectMake(0, 0, 200, 120));
    view->setBackgroundColor(UIColor::whiteColor());
    // The spot is the whole difference from the golden: 20 by 20 points are 40 by 40 pixels at
    // scale 2, or 1600, out of 400 * 240 = 96000. That is about 1.7 %, above the 0.5 % allowed.
    auto spot = UIView::create(CGRectMake(0, 0, 20, 20));
    spot->setBackgroundColor(UIColor::blackColor());
    view->addSubview(spot);
    window->addSubview(view);
    window->makeKeyAndVisible();
    driver.drain();
    auto image = Renderer::render(*view, 2);
    ::setenv("KM_UI_SHOTS", home.path().c_str(), 1);
    const char* update = std::getenv("UPDATE_GOLDENS");
    // Copied at once, since the pointer from getenv need not survive the change to the variable
    // that follows.
    std::string saved = update ? update : "";
    ::unsetenv("UPDATE_GOLDENS");
    // Both comparisons run while the variables are changed, and the results are only looked at
    // afterwards. A failing ASSERT leaves the test at once and would otherwise skip putting
    // UPDATE_GOLDENS back.
    auto result = Golden::matches(kGoldens, "paths-gradients@2", image);
    auto missing = Golden::matches(kGoldens, "no-such-golden", image);
    ::unsetenv("KM_UI_SHOTS");
    if (!saved.empty()) {
        ::setenv("UPDATE_GOLDENS", saved.c_str(), 1);
    }
    EXPECT_FALSE(result);
    std::string message = result.message();
    EXPECT_NE(message.find("1600 of 96000 pixels off"), std::string::npos) << message;
    EXPECT_NE(message.find("golden made with: cairo "), std::string::npos) << message;
    // The file name is made of suite, test and golden name, so renaming this test means changing
    // the path here.
    std::string path =
        home.path() + "/Goldens.AMismatchWritesGoldenPictureAndDifferenceSideBySide-paths-gradients@2-golden.png";
    std::ifstream in(path, std::ios::binary);
    // Reads the raw bytes without skipping white space. The extra brackets keep the line from
    // being parsed as a function declaration. If the file cannot be opened the string is empty.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto sideBySide = UIImage::imageWithData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1);
    ASSERT_NE(sideBySide, nullptr) << path;
    // Three pictures of 400 by 240 pixels in a row; at scale 1 points and pixels are the same.
    EXPECT_EQ(sideBySide->size(), CGSizeMake(1200, 240));
    // The middle picture starts at x 400 and the difference at 800, so both samples look at pixel
    // (5, 5) of their part, inside the black spot.
    EXPECT_EQ(sideBySide->CGImage()->pixel(405, 5), 0xFF000000u) << "the picture in the middle";
    EXPECT_EQ(sideBySide->CGImage()->pixel(805, 5) >> 16 & 0xFF, 0xFFu) << "red in the difference";
    // A golden that does not exist counts as a failure, so a new test cannot pass before its
    // golden is made.
    EXPECT_FALSE(missing);

    // The tolerance: 0.5 % of the pixels off by more than 2/255, none by more than 32/255.
    struct Case {
        int offPixels, by;
        bool matches;
    };
    // Of 10000 pixels 0.5 % is 50. A thousand off by 2 are within the small tolerance, and 50 off
    // by 32 sit exactly on both limits and pass. One more pixel, 51, fails even when off by only
    // 3, and a single pixel off by 33 fails by itself.
    const Case cases[] = {{0, 0, true}, {1000, 2, true}, {50, 32, true}, {51, 3, false}, {1, 33, false}};
    // Makes an opaque grey picture whose first pixels differ in one colour channel only, so the
    // cases also show that one channel is enough to count a pixel as off.
    auto grey = [](int offPixels, int by) {
        std::vector<uint8_t> pixels(100 * 100 * 4, 128);
        for (int i = 0; i < 100 * 100; ++i) {
            pixels[size_t(i) * 4 + 3] = 255;
            if (i < offPixels) {
                pixels[size_t(i) * 4 + 1] = uint8_t(128 + by);
            }
        }
        return UIImage::imageWithCGImage(CGImage::adopt(100, 100, std::move(pixels), false), 1);
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Golden::compare(*grey(0, 0), *grey(c.offPixels, c.by)).matches(), c.matches)
            << c.offPixels << " off by " << c.by;
    }
}

TEST(Goldens, TextGoldenOfADescribedScreen) {
    UIDriver driver;
    auto window = sampleScreen();
    driver.drain();
    // The same name as the picture goldens but without a scale, as a description has none.
    KM_EXPECT_TEXT_GOLDEN(kGoldens, "sample-screen", driver.describe());
}

TEST(Goldens, ATextMismatchWritesTheTextAndALineDiff) {
    TempHome home;
    const char* update = std::getenv("UPDATE_GOLDENS");
    std::string saved = update ? update : "";
    ::unsetenv("UPDATE_GOLDENS");
    ::setenv("KM_UI_SHOTS", home.path().c_str(), 1);
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the comparisons read it.
    std::ofstream(home.path() + "/screen.txt") << "window\n  label \"A\"\n  button \"B\"\n";
    auto same = Golden::textMatches(home.path(), "screen", "window\n  label \"A\"\n  button \"B\"\n");
    auto changed = Golden::textMatches(home.path(), "screen", "window\n  label \"A2\"\n  button \"B\"\n");
    auto missing = Golden::textMatches(home.path(), "no-such-golden", "x");
    ::unsetenv("KM_UI_SHOTS");
    // Without KM_UI_SHOTS, in the folder failed tests keep their files in (KM_TEST_KEEP, made when missing: the run's
    // temporary folder is gone once the run ends).
    const char* keep = std::getenv("KM_TEST_KEEP");
    const std::string savedKeep = keep ? keep : "";
    ::setenv("KM_TEST_KEEP", (home.path() + "/kept/run").c_str(), 1);
    // Runs after KM_UI_SHOTS is unset, so that the other folder is used. Neither "kept" nor "run"
    // exists yet, so both levels have to be made.
    auto kept = Golden::textMatches(home.path(), "screen", "window\n");
    if (savedKeep.empty()) {
        ::unsetenv("KM_TEST_KEEP");
    } else {
        ::setenv("KM_TEST_KEEP", savedKeep.c_str(), 1);
    }
    if (!saved.empty()) {
        ::setenv("UPDATE_GOLDENS", saved.c_str(), 1);
    }
    // By now UPDATE_GOLDENS and KM_TEST_KEEP are as they were, so a failing ASSERT from here on
    // cannot affect later tests.
    EXPECT_TRUE(same);
    ASSERT_FALSE(changed);
    // A mark of two characters comes before the whole line, which keeps its own indent: "- " and "
    // label" make the three spaces seen here.
    EXPECT_NE(std::string(changed.message()).find("-   label \"A\"\n+   label \"A2\"\n"), std::string::npos)
        << changed.message();
    std::string base = home.path() + "/Goldens.ATextMismatchWritesTheTextAndALineDiff-screen";
    std::ifstream text(base + ".txt"), diff(base + ".diff");
    std::string written((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    std::string lines((std::istreambuf_iterator<char>(diff)), std::istreambuf_iterator<char>());
    // The .txt file holds the new text, not the golden, while the .diff beside it keeps the
    // unchanged lines too.
    EXPECT_EQ(written, "window\n  label \"A2\"\n  button \"B\"\n");
    EXPECT_EQ(lines, "  window\n-   label \"A\"\n+   label \"A2\"\n    button \"B\"\n");
    EXPECT_FALSE(missing);
    const std::string keptBase = home.path() + "/kept/run/Goldens.ATextMismatchWritesTheTextAndALineDiff-screen";
    ASSERT_FALSE(kept);
    EXPECT_NE(std::string(kept.message()).find("written as " + keptBase + ".txt and .diff"), std::string::npos)
        << kept.message();
    // A missing file becomes an empty string, which fails the comparison with a readable message.
    EXPECT_EQ(FileUtil::readFile(keptBase + ".txt").value_or(""), "window\n");
    // Equal texts give their lines back unmarked, not an empty diff.
    EXPECT_EQ(Golden::lineDiff("a\nb\n", "a\nb\n"), "  a\n  b\n");
    // An empty text has no lines at all, so no empty line is shown as removed.
    EXPECT_EQ(Golden::lineDiff("", "x\n"), "+ x\n");
}

} // namespace
} // namespace pf
