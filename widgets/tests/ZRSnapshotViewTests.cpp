/*
 * Checks three views that show pictures or text: a snapshot view with a spinner and a play button,
 * a light label, and an image view on a tiled layer. The picture tests ask a test server through
 * the shared image cache, where "/held.png" stays unanswered until the gate is opened, so a test
 * can inspect or remove a view in the middle of a load. Conditions are polled with runUntil, since
 * pictures that are not in memory arrive later. Other tests render a view and read single pixels,
 * or compare a whole screen with stored goldens.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "WidgetsTestSupport.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/ZRLiteImageView.h"
#include "widgets/controls/ZRLiteLabel.h"
#include "widgets/controls/ZRSnapshotView.h"
#include "widgets/tests/WebImageTestKit.h"

namespace {

using pf::CGRectMake;
using widgets_test::near;
using widgets_test::pixelAt;
using widgets_test::toString;

// Puts a snapshot view with a white spinner into the parent, which keeps it alive along with the
// returned pointer.
std::shared_ptr<ZRSnapshotView> snapshotIn(pf::UIView& parent, pf::CGRect frame) {
    auto view = ZRSnapshotView::create(frame, pf::UIActivityIndicatorViewStyleWhite);
    parent.addSubview(view);
    // The button is built on first use, so asking for it now makes it exist, hidden, before any
    // load starts; the tests can then watch the load show or hide it.
    view->playButton();
    return view;
}

TEST(ZRSnapshotViewTest, IsBuiltOnAGreyGroundWithItsPartsOverTheBounds) {
    WidgetScreen s;
    // Without a spinner style the view has no activity indicator at all.
    auto plain = ZRSnapshotView::create(CGRectMake(0, 0, 100, 80));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->backgroundColor(), gColorTint);
    EXPECT_TRUE(plain->clipsToBounds());
    EXPECT_FALSE(plain->autoresizesSubviews());
    EXPECT_EQ(plain->activityIndicatorView(), nullptr);
    EXPECT_EQ(plain->existingPlayButton(), nullptr) << "made on first use";
    EXPECT_EQ(plain->imageView()->frame(), CGRectMake(0, 0, 100, 80));
    EXPECT_TRUE(plain->imageView()->clipsToBounds());
    EXPECT_EQ(plain->imageView()->contentMode(), pf::UIViewContentModeScaleToFill);
    EXPECT_EQ(plain->imageView()->backgroundColor(), gColorClear);

    auto view = ZRSnapshotView::create(CGRectMake(0, 0, 100, 80), pf::UIActivityIndicatorViewStyleGray);
    ASSERT_NE(view->activityIndicatorView(), nullptr);
    EXPECT_EQ(view->activityIndicatorView()->activityIndicatorViewStyle(), pf::UIActivityIndicatorViewStyleGray);
    EXPECT_TRUE(view->activityIndicatorView()->isHidden()) << "hidden while stopped";
    pf::UIButton* play = view->playButton();
    EXPECT_EQ(view->subviews().back().get(), play) << "on top";
    EXPECT_TRUE(play->isHidden()) << "no picture yet";
    EXPECT_NE(play->imageForState(pf::UIControlStateNormal), nullptr);
    EXPECT_FALSE(play->showsTouchWhenHighlighted());
    EXPECT_EQ(view->playButton(), play) << "made once";

    // The view does not autoresize its subviews, so the new sizes appear through its own layout
    // pass, forced on the next line.
    view->setFrame(CGRectMake(10, 10, 160, 120));
    view->layoutIfNeeded();
    EXPECT_EQ(view->imageView()->frame(), CGRectMake(0, 0, 160, 120));
    // Half of 160 by 120, in the view's own coordinates; the origin (10, 10) plays no part.
    EXPECT_EQ(view->activityIndicatorView()->center(), pf::CGPointMake(80, 60));
    EXPECT_EQ(play->frame(), CGRectMake(0, 0, 160, 120));

    auto picture = widgets_test::discImage(10, gColorAccent);
    // Contrast with a finished URL load, which does show the button.
    view->setImage(picture);
    EXPECT_EQ(view->image(), picture);
    EXPECT_TRUE(play->isHidden()) << "setting the image leaves the play button alone";
}

TEST(ZRSnapshotViewTest, AURLWithoutPlaceholderSpinsOnGreyUntilThePictureComes) {
    WebImageScreen s;
    auto view = snapshotIn(*s.window, CGRectMake(20, 40, 160, 120));
    view->setImageWithURLString(s.url("/held.png"));
    EXPECT_EQ(view->image(), nullptr);
    EXPECT_TRUE(view->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(view->playButton()->isHidden());
    s.driver.drain();
    // At scale 1 a pixel is a point, so (30, 50) lies 10 points inside the corner at (20, 40),
    // away from the spinner in the middle.
    auto shot = pf::Renderer::render(1);
    EXPECT_TRUE(near(pixelAt(*shot, 30, 50), 42, 42, 42, 255)) << toString(pixelAt(*shot, 30, 50));

    s.gate.open();
    ASSERT_TRUE(s.runUntil([&] { return view->image() != nullptr; }));
    EXPECT_FALSE(view->activityIndicatorView()->isAnimating());
    EXPECT_FALSE(view->playButton()->isHidden());
    EXPECT_EQ(view->image()->size(), pf::CGSizeMake(80, 60));

    // The same address again, for another view: from memory at once, without the spinner.
    auto second = snapshotIn(*s.window, CGRectMake(20, 200, 160, 120));
    second->setImageWithURLString(s.url("/held.png"));
    // Checked without running the loop in between, so the picture must have been set during the
    // call itself.
    ASSERT_NE(second->image(), nullptr);
    EXPECT_FALSE(second->activityIndicatorView()->isAnimating());
    EXPECT_FALSE(second->playButton()->isHidden());
    // Two views, one request: the second picture did not come from the server.
    EXPECT_EQ(s.server.requestCount(), 1u);
}

TEST(ZRSnapshotViewTest, AFailedLoadHidesThePlayButtonAndKeepsThePlaceholder) {
    WebImageScreen s;
    auto placeholder = widgets_test::discImage(20, gColorAccent);
    auto view = ZRSnapshotView::create(CGRectMake(20, 40, 160, 120), pf::UIActivityIndicatorViewStyleWhite);
    s.window->addSubview(view);
    // The picture is set before the button is first asked for, because the button takes its first
    // hidden state from whether there is an image.
    view->setImage(placeholder);
    ASSERT_FALSE(view->playButton()->isHidden()) << "made over a picture";
    view->setImageWithURLString(s.url("/missing.png"), placeholder);
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_TRUE(view->activityIndicatorView()->isAnimating());
    EXPECT_FALSE(view->playButton()->isHidden()) << "a placeholder keeps the play button";
    // The image cannot signal the end here, as the placeholder stays before and after the failure;
    // the loading flag can.
    ASSERT_TRUE(s.runUntil([&] { return !view->isLoading(); }));
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_FALSE(view->activityIndicatorView()->isAnimating());
    // The failure hides the button even though the placeholder is still showing.
    EXPECT_TRUE(view->playButton()->isHidden());

    // No address at all: the placeholder, nothing loads.
    view->setImageWithURLString("", placeholder);
    EXPECT_FALSE(view->isLoading());
    EXPECT_FALSE(view->activityIndicatorView()->isAnimating());
}

TEST(ZRSnapshotViewTest, AViewRemovedOrFreedBeforeItsPictureArrivesNeverShowsIt) {
    WebImageScreen s;
    auto removed = snapshotIn(*s.window, CGRectMake(20, 40, 160, 120));
    removed->setImageWithURLString(s.url("/held.png"));
    auto freed = snapshotIn(*s.window, CGRectMake(20, 200, 160, 120));
    freed->setImageWithURLString(s.url("/held.png"));
    // Both views asked for the same address, yet one request reaches the server: they wait on a
    // shared load.
    ASSERT_TRUE(s.runUntil([&] { return s.heldArrivals == 1; }));

    removed->removeFromSuperview();
    // Leaving the window drops the load at once, while the view itself lives on through the test's
    // pointer.
    EXPECT_FALSE(removed->isLoading());
    std::weak_ptr<ZRSnapshotView> gone = freed;
    freed->removeFromSuperview();
    // The window let go on the line before, so this is the last strong reference unless the
    // waiting load held one.
    freed.reset();
    EXPECT_TRUE(gone.expired()) << "a waiting load does not keep its view";

    // A view that asked earlier and now shows a picture without an address keeps it.
    auto reused = snapshotIn(*s.window, CGRectMake(20, 360, 160, 120));
    reused->setImageWithURLString(s.url("/held.png"));
    auto still = widgets_test::discImage(20, gColorLink);
    // The empty address replaces the earlier request; otherwise the held picture would overwrite
    // this one once the gate opens.
    reused->setImageWithURLString("", still);

    s.gate.open();
    s.settleCache();
    // No view is waiting any more that could show the arrival, so the cache itself is asked, with
    // a new delegate each time, until it returns true. Without this wait the checks below could
    // pass merely because the picture had not come yet.
    ASSERT_TRUE(s.runUntil([&] {
        auto hit = std::make_shared<MCWebImageManagerDelegate>();
        return s.cache->loadImageWithURLString(s.url("/held.png"), hit);
    }));
    s.settleCache();
    EXPECT_EQ(removed->image(), nullptr);
    EXPECT_EQ(reused->image(), still);
}

// ---- the lite label

TEST(ZRLiteLabelTest, MeasuresOnSetAndDrawsCentredOnWholePoints) {
    WidgetScreen s;
    auto label = ZRLiteLabel::create(CGRectMake(10, 100, 120, 21));
    EXPECT_EQ(label->backgroundColor(), gColorClear);
    EXPECT_TRUE(label->clipsToBounds());
    EXPECT_EQ(label->font(), pf::UIFont::systemFontOfSize(10));
    EXPECT_EQ(label->textAlignment(), pf::UITextAlignmentLeft);
    EXPECT_EQ(label->textColor(), std::nullopt);
    EXPECT_EQ(label->textSize(), pf::CGSizeZero);

    s.window->addSubview(label);
    auto text = std::make_shared<const std::string>("Twelve likes");
    // The text is handed over as a shared pointer to a constant string; the label measures it now,
    // in the font it has at this moment.
    label->setText(text);
    const pf::CGSize measured = label->textSize();
    EXPECT_EQ(measured, pf::UIStringDrawing::sizeWithFont(*text, label->font()));
    EXPECT_EQ(label->drawnText(), "Twelve likes");

    // A 21-point box and a 16-point text: the text's top at 2.5.
    pf::CGFloat size = 8;
    // Looks for the font size in half-point steps from 8, stopping at the first text height of 16
    // or more, or at size 20. The assertion below rejects a height that jumped past 16.
    while (size < 20 && pf::UIStringDrawing::sizeWithFont("Twelve likes", pf::UIFont::systemFontOfSize(size)).height < 16) {
        size += 0.5f;
    }
    label->setFont(pf::UIFont::systemFontOfSize(size));
    // Changing the font leaves the old measurement in place, so the text is set again, as a new
    // object, to be measured in the new font.
    label->setText(std::make_shared<const std::string>("Twelve likes"));
    ASSERT_EQ(label->textSize().height, 16) << "a font that measures 16 points high";
    // The top is half the spare height: (21 - 16) / 2 = 2.5, then (22 - 16) / 2 = 3 for the next
    // box. The width is the label's, not the text's.
    EXPECT_EQ(label->textRect(), CGRectMake(0, 2.5f, 120, 16));
    label->setFrame(CGRectMake(10, 100, 120, 22));
    EXPECT_EQ(label->textRect(), CGRectMake(0, 3, 120, 16));
    label->setFrame(CGRectMake(10, 100, 120, 10));
    // (10 - 16) / 2 = -3: the offset is not held at zero, so the text overhangs equally above and
    // below and the label clips it.
    EXPECT_EQ(label->textRect(), CGRectMake(0, -3, 120, 16)) << "a box lower than the text";

    // A new font does not measure again.
    const pf::CGSize before = label->textSize();
    label->setFont(pf::UIFont::systemFontOfSize(30));
    EXPECT_EQ(label->textSize(), before);

    label->setText(nullptr);
    EXPECT_EQ(label->textSize(), pf::CGSizeZero);
    EXPECT_EQ(label->drawnText(), "");
}

// The label compares pointers, not characters. Draining clears the redraw flag, so each later
// check sees the effect of one setter call.
TEST(ZRLiteLabelTest, TheSameTextObjectDoesNotRedrawAnEqualOneDoes) {
    WidgetScreen s;
    auto label = ZRLiteLabel::create(CGRectMake(10, 100, 120, 21));
    s.window->addSubview(label);
    auto text = std::make_shared<const std::string>("Bob");
    label->setText(text);
    EXPECT_TRUE(label->needsDisplay());
    s.driver.drain();
    ASSERT_FALSE(label->needsDisplay());
    label->setText(text);
    EXPECT_FALSE(label->needsDisplay());
    label->setText(std::make_shared<const std::string>("Bob"));
    EXPECT_TRUE(label->needsDisplay()) << "another object, though equal";
    s.driver.drain();
    // Going from a text to none is a change and redraws; none to none, further down, is not.
    label->setText(nullptr);
    EXPECT_TRUE(label->needsDisplay());
    s.driver.drain();
    label->setText(nullptr);
    EXPECT_FALSE(label->needsDisplay());
}

TEST(ZRLiteLabelTest, SizeToFitKeepsTheOriginAndNeverShrinksTheHeight) {
    WidgetScreen s;
    // One box taller than its text, one lower than it, and one without text, whose measured size
    // is zero.
    const struct {
        pf::CGFloat height;
        const char* text;
    } cases[] = {{30, "A wide text of some length"}, {4, "Low"}, {4, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no text");
        auto label = ZRLiteLabel::create(CGRectMake(7, 9, 300, c.height));
        if (c.text) {
            label->setText(std::make_shared<const std::string>(c.text));
        }
        label->sizeToFit();
        const pf::CGSize t = label->textSize();
        // The low box grows to the text's height and the 30-point box never drops below 30.
        // Without text the width falls to 0 while the height stays 4.
        EXPECT_EQ(label->frame(), CGRectMake(7, 9, std::ceil(t.width), std::ceil(std::max(c.height, t.height))));
    }
}

TEST(ZRLiteLabelTest, DrawsItsTextInItsColourAndAlignment) {
    WidgetScreen s;
    auto label = ZRLiteLabel::create(CGRectMake(0, 100, 200, 30));
    label->setBackgroundColor(gColorBlack);
    label->setTextColor(gColorWhite);
    label->setTextAlignment(pf::UITextAlignmentRight);
    label->setFont(pf::UIFont::boldSystemFontOfSize(16));
    label->setText(std::make_shared<const std::string>("IIII"));
    s.window->addSubview(label);
    s.driver.drain();
    // Renders the label alone, so the loops below use its own coordinates, 200 by 30 pixels at
    // scale 1, and not its place at y = 100.
    auto shot = pf::Renderer::render(*label, 1);
    int leftWhite = 0, rightWhite = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Black ground has no red and white text has full red, so one channel tells them
            // apart; a threshold of 200 leaves out the faint edges of the glyphs.
            if (pixelAt(*shot, x, y).r > 200) {
                (x < 100 ? leftWhite : rightWhite)++;
            }
        }
    }
    EXPECT_EQ(leftWhite, 0) << "right aligned";
    EXPECT_GT(rightWhite, 20) << "white text drawn";
}

// ---- the tiled image view

TEST(ZRLiteImageViewTest, SitsOnATiledLayerAndDrawsItsPictureUpright) {
    WidgetScreen s;
    auto view = ZRLiteImageView::create(CGRectMake(0, 0, 40, 40));
    auto* tiled = dynamic_cast<pf::CATiledLayer*>(view->layer());
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->tileSize(), pf::CGSizeMake(512 * gScreenScale, 512 * gScreenScale));
    EXPECT_EQ(tiled->levelsOfDetail(), 4u);
    EXPECT_EQ(tiled->levelsOfDetailBias(), 2u);
    EXPECT_EQ(view->backgroundColor(), gColorClear);
    EXPECT_TRUE(view->clipsToBounds());
    EXPECT_FALSE(view->autoresizesSubviews());

    // Red above blue makes a picture drawn upside down show up as swapped colours.
    auto picture = twoToneImage({40, 40}, pf::UIColor::colorWithRed(1, 0, 0, 1), pf::UIColor::colorWithRed(0, 0, 1, 1));
    view->setImage(picture);
    EXPECT_TRUE(view->needsDisplay());
    s.window->addSubview(view);
    s.driver.drain();
    // The drain has cleared the redraw flag, so setting the same object must leave it clear.
    view->setImage(picture);
    EXPECT_FALSE(view->needsDisplay()) << "the same picture";
    auto shot = pf::Renderer::render(*view, 2);
    // At scale 2 the view is 80 by 80 pixels and the colours meet at row 40: row 10 is in the
    // upper half, row 70 in the lower.
    EXPECT_TRUE(near(pixelAt(*shot, 40, 10), 255, 0, 0, 255)) << "top: " << toString(pixelAt(*shot, 40, 10));
    EXPECT_TRUE(near(pixelAt(*shot, 40, 70), 0, 0, 255, 255)) << "bottom: " << toString(pixelAt(*shot, 40, 70));
}

TEST(ZRLiteImageViewTest, LoadsThroughTheCacheAndDropsItsLoadOffItsWindow) {
    WebImageScreen s;
    auto placeholder = widgets_test::discImage(10, gColorAccent);
    auto view = ZRLiteImageView::create(CGRectMake(0, 0, 80, 60));
    s.window->addSubview(view);
    view->setImageWithURLString(s.url("/red.png"), placeholder);
    EXPECT_EQ(view->image(), placeholder);
    ASSERT_TRUE(s.runUntil([&] { return view->image() != placeholder; }));
    EXPECT_EQ(view->image()->size(), pf::CGSizeMake(80, 60));

    auto loaded = view->image();
    view->setImageWithURLString(s.url("/missing.png"));
    EXPECT_EQ(view->image(), nullptr) << "no placeholder shows nothing";
    // Put in place while the failing load is still under way, so that a failure that cleared or
    // replaced the picture would be noticed.
    view->setImage(loaded);
    ASSERT_TRUE(s.runUntil([&] { return !view->isLoading(); }));
    EXPECT_EQ(view->image(), loaded) << "a failure changes nothing";

    view->setImageWithURLString(s.url("/held.png"), placeholder);
    // Waits until the server has the request, so that the removal hits a load that has really
    // begun.
    ASSERT_TRUE(s.runUntil([&] { return s.heldArrivals == 1; }));
    view->removeFromSuperview();
    EXPECT_FALSE(view->isLoading());
    s.gate.open();
    s.settleCache();
    // Gives a late delivery time to arrive, with the cache settled before and after, so that the
    // unchanged placeholder means something.
    s.driver.advance(0.5);
    s.settleCache();
    EXPECT_EQ(view->image(), placeholder);
}

// ---- the screen

TEST(ZRSnapshotViewTest, ScreenOfSnapshotCellsLoadingLoadedAndFailed) {
    WebImageScreen s;
    const char* captions[] = {"Loading", "Loaded", "Failed"};
    const char* paths[] = {"/held.png", "/red.png", "/missing.png"};
    std::shared_ptr<ZRSnapshotView> views[3];
    for (int i = 0; i < 3; ++i) {
        // Each cell takes 170 points: the picture at 30, 200 or 370, 140 high, and its caption 2
        // points below it.
        views[i] = snapshotIn(*s.window, CGRectMake(20, 30 + i * 170, 280, 140));
        views[i]->setImageWithURLString(s.url(paths[i]));
        auto caption = ZRLiteLabel::create(CGRectMake(20, 172 + i * 170, 280, 21));
        caption->setFont(pf::UIFont::systemFontOfSize(13));
        caption->setTextColor(gColorTextGray);
        caption->setText(std::make_shared<const std::string>(captions[i]));
        s.window->addSubview(caption);
    }
    // The first view is left out because its gate is never opened: it stays in the loading state
    // the golden is meant to show, and waiting for it would not end.
    ASSERT_TRUE(s.runUntil([&] { return !views[1]->isLoading() && !views[2]->isLoading(); }));
    s.driver.advance(0.5);
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "snapshot-cells", s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), "snapshot-cells@2", pf::Renderer::render(2));
    s.driver.screenshot("cells", 2);
}

} // namespace
