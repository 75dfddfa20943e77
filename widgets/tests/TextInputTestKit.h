#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/kit/UIWindow.h"
#include "widgets/tests/ListWidgetsTestKit.h"

// A phone set up as the app starts (its home, profile, globals, the UI driver with the measurer asked for and a
// shown key window), for the text input widgets.
struct TextInputScreen {
    pf::TempHome home;
    ProfileScope profile{"7.0"};
    pf::UIDriver driver;
    std::shared_ptr<pf::UIWindow> window;

    explicit TextInputScreen(pf::UIDriver::Measurer measurer = pf::UIDriver::Measurer::Pango) : driver(measurer) {
        ZRSetUpGlobals();
        window = pf::UIView::create<pf::UIWindow>(gScreenBounds);
        window->setBackgroundColor(gColorBackground);
        window->makeKeyAndVisible();
        driver.drain();
    }
};

// The fixed-advance measurer with its own line metrics, and every text that is not empty measuring as one line of
// the given height (points).
class StubHeightMeasurer : public pf::FixedAdvanceMeasurer {
public:
    StubHeightMeasurer(double ascent, double descent) : mAscent(ascent), mDescent(descent) {}
    void setTextHeight(double height) { mHeight = height; }
    pf::FontMetrics metrics(const pf::UIFont&) override {
        pf::FontMetrics m;
        m.ascent = pf::textUnitsFromPoints(mAscent);
        m.descent = pf::textUnitsFromPoints(mDescent);
        m.lineHeight = m.ascent + m.descent;
        return m;
    }
    pf::TextBox layout(std::string_view utf8, const pf::UIFont& font, int32_t wrapWidth, pf::UILineBreakMode mode,
                       int maxLines) override {
        pf::TextBox box = pf::FixedAdvanceMeasurer::layout(utf8, font, wrapWidth, mode, maxLines);
        if (!box.lines.empty()) {
            box.lines.resize(1);
            box.lines[0].h = pf::textUnitsFromPoints(mHeight);
            box.height = box.lines[0].h;
        }
        return box;
    }

private:
    double mAscent, mDescent, mHeight = 0;
};
