// The two available views of profile editing that no screen shows: the gender picker and the theme row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/testing/ShellScreenFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIWindow.h"
#include "social/profile/GenderPickerView.h"
#include "social/profile/ThemeCell.h"

namespace {

using apptest::ShellScreenFixture;

// Both tests compare against files in this one directory, each by a base name of its own, so a new
// golden here needs a name not yet used.
std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

// Both callbacks write into one list, so a test can check the order of calls across the two
// buttons as well as the gender passed.
struct GenderDelegate : GenderPickerViewDelefate {
    std::vector<std::string> calls;
    bool respondsToOnGenderPickerLeft() const override { return true; }
    void onGenderPickerLeft() override { calls.push_back("left"); }
    bool respondsToOnGenderPickerRight() const override { return true; }
    void onGenderPickerRight(unsigned gender) override { calls.push_back("right " + std::to_string(gender)); }
};

// Answers neither call.
struct SilentDelegate : GenderPickerViewDelefate {
    // The respondsTo pair is not overridden here, so the view has to ask before it calls. A call
    // that arrives anyway is recorded as a failure without ending the test.
    void onGenderPickerLeft() override { ADD_FAILURE() << "not answered"; }
    void onGenderPickerRight(unsigned) override { ADD_FAILURE() << "not answered"; }
};

TEST(GenderPickerView, LayoutWheelAndButtons) {
    ShellScreenFixture fx;
    auto view = GenderPickerView::create(pf::CGRectMake(0, 0, 320, 568));
    ASSERT_NE(view, nullptr);
    fx.window->addSubview(view);
    fx.settle(1);
    auto back = pf::UIImage::imageNamed("CateBack.png");
    ASSERT_NE(back, nullptr);
    // Both buttons take their size from the same picture. The right one is placed from its right
    // edge: a picture 40 wide would put it at x 270, ending at 310, the same 10 points from the
    // edge as the left one.
    EXPECT_EQ(view->leftButton()->frame(), pf::CGRectMake(10, 167, back->size().width, back->size().height));
    EXPECT_EQ(view->rightButton()->frame(),
              pf::CGRectMake(310 - back->size().width, 167, back->size().width, back->size().height));
    EXPECT_EQ(view->pickerView()->frame(), pf::CGRectMake(0, 205, 320, 300));
    EXPECT_TRUE(view->pickerView()->showsSelectionIndicator());
    EXPECT_EQ(view->pickerView()->numberOfComponents(), 1);
    ASSERT_EQ(view->pickerView()->numberOfRowsInComponent(0), 2);
    EXPECT_EQ(view->pickerView()->viewForRow(0, 0)->text(), pf::localizedString("MALE"));
    EXPECT_EQ(view->pickerView()->viewForRow(1, 0)->text(), pf::localizedString("FEMALE"));
    // Both goldens are taken before the first tap or pick, so they show the picker as it opens.
    KM_EXPECT_TEXT_GOLDEN(goldens(), "gender_picker", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "gender_picker@2", pf::Renderer::render(2));
    fx.driver.screenshot("gender_picker", 2);

    // Without a delegate, and with one that answers neither call, the buttons do nothing.
    fx.driver.tap(*view->rightButton());
    auto silent = std::make_shared<SilentDelegate>();
    view->setDelegate(silent);
    fx.driver.tap(*view->leftButton());
    fx.driver.tap(*view->rightButton());

    auto delegate = std::make_shared<GenderDelegate>();
    view->setDelegate(delegate);
    // Nothing has been picked yet, so this tap reports the row the picker opens on. The gender
    // passed is the row plus one: row 0 gives "right 1", row 1 gives "right 2".
    fx.driver.tap(*view->rightButton());
    ASSERT_TRUE(fx.driver.pickRow(*view->pickerView(), 1, 0));
    fx.driver.tap(*view->rightButton());
    ASSERT_TRUE(fx.driver.pickRow(*view->pickerView(), 0, 0));
    fx.driver.tap(*view->rightButton());
    fx.driver.tap(*view->leftButton());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"right 1", "right 2", "right 1", "left"}));
    // This drops the test's own reference. The recorded calls are compared before it, because the
    // list goes with the delegate; the tap after it only has to get through without touching a
    // dead object.
    delegate.reset();
    fx.driver.tap(*view->leftButton()); // a delegate gone is not called
}

// The two cells share this delegate and so its single indicator. A view has one superview at most,
// so adding the indicator to one cell takes it out of the other.
struct ThemeDelegate : ThemeCellDelegate {
    std::shared_ptr<pf::UIView> indicator = pf::UIView::create(pf::CGRectMake(0, 0, 20, 20));
    std::vector<unsigned> selected;
    std::shared_ptr<pf::UIView> selectionIndicatorView() override { return indicator; }
    void didSelectThemeIndex(unsigned index) override { selected.push_back(index); }
};

TEST(ThemeCell, ThemesIndicatorAndTaps) {
    ShellScreenFixture fx;
    auto delegate = std::make_shared<ThemeDelegate>();
    delegate->indicator->setBackgroundColor(pf::UIColor::whiteColor());
    auto cells = std::vector<std::shared_ptr<ThemeCell>>{ThemeCell::create("theme"), ThemeCell::create("theme")};
    for (size_t i = 0; i < cells.size(); ++i) {
        auto& cell = cells[i];
        ASSERT_NE(cell, nullptr);
        cell->setDelegate(delegate);
        // Cell 0 covers y 100 to 160 and cell 1 y 160 to 220. The tap points at the end of the
        // test rely on these frames.
        cell->setFrame(pf::CGRectMake(0, 100 + 60 * pf::CGFloat(i), 320, 60));
        fx.window->addSubview(cell);
    }
    cells[0]->textLabel()->setText("Sky");
    struct Case {
        const char* what;
        size_t cell;
        // View 0 stands for theme start and view 1 for start + 1. The selected value counts over
        // the whole list of themes, not within the row.
        unsigned count, start, selected;
        bool first, second;           // which views show a picture
        const ThemeCell* indicatorIn; // the cell holding the indicator, or none
        unsigned indicatorOn;         // view index it is centred on
    };
    // The order matters, because cells and indicator carry over from case to case. The third case
    // selects 9, outside its row, just after the second has put the indicator in that same cell,
    // so it checks that the indicator is taken out again.
    const Case cases[] = {
        {"two themes, the second selected", 0, 2, 0, 1, true, true, cells[0].get(), 1},
        {"the indicator moves to the other cell", 1, 2, 2, 2, true, true, cells[1].get(), 0},
        {"one theme: the second view is empty", 1, 1, 2, 9, true, false, nullptr, 0},
        {"no theme", 1, 0, 4, 4, false, false, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cells[c.cell]->setNumberOfThemes(c.count, c.start, c.selected);
        EXPECT_EQ(cells[c.cell]->themeView(0)->image() != nullptr, c.first);
        EXPECT_EQ(cells[c.cell]->themeView(1)->image() != nullptr, c.second);
        // Tags are set even where no picture shows: with no theme and start 4 the views are still
        // tagged 4 and 5.
        EXPECT_EQ(cells[c.cell]->themeView(0)->tag(), long(c.start));
        EXPECT_EQ(cells[c.cell]->themeView(1)->tag(), long(c.start + 1));
        if (c.indicatorIn) {
            // A centre is given in the superview's coordinates, so the two centres can be compared
            // only once the indicator is known to be in this cell.
            ASSERT_EQ(delegate->indicator->superview(), c.indicatorIn->contentView());
            EXPECT_EQ(delegate->indicator->center(), c.indicatorIn->themeView(c.indicatorOn)->center());
        } else {
            EXPECT_NE(delegate->indicator->superview(), cells[c.cell]->contentView());
        }
    }
    // The cases left cell 1 without a theme and cell 0 without the indicator. Setting both again
    // gives themes 0 and 1 with 1 marked, and theme 2 alone below, for the goldens and the taps.
    cells[0]->setNumberOfThemes(2, 0, 1);
    cells[1]->setNumberOfThemes(1, 2, 9);
    fx.settle(1);
    EXPECT_EQ(cells[0]->textLabel()->frame().origin.y, 5);
    EXPECT_EQ(cells[0]->textLabel()->frame().size, pf::CGSizeMake(50, 18));
    KM_EXPECT_TEXT_GOLDEN(goldens(), "theme_cells", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "theme_cells@2", pf::Renderer::render(2));
    fx.driver.screenshot("theme_cells", 2);

    // Taps: on a picture, on the empty second view, beside the pictures.
    fx.driver.tap(pf::CGPointMake(100, 130)); // cell 0, theme 0
    fx.driver.tap(pf::CGPointMake(250, 130)); // cell 0, theme 1
    fx.driver.tap(pf::CGPointMake(100, 190)); // cell 1, theme 2
    fx.driver.tap(pf::CGPointMake(250, 190)); // cell 1, no picture
    fx.driver.tap(pf::CGPointMake(20, 130));  // beside
    // The index reported matches the tag of the view hit. The empty view is tagged 3, yet neither
    // it nor the tap beside the pictures adds an entry.
    EXPECT_EQ(delegate->selected, (std::vector<unsigned>{0, 1, 2}));
}

} // namespace
