/*
 * Checks an alert that replaces the platform's panel with its own drawing: its shared colours, the
 * removal of the platform's panel picture at layout, its texts and buttons, and its look against
 * stored goldens. The fill and stroke colours belong to the class and outlive any one alert, so
 * tests that depend on them reset them at the start and again at the end. Tests of the shown alert
 * drain the driver after show() and after a tap, before they look at the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/CustomAlert.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

using pf::CGRectMake;

// Records each dismissal in order. Alerts are given it as a weak pointer, so the test must hold
// the shared one until the dismissal has arrived.
class ClickLog : public pf::UIAlertViewDelegate {
public:
    void alertViewDidDismissWithButtonIndex(pf::UIAlertView&, long index) override { dismissed.push_back(index); }
    std::vector<long> dismissed;
};

// A picture view of a class of its own: not the platform's picture view itself.
class OwnPicture : public pf::UIImageView {};

// An unset colour matches nothing. The small tolerance allows for rounding in float components.
bool sameColor(const std::optional<pf::UIColor>& a, const pf::UIColor& b) {
    return a && std::abs(a->r - b.r) < 1e-4f && std::abs(a->g - b.g) < 1e-4f && std::abs(a->b - b.b) < 1e-4f &&
           std::abs(a->a - b.a) < 1e-4f;
}

std::shared_ptr<CustomAlert> makeAlert(std::weak_ptr<pf::UIAlertViewDelegate> delegate = {}) {
    return pf::UIAlertView::createWithTitle<CustomAlert>("Saved", "Your clip is in the album.", std::move(delegate),
                                                         "Close", {"Share"});
}

TEST(CustomAlertTest, SharedColoursSetBeforeTheFirstAlertAreKept) {
    WidgetScreen s;
    const pf::UIColor red = pf::UIColor::redColor(), blue = pf::UIColor::blueColor();
    const pf::UIColor grey = pf::UIColor::colorWithWhite(0.8f, 0.8f);
    struct Case {
        const char* name;
        bool setFirst;
        pf::UIColor fill, stroke;
    } cases[] = {
        {"set before any alert", true, red, blue},
        {"none set: the defaults", false, gColorBlack, grey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves blue and red behind, which would otherwise pass for colours set
        // on purpose and hide the defaults.
        CustomAlert::resetSharedColors();
        if (c.setFirst) {
            CustomAlert::setBackgroundColorWithStrokeColor(red, blue);
        }
        ASSERT_TRUE(makeAlert());
        EXPECT_TRUE(sameColor(CustomAlert::sharedFillColor(), c.fill));
        EXPECT_TRUE(sameColor(CustomAlert::sharedStrokeColor(), c.stroke));
        // Later alerts leave the colours alone; a later setting replaces both.
        ASSERT_TRUE(makeAlert());
        EXPECT_TRUE(sameColor(CustomAlert::sharedFillColor(), c.fill));
        // The first case's two colours swapped, so a setting that replaced only one of them would
        // be noticed.
        CustomAlert::setBackgroundColorWithStrokeColor(blue, red);
        ASSERT_TRUE(makeAlert());
        EXPECT_TRUE(sameColor(CustomAlert::sharedFillColor(), blue));
        EXPECT_TRUE(sameColor(CustomAlert::sharedStrokeColor(), red));
    }
    CustomAlert::resetSharedColors();
}

TEST(CustomAlertTest, LayoutTakesOutOnlyThePlatformsOwnTagZeroPicture) {
    WidgetScreen s;
    auto alert = makeAlert();
    ASSERT_TRUE(alert);
    // A copy of the shared pointer keeps the panel alive after layout removes it, so its superview
    // can still be asked for.
    auto panel = alert->subviews().front();
    ASSERT_TRUE(dynamic_cast<pf::UIImageView*>(panel.get()));
    const size_t count = alert->subviews().size();
    alert->layoutSubviews();
    EXPECT_EQ(panel->superview(), nullptr) << "the platform's panel goes";
    EXPECT_EQ(alert->subviews().size(), count - 1);

    // Without such a picture nothing goes: neither a picture of another tag nor one of a class of its own.
    auto tagged = pf::UIView::create<pf::UIImageView>(CGRectMake(0, 0, 10, 10));
    tagged->setTag(5);
    auto own = pf::UIView::create<OwnPicture>(CGRectMake(0, 0, 10, 10));
    auto plain = pf::UIView::create<pf::UIView>(CGRectMake(0, 0, 10, 10));
    // Each view fails one part of the test for removal: tagged has the wrong tag, own is a
    // subclass, plain is no picture. Comparing the whole list afterwards also checks that the
    // order is unchanged.
    alert->insertSubviewAtIndex(tagged, 0);
    alert->insertSubviewAtIndex(own, 0);
    alert->insertSubviewAtIndex(plain, 0);
    const auto before = alert->subviews();
    alert->layoutSubviews();
    EXPECT_EQ(alert->subviews(), before);
}

TEST(CustomAlertTest, ShowsItsTitleMessageAndButtonsOnItsOwnPanel) {
    WidgetScreen s;
    auto log = std::make_shared<ClickLog>();
    auto alert = makeAlert(log);
    alert->show();
    s.driver.drain();
    for (const char* text : {"Saved", "Your clip is in the album.", "Close", "Share"}) {
        SCOPED_TRACE(text);
        auto* view = s.driver.findText(text);
        ASSERT_TRUE(view);
        EXPECT_GT(view->frame().size.height, 0);
        EXPECT_TRUE(pf::CGRectContainsRect(alert->bounds(), view->frame())) << "placed inside the alert";
        // Only labels placed directly in the alert are held to white; text found inside another
        // view, such as a button, is skipped.
        if (auto* label = dynamic_cast<pf::UILabel*>(view); label && label->superview() == alert.get()) {
            EXPECT_EQ(label->textColor(), gColorWhite) << "light text on the dark panel";
        }
    }
    for (const auto& view : alert->subviews()) {
        // On a reference, typeid gives the object's actual class, so subclasses of the picture
        // view do not match here as they would with dynamic_cast.
        const pf::UIView& shown = *view;
        EXPECT_FALSE(typeid(shown) == typeid(pf::UIImageView) && view->tag() == 0) << "no platform panel left";
    }
    s.driver.tap(*s.driver.findText("Share"));
    s.driver.drain();
    // Exactly one dismissal, with index 1: "Close", the cancel button, comes first as 0.
    EXPECT_EQ(log->dismissed, std::vector<long>{1});
}

TEST(CustomAlertTest, Screen) {
    WidgetScreen s;
    CustomAlert::resetSharedColors();
    auto title = pf::UIView::create<pf::UILabel>(CGRectMake(0, 40, 320, 30));
    title->setText("My clips");
    title->setFont(gBoldFont19);
    title->setTextAlignment(pf::UITextAlignmentCenter);
    s.window->addSubview(title);
    auto alert = makeAlert();
    alert->show();
    s.driver.drain();
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "custom-alert", s.driver.describe());
    auto shot = pf::Renderer::render(2);
    KM_EXPECT_GOLDEN(widgetGoldens(), "custom-alert@2", shot);
    s.driver.screenshot("custom-alert", 2);
    // Inside the outline, below the gloss: the black fill at 0.8 over the dimmed window.
    const pf::CGRect f = alert->frame();
    const int x = int((f.origin.x + f.size.width / 2) * 2), y = int((f.origin.y + f.size.height - 10) * 2);
    // 238 dimmed to 0.6 is 142.8, rounded to 143. A fill at 0.8 lets 0.2 of that through, so the
    // expected grey is 28.6 of 255, give or take 4.
    const int behind = int(238 * 0.6f + 0.5f);
    EXPECT_TRUE(pixelNear(shot, x, y, opaquePixel(pf::UIColor::colorWithWhite(behind * 0.2f / 255, 1)), 4));
    CustomAlert::resetSharedColors();
}

} // namespace
