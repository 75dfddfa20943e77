// The style and gender control of the video list screens' navigation bars.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "feed/lists/menu/KMActivityControl.h"
#include "feed/tests/FeedTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/ZRPopupMenu.h"

namespace {

using apptest::ShellScreenFixture;

using feedtest::goldens;

// A tap on the control is followed through to its delegate: the tests press the buttons at their
// place on the screen, then compare the style and gender the control holds with the delegate's
// log, where a choice leaves a line such as "gender 1". ControlScreen puts the control into a real
// navigation bar, so the fixture must exist before it. The gender menu is reached through the
// popup menu's own global accessor, because the control does not hand it out. Settling separates
// the steps: the fade has to be checked before it, the closed menu after it.
struct RecordingDelegate : KMActivityControlDelegate {
    void activityControlDidChangeStyle(KMActivityControl&, std::int32_t style) override {
        calls.push_back("style " + std::to_string(style));
    }
    void activityControlDidChangeGender(KMActivityControl&, std::int32_t gender) override {
        calls.push_back("gender " + std::to_string(gender));
    }
    std::vector<std::string> calls;
};

// A screen with the control as its right bar item, shown in the fixture's navigation controller.
struct ControlScreen {
    explicit ControlScreen(ShellScreenFixture& fx) {
        screen = pf::UIViewController::create<ZRViewController>();
        screen->setTitle("Popular");
        control = KMActivityControl::create();
        // The delegate exists by now although it is declared last: its default initializer runs
        // before this body.
        control->setDelegate(delegate);
        screen->navigationItem().setRightBarButtonItem(pf::UIBarButtonItem::createWithCustomView(control));
        fx.show(screen);
        // Lets the showing finish, so that the first tap of a test meets a screen at rest.
        fx.settle();
    }
    std::shared_ptr<ZRViewController> screen;
    std::shared_ptr<KMActivityControl> control;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// A button counts as shown only as a direct child of the control that is not hidden, so the check
// holds whether the control swaps its buttons by hiding or by removing them. Null counts as not
// shown.
bool shows(const KMActivityControl& control, const pf::UIButton* button) {
    return button && button->superview() == &control && !button->isHidden();
}

// The gender menu's row buttons once the control's gender button was tapped.
std::vector<std::shared_ptr<pf::UIButton>> openGenderMenu(ShellScreenFixture& fx, KMActivityControl& control) {
    fx.driver.tap(*control.otherButton());
    fx.settle();
    auto menu = ZRPopupMenu::currentPopupMenu();
    EXPECT_NE(menu, nullptr);
    // Without a menu the failure is recorded and an empty list goes back, so the callers' size
    // check stops the test before a row is indexed.
    return menu ? menu->popupMenuView()->buttons() : std::vector<std::shared_ptr<pf::UIButton>>{};
}

TEST(KMActivityControl, IsTwoBarButtonsOfferingTheOtherStyleAndTheGenderMenu) {
    ShellScreenFixture fx;
    ControlScreen s(fx);
    auto& control = *s.control;
    // Two squares of 44 points side by side. Both style buttons lie on the left one, as only one
    // of them shows at a time; the gender button has the right one.
    EXPECT_EQ(control.frame().size, pf::CGSizeMake(88, 44));
    EXPECT_TRUE(control.clipsToBounds());
    EXPECT_EQ(control.gridButton()->frame(), pf::CGRectMake(0, 0, 44, 44));
    EXPECT_EQ(control.listButton()->frame(), pf::CGRectMake(0, 0, 44, 44));
    EXPECT_EQ(control.otherButton()->frame(), pf::CGRectMake(44, 0, 44, 44));
    // The style starts at 0, the grid button showing: the visible button is the one whose tap
    // leads to the other style, here 1.
    EXPECT_TRUE(shows(control, control.gridButton()));
    EXPECT_FALSE(shows(control, control.listButton()));
    EXPECT_TRUE(shows(control, control.otherButton()));
    EXPECT_EQ(control.gridButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("buttons/nav_btn_grid_1.png"));
    EXPECT_EQ(control.listButton()->imageForState(pf::UIControlStateHighlighted),
              pf::UIImage::imageNamed("buttons/nav_btn_list_2.png"));
    EXPECT_EQ(control.otherButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("buttons/nav_btn_more_1.png"));
    // Building and showing the control must not look like a choice to the delegate.
    EXPECT_TRUE(s.delegate->calls.empty());
}

TEST(KMActivityControl, TheGenderMenuListsAllMaleAndFemaleWithTheCurrentOneSelected) {
    ShellScreenFixture fx;
    ControlScreen s(fx);
    // The row index equals the gender value, so 1 should mark the second row, "BOY".
    s.control->setSelectedGender(1);
    auto buttons = openGenderMenu(fx, *s.control);
    auto menu = ZRPopupMenu::currentPopupMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->menuItems().size(), 3u);
    const char* names[] = {"all", "boy", "girl"};
    const char* titles[] = {"ALL", "BOY", "GIRL"};
    // Names, titles and menu items run in parallel. For i = 1 the images are
    // "nearby/sex_bigicon_boy_1.png" and, highlighted, the same name with "_2.png".
    for (size_t i = 0; i < 3; ++i) {
        const auto& item = *menu->menuItems()[i];
        const std::string base = std::string("nearby/sex_bigicon_") + names[i];
        EXPECT_EQ(item.title(), pf::localizedString(titles[i])) << i;
        EXPECT_EQ(item.image(), pf::UIImage::imageNamed(base + "_1.png")) << i;
        EXPECT_EQ(item.highlightedImage(), pf::UIImage::imageNamed(base + "_2.png")) << i;
        // Two missing images would compare equal above, so both must also exist.
        ASSERT_NE(item.image(), nullptr) << i;
        ASSERT_NE(item.highlightedImage(), nullptr) << i;
    }
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_TRUE(buttons[1]->isSelected());
    EXPECT_FALSE(buttons[2]->isSelected());
    EXPECT_NE(fx.driver.findText(pf::localizedString("GIRL")), nullptr);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "activity_control_gender_menu", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "activity_control_gender_menu@2", pf::Renderer::render(2));
    fx.driver.screenshot("activity_control_gender_menu", 2);

    // A touch outside the menu or the Escape key closes it and changes nothing; while it shows, it holds the
    // keyboard: Return and typing choose nothing.
    const struct {
        const char* what;
        std::function<void()> close;
    } closers[] = {{"a touch outside", [&] { fx.driver.tap(pf::CGPointMake(160, 400)); }},
                   {"Escape", [&] { EXPECT_TRUE(fx.driver.pressEscape()); }}};
    // The first round uses the menu opened above; the second finds it closed and opens it again.
    // Both ways of closing thus start from an open menu.
    for (const auto& c : closers) {
        SCOPED_TRACE(c.what);
        if (!ZRPopupMenu::currentPopupMenu()) {
            openGenderMenu(fx, *s.control);
        }
        // Return comes both as a newline inside typed text and as a key press, and neither may
        // choose a row.
        fx.driver.type("g\n");
        fx.driver.pressReturn();
        fx.settle();
        ASSERT_NE(ZRPopupMenu::currentPopupMenu(), nullptr);
        EXPECT_FALSE(ZRPopupMenu::currentPopupMenu()->isHidden());
        c.close();
        fx.settle();
        EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), nullptr);
        // Still the 1 set before the menu opened; the empty log also covers that setter, which
        // does not report.
        EXPECT_EQ(s.control->selectedGender(), 1);
        EXPECT_TRUE(s.delegate->calls.empty());
    }
    EXPECT_FALSE(fx.driver.pressEscape()) << "nothing holds the keyboard once the menu has closed";
}

TEST(KMActivityControl, ChoosingAGenderTellsTheDelegateOnlyOfChanges) {
    ShellScreenFixture fx;
    ControlScreen s(fx);
    struct Step {
        size_t row;
        std::int32_t gender;
        std::vector<std::string> calls;
    };
    // The steps run on one control and build on each other, so each list of calls is the whole log
    // so far. The second step repeats row 1 and still expects the single "gender 1".
    const Step steps[] = {
        {1, 1, {"gender 1"}},
        {1, 1, {"gender 1"}}, // "BOY" again: no change
        {2, 2, {"gender 1", "gender 2"}},
        {0, 0, {"gender 1", "gender 2", "gender 0"}},
        {0, 0, {"gender 1", "gender 2", "gender 0"}},
    };
    for (const Step& step : steps) {
        // A choice closes the menu, so each step opens it again and takes the buttons of the menu
        // now showing.
        auto buttons = openGenderMenu(fx, *s.control);
        ASSERT_EQ(buttons.size(), 3u);
        fx.driver.tap(*buttons[step.row]);
        fx.settle();
        EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), nullptr) << step.row;
        EXPECT_EQ(s.control->selectedGender(), step.gender) << step.row;
        EXPECT_EQ(s.delegate->calls, step.calls) << step.row;
    }
    EXPECT_EQ(s.control->selectedStyle(), 0);
}

TEST(KMActivityControl, StyleTapsSwapTheButtonsWithAFadeAndTellTheDelegate) {
    ShellScreenFixture fx;
    ControlScreen s(fx);
    auto& control = *s.control;
    // Has to run straight after the tap: once settled, the fade is gone from the layer. A failed
    // ASSERT in here leaves only the lambda, and the test goes on.
    auto expectFade = [&](const char* step) {
        auto fade = std::dynamic_pointer_cast<pf::CATransition>(control.layer()->animationForKey(pf::kCATransition));
        ASSERT_NE(fade, nullptr) << step;
        EXPECT_EQ(fade->type(), pf::kCATransitionFade) << step;
        EXPECT_DOUBLE_EQ(fade->duration(), 0.18) << step;
    };

    fx.driver.tap(*control.gridButton());
    expectFade("grid");
    EXPECT_EQ(control.selectedStyle(), 1);
    EXPECT_TRUE(shows(control, control.listButton()));
    EXPECT_FALSE(shows(control, control.gridButton()));
    EXPECT_EQ(s.delegate->calls, std::vector<std::string>{"style 1"});
    fx.settle();
    // With the first fade gone, the fade found after the next tap can only be a new one.
    EXPECT_EQ(control.layer()->animationForKey(pf::kCATransition), nullptr);

    fx.driver.tap(*control.listButton());
    expectFade("list");
    EXPECT_EQ(control.selectedStyle(), 0);
    EXPECT_TRUE(shows(control, control.gridButton()));
    EXPECT_FALSE(shows(control, control.listButton()));
    EXPECT_EQ(s.delegate->calls, (std::vector<std::string>{"style 1", "style 0"}));

    // Called directly for the style already shown, the buttons' operations change nothing.
    fx.settle();
    // The style is already 0, the value the list button leads to. The settling just before
    // matters: a fade left from the last tap would fail the next check.
    control.onListStyle();
    EXPECT_EQ(control.layer()->animationForKey(pf::kCATransition), nullptr);
    EXPECT_EQ(s.delegate->calls.size(), 2u);
}

TEST(KMActivityControl, TheSettersOnlyStoreTheValues) {
    ShellScreenFixture fx;
    ControlScreen s(fx);
    auto& control = *s.control;
    control.setSelectedStyle(1);
    control.setSelectedGender(2);
    EXPECT_EQ(control.selectedStyle(), 1);
    EXPECT_EQ(control.selectedGender(), 2);
    // The stored style is now 1 while the grid button still shows: swapping the buttons, fading
    // and reporting belong to the tap's path, not to the setter.
    EXPECT_TRUE(shows(control, control.gridButton()));
    EXPECT_FALSE(shows(control, control.listButton()));
    EXPECT_EQ(control.layer()->animationForKey(pf::kCATransition), nullptr);
    EXPECT_TRUE(s.delegate->calls.empty());

    // A value out of range marks no menu row and breaks nothing.
    control.setSelectedGender(7);
    // The rows stand for 0 to 2, so 7 matches none of them.
    auto buttons = openGenderMenu(fx, control);
    ASSERT_EQ(buttons.size(), 3u);
    for (const auto& button : buttons) {
        EXPECT_FALSE(button->isSelected());
    }
    fx.driver.tap(*buttons[2]);
    fx.settle();
    // Going from 7 to 2 is a change and is reported once. The earlier setSelectedGender(2) left no
    // line.
    EXPECT_EQ(s.delegate->calls, std::vector<std::string>{"gender 2"});
}

} // namespace
