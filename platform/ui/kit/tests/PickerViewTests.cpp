/*
 * Drives a two-wheel picker in a window and checks its geometry, its selection rules and what it
 * tells its delegate. Wheels supplies rows and titles and notes each pick, while PickerScreen puts
 * the picker 200 points down the window, so that the tests can work in screen coordinates.
 * Selection is changed in two ways that must stay distinct: by code through selectRow, which the
 * delegate does not hear of, and by taps or the driver, which it does. Tests that start a wheel
 * turning move the driver's clock on by the selection animation's duration before they go on.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIPickerView.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// Two wheels: letters (three rows) and digits (as many rows as `digits`).
struct Wheels : UIPickerViewDataSource, UIPickerViewDelegate {
    // Tests change this count while the picker is showing, then reload, since the picker is not
    // told of the change in any other way.
    long digits = 10;
    // One entry for each pick reported, as "component:row": "0:2" is the third letter.
    std::vector<std::string> picked;
    long numberOfComponentsInPickerView(UIPickerView&) override { return 2; }
    long pickerViewNumberOfRowsInComponent(UIPickerView&, long component) override {
        return component == 0 ? 3 : digits;
    }
    std::optional<std::string> pickerViewTitleForRowForComponent(UIPickerView&, long row, long component) override {
        // Letters count up from 'A', so row 2 reads "C".
        return component == 0 ? std::string(1, char('A' + row)) : std::to_string(row);
    }
    void pickerViewDidSelectRowInComponent(UIPickerView&, long row, long component) override {
        picked.push_back(std::to_string(component) + ":" + std::to_string(row));
    }
};

struct PickerScreen {
    // Declared first, so it is built before the window and the picker and destroyed after them.
    UIDriver driver{UIDriver::Measurer::Fixed};
    std::shared_ptr<UIWindow> window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    std::shared_ptr<Wheels> wheels = std::make_shared<Wheels>();
    std::shared_ptr<UIPickerView> picker = UIView::create<UIPickerView>(CGRectMake(0, 200, 320, 216));
    PickerScreen() {
        window->setBackgroundColor(UIColor::blackColor());
        window->makeKeyAndVisible();
        picker->setDataSource(wheels);
        picker->setDelegate(wheels);
        window->addSubview(picker);
        driver.drain();
    }
    // The screen y of the row's label centre.
    CGFloat rowCentreY(long row, long component) {
        UILabel* label = picker->viewForRow(row, component);
        // The label's frame is taken in the picker's own coordinates, and 200 is the picker's top
        // in the window. The middle of the 216-point picker is 108, so a row in the band gives
        // 308. A row without a label gives -1, which no shown row's centre can be mistaken for.
        return label ? CGRectGetMidY(label->frame()) + 200 : -1;
    }
};

TEST(PickerView, WheelsRowsAndTitlesUnderTheBand) {
    PickerScreen s;
    EXPECT_EQ(s.picker->numberOfComponents(), 2);
    EXPECT_EQ(s.picker->numberOfRowsInComponent(0), 3);
    EXPECT_EQ(s.picker->numberOfRowsInComponent(1), 10);
    // A component that does not exist has no rows and, further down, a selected row of -1 rather
    // than 0.
    EXPECT_EQ(s.picker->numberOfRowsInComponent(2), 0);
    EXPECT_EQ(s.picker->selectedRowInComponent(0), 0);
    EXPECT_EQ(s.picker->selectedRowInComponent(5), -1);
    EXPECT_EQ(s.picker->rowSizeForComponent(0), CGSizeMake(149, 44));
    ASSERT_NE(s.picker->viewForRow(2, 0), nullptr);
    EXPECT_EQ(s.picker->viewForRow(2, 0)->text(), "C");
    EXPECT_EQ(s.picker->viewForRow(3, 0), nullptr);
    // Row 0 in the middle band, row 1 one row below.
    EXPECT_FLOAT_EQ(s.rowCentreY(0, 0), 308);
    // Rows are 44 points high: 308 + 44 = 352.
    EXPECT_FLOAT_EQ(s.rowCentreY(1, 0), 352);

    // The band shows only when asked for.
    UIView* band = s.picker->selectionIndicatorView();
    EXPECT_TRUE(band->isHidden());
    s.picker->setShowsSelectionIndicator(true);
    s.driver.drain();
    EXPECT_FALSE(band->isHidden());
    // The band is one row high and centred: (216 - 44) / 2 = 86. On the screen it covers 286 to
    // 330, so the pixel at y 308 lies in it and the one at y 250 above it.
    EXPECT_EQ(band->frame(), CGRectMake(0, 86, 320, 44));
    EXPECT_EQ(s.picker->subviews().back().get(), band) << "the band lies over the rows";
    auto shot = Renderer::render(1)->CGImage();
    EXPECT_NE(shot->pixel(5, 308), 0xFFFFFFFFu) << "the band tints the middle row";
    EXPECT_EQ(shot->pixel(5, 250), 0xFFFFFFFFu) << "white elsewhere";
    EXPECT_NE(s.driver.describe().find("UILabel"), std::string::npos);
}

TEST(PickerView, SelectRowIsSilentAndKeptWithinTheRows) {
    PickerScreen s;
    struct Step {
        const char* what;
        long row, component;
        bool animated;
        long selected0, selected1;
    };
    // The steps run on one picker, so each expected pair carries over what the earlier steps
    // selected.
    const Step steps[] = {
        {"moves at once", 2, 0, false, 2, 0},
        {"animated moves too", 7, 1, true, 2, 7},
        {"a row past the end changes nothing", 3, 0, false, 2, 7},
        {"a negative row changes nothing", -1, 1, false, 2, 7},
        {"a component that is not there changes nothing", 1, 4, false, 2, 7},
    };
    for (const auto& st : steps) {
        s.picker->selectRow(st.row, st.component, st.animated);
        // Moves the clock past the animation, so that the row positions checked after the loop are
        // final ones.
        s.driver.advance(UIPickerView::kSelectionAnimationDuration);
        EXPECT_EQ(s.picker->selectedRowInComponent(0), st.selected0) << st.what;
        EXPECT_EQ(s.picker->selectedRowInComponent(1), st.selected1) << st.what;
    }
    EXPECT_TRUE(s.wheels->picked.empty()) << "selectRow tells the delegate nothing";
    EXPECT_FLOAT_EQ(s.rowCentreY(2, 0), 308) << "the selected row sits in the band";
    EXPECT_FLOAT_EQ(s.rowCentreY(7, 1), 308);

    // A reload keeps a row within the new rows; a wheel without rows selects none.
    s.wheels->digits = 4;
    // Row 7 no longer exists among four rows, so the selection falls back to the last one, 3.
    s.picker->reloadComponent(1);
    EXPECT_EQ(s.picker->selectedRowInComponent(1), 3);
    // A negative count from the data source is taken as no rows at all, and the other wheel keeps
    // its selection.
    s.wheels->digits = -2;
    s.picker->reloadAllComponents();
    EXPECT_EQ(s.picker->numberOfRowsInComponent(1), 0);
    EXPECT_EQ(s.picker->selectedRowInComponent(1), -1);
    EXPECT_EQ(s.picker->selectedRowInComponent(0), 2);
}

TEST(PickerView, PersonTurningTheWheelTellsTheDelegate) {
    PickerScreen s;
    // Through the driver, then by taps on the rows around the band.
    EXPECT_TRUE(s.driver.pickRow(*s.picker, 2, 0));
    EXPECT_EQ(s.picker->selectedRowInComponent(0), 2);
    EXPECT_FLOAT_EQ(s.rowCentreY(2, 0), 308);
    // With digit 0 in the band at 308, the label centred at 352 is digit 1.
    s.driver.tap(CGPointMake(240, 352)); // one row below the band on the digits
    s.driver.advance(UIPickerView::kSelectionAnimationDuration);
    // The letters stand at row 2 after the pick above, so one row up, at 308 - 44 = 264, is row 1.
    s.driver.tap(CGPointMake(80, 264)); // one row above on the letters
    s.driver.advance(UIPickerView::kSelectionAnimationDuration);
    s.driver.tap(CGPointMake(80, 308)); // the band itself: no change
    // Four actions leave three entries, because the tap on the band picks nothing new.
    EXPECT_EQ(s.wheels->picked, (std::vector<std::string>{"0:2", "1:1", "0:1"}));
    EXPECT_EQ(s.picker->selectedRowInComponent(1), 1);
    EXPECT_EQ(s.picker->selectedRowInComponent(0), 1);
}

TEST(PickerView, PickRowRefusesRowsThatAreNotThere) {
    PickerScreen s;
    // The outer macro expects exactly one failure, the one pickRow reports itself, with this text
    // in it. The inner check on the returned value must therefore pass, or a second failure would
    // be counted.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(s.driver.pickRow(*s.picker, 3, 0)), "no row 3");
    // This picker is never added to a window, so the refusal is about its not being shown,
    // whatever row is asked for.
    auto hidden = UIView::create<UIPickerView>(CGRectMake(0, 0, 320, 216));
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(s.driver.pickRow(*hidden, 0, 0)), "not shown");
    EXPECT_TRUE(s.wheels->picked.empty());
}

} // namespace
} // namespace pf
