#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/testing/ShellScreenFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/testing/Golden.h"

namespace apptest {

// A screen whose Back asks before it drops what a person typed (see ZRLeaveQuestion), for checkLeaveQuestion.
struct LeaveQuestionScreen {
    // Pushes the screen afresh over what the navigation holds, settled, and returns it.
    std::function<std::shared_ptr<pf::UIViewController>()> open;
    // Types the input into the screen.
    std::function<void(pf::UIViewController&)> type;
    // Whether the screen holds the input as typed.
    std::function<bool(pf::UIViewController&)> intact;
    // The string keys of the question and of its button that goes back without the input.
    const char* question;
    const char* leave;
    // Where the question's goldens are, and their name (the pixel golden's with "@2"); none without a name.
    std::string goldens;
    std::string golden;
    // Touches Back; by default the navigation item's left button.
    std::function<void(pf::UIViewController&)> back;
};

// The back button of the screen's navigation item, touched.
inline void tapNavigationBack(ShellScreenFixture& fx, pf::UIViewController& screen) {
    fx.driver.tap(*screen.navigationItem().leftBarButtonItem()->customView());
    fx.driver.drain();
}

// Back on the screen, in turn: with nothing typed it leaves at once; with the input typed it asks (the question's
// goldens are taken then), Escape and a touch on Cancel each close the question and stay with the input intact,
// and the leaving button goes back.
inline void checkLeaveQuestion(ShellScreenFixture& fx, const LeaveQuestionScreen& s) {
    auto back = [&](pf::UIViewController& screen) {
        if (s.back) {
            s.back(screen);
        } else {
            tapNavigationBack(fx, screen);
        }
        fx.driver.drain();
    };
    // The screen's navigation, taken when it opens: a screen gone from it has none.
    pf::UINavigationController* navigation = nullptr;
    auto onTop = [&](const pf::UIViewController& screen) {
        return navigation && navigation->topViewController() == &screen;
    };
    {
        SCOPED_TRACE("nothing typed");
        auto screen = s.open();
        ASSERT_TRUE(screen);
        navigation = screen->navigationController();
        ASSERT_TRUE(onTop(*screen));
        back(*screen);
        EXPECT_FALSE(pf::UIAlertView::frontAlert()) << "no question";
        fx.settle(1);
        EXPECT_FALSE(onTop(*screen)) << "gone at once";
    }
    auto screen = s.open();
    ASSERT_TRUE(screen);
    navigation = screen->navigationController();
    s.type(*screen);
    fx.driver.drain();
    ASSERT_TRUE(s.intact(*screen));
    auto ask = [&] {
        back(*screen);
        auto alert = pf::UIAlertView::frontAlert();
        ASSERT_TRUE(alert) << "Back with input asks";
        EXPECT_EQ(alert->title(), pf::localizedString(s.question));
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), pf::localizedString("CANCEL"));
        EXPECT_TRUE(alert->escapeChoosesNothing());
        EXPECT_TRUE(onTop(*screen));
    };
    auto stayed = [&](const char* how) {
        SCOPED_TRACE(how);
        fx.settle(1);
        EXPECT_FALSE(pf::UIAlertView::frontAlert());
        EXPECT_TRUE(onTop(*screen));
        EXPECT_TRUE(s.intact(*screen));
    };
    ask();
    fx.settle(1);
    if (!s.golden.empty()) {
        KM_EXPECT_TEXT_GOLDEN(s.goldens, s.golden, fx.driver.describe());
        KM_EXPECT_GOLDEN(s.goldens, s.golden + "@2", pf::Renderer::render(2));
        fx.driver.screenshot(s.golden, 2);
    }
    EXPECT_TRUE(fx.driver.pressEscape());
    stayed("Escape");
    ask();
    fx.driver.alert().tap(pf::localizedString("CANCEL"));
    stayed("Cancel");
    ask();
    fx.driver.alert().tap(pf::localizedString(s.leave));
    fx.settle(1);
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    EXPECT_FALSE(onTop(*screen)) << "the leaving button goes back";
}

} // namespace apptest
