// The popular videos' screen and the neighbour page, on the demo seed: what both do with their page pickers, lists
// and gender menus, then each one's own bar, loading rules and panels.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/client/ZRClient.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRActivityModel.h"
#include "core/model/ZRFollowingActivityModel.h"
#include "core/model/ZRNearbyActivityModel.h"
#include "core/model/ZRPopActivityModel.h"
#include "core/packets/ZRCommand.h"
#include "feed/lists/activity/ZRPopActivityCell.h"
#include "feed/lists/activity/ZRPopActivityListView.h"
#include "feed/discovery/discover/ZRDiscoveringViewController.h"
#include "feed/discovery/discover/ZRPopViewController.h"
#include "feed/discovery/neighbour/ZRNeighborViewController.h"
#include "feed/tests/FeedListTestKit.h"
#include "feed/tests/MoreTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "widgets/controls/UIRightIconButton.h"
#include "widgets/controls/ZRPopupMenu.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::Position;
using apptest::ShellScreenFixture;
using moretest::expectNumbers;

// The coordinates the request bodies are expected to carry while a Position is in scope.
// expectNumbers compares them to within a millionth, so they need no exact textual match in the
// JSON.
constexpr double kLatitude = 31.23;
constexpr double kLongitude = 121.47;
// A reply that succeeds (status 0) and still leaves the model without records, as its userList is
// empty. It lets a test tell "nothing loaded" from "load failed".
constexpr const char* kEmptyReply =
    R"({"response_header":{"status":0,"errorInfo":""},"response":{"pageInfo":{"currentPage":1},"userList":[]}})";
// A reply with a status other than 0 and no response part: the load ends, so waits for it finish,
// but the model gets no records.
constexpr const char* kFailedReply = R"({"response_header":{"status":5,"errorInfo":"busy"}})";

// True once no load is running, whether the last one succeeded or failed; a test that cares which
// must look at the records. A null model is not settled, so waiting on one runs into the timeout
// instead of a crash.
bool settled(const std::shared_ptr<ZRActivityModel>& model) {
    return model && !model->isLoading();
}

// Counts the command's requests since the fixture started, not since the last call. Tests
// therefore compare totals: a page that loaded once and reloaded once gives 2.
std::size_t sent(ShellScreenFixture& fx, std::uint32_t command) {
    return fx.appServer.frames(command).size();
}

// The button inside a bar item, or null when there is no item or its custom view is no button. The
// pointer is borrowed from the item, so it must not be used once the item's view is gone.
pf::UIButton* barButton(const std::shared_ptr<pf::UIBarButtonItem>& item) {
    return item ? dynamic_cast<pf::UIButton*>(item->customView().get()) : nullptr;
}

// Checks the two pictures of a bar button by identity with the named images. The ASSERTs end only
// this helper: after a failure the calling test runs on.
void expectBarButton(const std::shared_ptr<pf::UIBarButtonItem>& item, const std::string& normal,
                     const std::string& highlighted) {
    auto* button = barButton(item);
    ASSERT_NE(button, nullptr) << normal;
    // Without this check a missing picture file would go unnoticed, as a button without a picture
    // would then equal the null image it is compared with.
    ASSERT_NE(pf::UIImage::imageNamed(normal), nullptr) << normal;
    EXPECT_EQ(button->imageForState(pf::UIControlStateNormal), pf::UIImage::imageNamed(normal));
    EXPECT_EQ(button->imageForState(pf::UIControlStateHighlighted), pf::UIImage::imageNamed(highlighted));
}

// ---- what both screens share

// One of the two screens, with what tells them apart.
struct Kind {
    // Goes into SCOPED_TRACE, so a failure inside a loop over the kinds tells which screen it
    // belongs to.
    const char* name;
    // A factory instead of a screen, because each pass of a loop has its own fixture and needs a
    // screen created after it.
    std::function<std::shared_ptr<ZRPagedListsViewController>()> make;
    // The request of each page, by picker index.
    std::vector<std::uint32_t> commands;
    // The picker's y while slid away.
    pf::CGFloat hiddenY;
    // The list's frame with the picker shown and slid away.
    pf::CGRect listShown, listHidden;
};

// The order matters: PopShown takes entry 0 and NeighbourShown entry 1 and both downcast the
// screen they get. The vector is built anew on each call, so callers must not keep a reference
// into a temporary one.
std::vector<Kind> kinds() {
    // The fixture's phone.
    const pf::CGFloat h = 568;
    // The picker is 40 high and starts at y 64, so a list below it starts at 104. On the popular
    // screen the picker leaves the screen altogether (-40) and the list keeps its frame. On the
    // neighbour page it moves up by its own height (64 - 40 = 24) and the list takes the space:
    // from y 104 and height 415 to y 64 and height 455. Its bottom edge stays at 519 both times,
    // 49 points above the screen's end.
    return {
        {"popular",
         [] {
             return std::static_pointer_cast<ZRPagedListsViewController>(
                 pf::UIViewController::create<ZRPopViewController>());
         },
         {ZRCommand::DayPopActivities, ZRCommand::WeekPopActivities, ZRCommand::NearbyPopActivities},
         -40,
         pf::CGRectMake(0, 104, 320, h - 104),
         pf::CGRectMake(0, 104, 320, h - 104)},
        {"neighbour",
         [] {
             return std::static_pointer_cast<ZRPagedListsViewController>(
                 pf::UIViewController::create<ZRNeighborViewController>());
         },
         {ZRCommand::FollowedActivities, ZRCommand::NearbyActivities},
         24,
         pf::CGRectMake(0, 104, 320, h - 49 - 104),
         pf::CGRectMake(0, 64, 320, h - 49 - 64)},
    };
}

// The screen pushed over a plain root, its first page loaded.
struct Shown {
    // Returns with the first page settled, so tests start from a screen that has finished its
    // first load. Replies a test wants for that load must be set before this runs. The kind is
    // used only here and no reference to it is kept, which lets the derived structs pass a
    // temporary.
    Shown(ShellScreenFixture& fx, const Kind& kind) : fx(fx) {
        root = pf::UIViewController::create<ZRViewController>();
        fx.show(root);
        screen = kind.make();
        fx.navigation->pushViewController(screen, false);
        waitForPage();
    }
    // A method of its own because gtest's ASSERT macros need a function returning void and cannot
    // stand in a constructor. The model is read once, before the wait, so call this after the page
    // change whose load is meant. When nothing is loading the wait ends at once, and the extra
    // second still lets a fade finish.
    void waitForPage() {
        auto model = screen->currentModel();
        ASSERT_TRUE(fx.waitForServers([&] { return settled(model); }, 30)) << screen->className();
        fx.settle(1);
    }
    // Changes the page the way a user does, with a tap on the picker's title. Tests that must look
    // at the screen in the middle of a fade call setActivityType instead, as this returns only
    // after the fade.
    void turnTo(unsigned index) {
        fx.driver.tap(*screen->pagePickerView()->titleLabel(index));
        waitForPage();
    }
    // Borrowed: the fixture has to be declared before this object and outlive it, as it does in
    // the tests here.
    ShellScreenFixture& fx;
    // Declared before the screen on purpose: members are built in this order and destroyed in
    // reverse, so the position is there before the screen sends its first request and goes away
    // after the screen has been let go.
    Position position;
    std::shared_ptr<ZRViewController> root;
    // Shared ownership, so the screen stays valid for the test whatever happens to the navigation
    // stack.
    std::shared_ptr<ZRPagedListsViewController> screen;
};

// Walks through the pages in picker order and, after each step, checks the request totals of all
// pages. This shows both that a page loads when it is first shown and that no page loads ahead of
// time.
TEST(PagedListScreens, EachPageLoadsOnItsCommandOnceWhenFirstShown) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        Shown s(fx, kind);
        auto* picker = s.screen->pagePickerView();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->frame(), pf::CGRectMake(0, 64, 320, 40));
        EXPECT_EQ(picker->numberOfSections(), kind.commands.size());
        // The cast brings the screen to the delegate's interface type, so that the two pointers
        // can be compared.
        EXPECT_EQ(picker->delegate(), std::static_pointer_cast<ZRPagePickerViewDelegate>(s.screen));
        for (unsigned index = 0; index < kind.commands.size(); ++index) {
            SCOPED_TRACE(index);
            if (index > 0) {
                fx.driver.tap(*picker->titleLabel(index));
                s.waitForPage();
            }
            EXPECT_EQ(s.screen->selectedType(), index);
            for (unsigned other = 0; other < kind.commands.size(); ++other) {
                // Pages up to the current one have asked once, later ones not at all. On the
                // popular screen at index 1 that means day 1, week 1, nearby 0.
                EXPECT_EQ(sent(fx, kind.commands[other]), other <= index ? 1u : 0u) << other;
            }
            // The first request of a page asks for page 1 with sex 0, the value that stands for
            // all genders.
            const auto frame = fx.appServer.frames(kind.commands[index]).front();
            EXPECT_EQ(moretest::bodyOf(frame)->numberForKey("sex")->intValue(), 0);
            EXPECT_EQ(moretest::bodyOf(frame)->numberForKey("currentPage")->intValue(), 1);
            auto* list = s.screen->currentView();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->recordModel(), s.screen->currentModel());
            EXPECT_EQ(list->frame(), kind.listShown);
            EXPECT_EQ(list->delegate(), std::static_pointer_cast<pf::UIScrollViewDelegate>(s.screen));
            EXPECT_EQ(list->selectedStyleIndex(), ZRStyledActivityListView::kListStyle);
            EXPECT_FALSE(list->dataSource().empty());
            // The picker stays in front of the lists.
            EXPECT_EQ(list->superview()->subviews().back().get(), picker);
        }
        // Back to the first page, whose model holds its records: nothing is asked.
        fx.driver.tap(*picker->titleLabel(0));
        // There is no load to wait for here, so a fixed second gives an unwanted request time to
        // show up in the counts.
        fx.settle(1);
        for (std::uint32_t command : kind.commands) {
            EXPECT_EQ(sent(fx, command), 1u) << command;
        }
        // The section already selected changes nothing.
        auto* first = s.screen->currentView();
        // Compared by pointer: a tap on the selected section must neither swap the list nor build
        // a new one.
        fx.driver.tap(*picker->titleLabel(0));
        fx.settle(1);
        EXPECT_EQ(s.screen->currentView(), first);
    }
}

// Steps the clock by hand to look at the screen before, during and after the fade, then interrupts
// fades to check that a late ending cannot bring back a list that is no longer wanted.
TEST(PagedListScreens, AListShownFadesInOverTheOneItReplaces) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        Shown s(fx, kind);
        auto* first = s.screen->currentView();
        // The view that holds both the lists and the picker. It is taken now because the first
        // list loses its superview when it is replaced.
        auto* wrapper = first->superview();

        // Called directly, since turnTo would let the fade run to its end before anything could be
        // checked.
        s.screen->setActivityType(1);
        // currentView() still gives the old list during the fade, so the new one is found by
        // position: the picker is the last subview and the incoming list lies right beneath it. If
        // the picker is not in the wrapper the result is null and the next check fails.
        auto* second =
            s.screen->pagePickerView()->superview() == wrapper ? wrapper->subviews().end()[-2].get() : nullptr;
        ASSERT_NE(second, nullptr);
        ASSERT_NE(second, first);
        EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*second));
        // The alpha reads as its end value while the animation is still running, so isAnimating is
        // what shows that there is a fade.
        EXPECT_EQ(second->alpha(), 1);
        // With the 0.02 below this brackets the length of the fade: at 0.14 seconds the old list
        // is still current, at 0.16 it has been removed.
        fx.driver.advance(0.14);
        EXPECT_EQ(s.screen->currentView(), first) << "the old list stays until the fade ends";
        EXPECT_EQ(first->superview(), wrapper);
        fx.driver.advance(0.02);
        EXPECT_EQ(s.screen->currentView(), second);
        EXPECT_EQ(first->superview(), nullptr);
        s.waitForPage();

        // Back and forth before a fade ends: the screen ends on the page picked last, with its own list alone.
        s.screen->setActivityType(0);
        // 0.05 seconds is well inside the fade, so the next change comes while both lists are in
        // the wrapper.
        fx.driver.advance(0.05);
        s.screen->setActivityType(1);
        fx.settle(1);
        EXPECT_EQ(s.screen->currentView(), second);
        EXPECT_EQ(first->superview(), nullptr);
        EXPECT_EQ(second->alpha(), 1);
        EXPECT_EQ(s.screen->currentModel(), s.screen->currentView()->recordModel());
        // One change more than above, 0, 1, 0 from page 1, so this time the first list has to win.
        // Together the two runs show that the last pick decides, not the number of fades cut
        // short.
        s.screen->setActivityType(0);
        fx.driver.advance(0.05);
        s.screen->setActivityType(1);
        fx.driver.advance(0.05);
        s.screen->setActivityType(0);
        fx.settle(1);
        EXPECT_EQ(s.screen->currentView(), first);
        EXPECT_EQ(second->superview(), nullptr);
        EXPECT_EQ(first->alpha(), 1);
        EXPECT_EQ(s.screen->currentModel(), first->recordModel());
    }
}

// Changes the gender on the second page only and watches the first page's model and request count
// after each step.
TEST(PagedListScreens, TheGenderMenuReloadsOnlyThePageOnScreen) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        Shown s(fx, kind);
        // Has to be read before turnTo, while the first page is still the current one.
        auto firstModel = s.screen->currentModel();
        s.turnTo(1);
        auto secondModel = s.screen->currentModel();
        auto* genderButton = barButton(s.screen->navigationItem().rightBarButtonItem());
        ASSERT_NE(genderButton, nullptr);
        expectBarButton(s.screen->navigationItem().rightBarButtonItem(), "buttons/nav_btn_more_1.png",
                        "buttons/nav_btn_more_2.png");

        struct Step {
            const char* title;
            int gender;
            std::size_t requests; // of the page on screen, in all
        };
        // The totals include the load from turnTo, so the first choice makes 2. Choosing GIRL
        // again changes nothing and stays at 2; BOY and ALL are changes and make 3 and 4.
        const Step steps[] = {{"GIRL", 2, 2}, {"GIRL", 2, 2}, {"BOY", 1, 3}, {"ALL", 0, 4}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.title);
            // The menu's buttons are in the order of the gender values (0 for ALL, 2 for GIRL), so
            // the value indexes the button that should be marked. It is read before the tap
            // because the choice below changes it.
            const unsigned selectedRow = static_cast<unsigned>(secondModel->gender());
            fx.driver.tap(*genderButton);
            fx.settle();
            auto menu = ZRPopupMenu::currentPopupMenu();
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->popupMenuView()->buttons().size(), 3u);
            EXPECT_TRUE(menu->popupMenuView()->buttons()[selectedRow]->isSelected());
            fx.driver.tap(*fx.driver.findText(pf::localizedString(step.title)));
            // For the repeated GIRL no load starts and this is true at once; the second that
            // follows is what would expose a needless request.
            ASSERT_TRUE(fx.waitForServers([&] { return settled(secondModel); }, 30));
            fx.settle(1);
            EXPECT_EQ(secondModel->gender(), step.gender);
            const auto frames = fx.appServer.frames(kind.commands[1]);
            ASSERT_EQ(frames.size(), step.requests);
            EXPECT_EQ(moretest::bodyOf(frames.back())->numberForKey("sex")->intValue(), step.gender);
            EXPECT_EQ(moretest::bodyOf(frames.back())->numberForKey("currentPage")->intValue(), 1);
            // The other page keeps its gender and asks for nothing.
            EXPECT_EQ(firstModel->gender(), 0);
            EXPECT_EQ(sent(fx, kind.commands[0]), 1u);
        }
        // Each page's own gender: the first page's menu marks "ALL" after the second page's changes.
        s.screen->setSelectedGender(2);
        ASSERT_TRUE(fx.waitForServers([&] { return settled(secondModel); }, 30));
        s.turnTo(0);
        fx.driver.tap(*genderButton);
        fx.settle();
        ASSERT_NE(ZRPopupMenu::currentPopupMenu(), nullptr);
        EXPECT_TRUE(ZRPopupMenu::currentPopupMenu()->popupMenuView()->buttons()[0]->isSelected());
        fx.driver.tap(pf::CGPointMake(160, 400));
        fx.settle();
        EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), nullptr);
    }
}

// Holds one finger down through a list of small moves and checks after each where the picker and
// the list are.
TEST(PagedListScreens, ThePickerSlidesAwayOnDragsOfMoreThanFivePoints) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        // Set before the screen is created, since its first page loads while Shown is being
        // constructed.
        fx.appServer.setReply(kind.commands[0], feedtest::usersReply(1, 12));
        Shown s(fx, kind);
        auto* picker = s.screen->pagePickerView();
        auto* list = s.screen->currentView();
        auto* table = list->tableView();
        // Makes sure there is room to scroll: from the start at 300 the finger moves up to 80
        // points, so neither end of the content is reached and no bounce disturbs the result.
        ASSERT_GT(table->contentSize().height, table->bounds().size.height + 600);
        table->setContentOffset(pf::CGPointMake(0, 300));

        // Each step: the finger's place from where it came down, and the picker's y and the list's frame after it.
        struct Step {
            // Negative is up, which scrolls the list further down.
            pf::CGFloat finger;
            bool hidden;
        };
        // Each move is judged against the one before it. The last pair shows that the distance
        // from the start does not count: at -80 the picker is hidden, and 6 points back to -74
        // show it although the finger is still 74 points above where it came down.
        const Step steps[] = {
            {-20, true},  // the drag's first move, well over 5 points: hides
            {-25, true},  // further down: stays hidden
            {-20, true},  // 5 points back: too little
            {-14, false}, // 6 points back: shows
            {-19, false}, // 5 points down: too little
            {-25, true},  // 6 points down: hides
            {-80, true},  {-74, false},
        };
        // A single drag for all steps. Releasing in between would start a new gesture and lose the
        // position the next move is measured from.
        auto drag = fx.driver.drag(*list);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.finger);
            drag.to(0, step.finger);
            fx.settle(0.3);
            EXPECT_EQ(picker->frame().origin.y, step.hidden ? kind.hiddenY : 64);
            // The picker is moved, not squeezed: only its y may change.
            EXPECT_EQ(picker->frame().size, pf::CGSizeMake(320, 40));
            EXPECT_EQ(list->frame(), step.hidden ? kind.listHidden : kind.listShown);
        }
        drag.release();
        fx.settle();
        // Scrolls that are no drags leave the picker where it is.
        ASSERT_EQ(picker->frame().origin.y, 64);
        // 400 points is far beyond the threshold of 5, so if scrolling alone were enough the
        // picker would hide here.
        table->setContentOffset(pf::CGPointMake(0, table->contentOffset().y + 400));
        fx.settle();
        EXPECT_EQ(picker->frame().origin.y, 64);
    }
}

// Uses the second page, as a rebuilt view that fell back to the default page 0 would otherwise
// look right.
TEST(PagedListScreens, AViewDroppedOnAMemoryWarningComesBackOnTheSamePage) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        Shown s(fx, kind);
        s.turnTo(1);
        auto model = s.screen->currentModel();
        const std::size_t requests = sent(fx, kind.commands[1]);

        // Another screen has to cover this one first, so that its view is off screen when the
        // memory warning arrives.
        fx.navigation->pushViewController(pf::UIViewController::create<ZRViewController>(), false);
        fx.settle();
        // Views are released here, so the test fetches the picker and the list again afterwards
        // instead of keeping pointers from before.
        s.screen->didReceiveMemoryWarning();
        EXPECT_FALSE(s.screen->isViewLoaded());
        EXPECT_EQ(s.screen->pagePickerView(), nullptr);
        EXPECT_EQ(s.screen->currentView(), nullptr);
        EXPECT_EQ(s.screen->currentModel(), model) << "the models stay";

        // Uncovering the screen makes it load its view again; picker and list are then built from
        // the page index and the models it kept.
        fx.navigation->popViewControllerAnimated(false);
        fx.settle(1);
        ASSERT_NE(s.screen->pagePickerView(), nullptr);
        EXPECT_EQ(s.screen->pagePickerView()->selectedIndex(), 1u);
        ASSERT_NE(s.screen->currentView(), nullptr);
        EXPECT_EQ(s.screen->currentView()->recordModel(), model);
        EXPECT_EQ(s.screen->currentView()->frame(), kind.listShown);
        EXPECT_FALSE(s.screen->currentView()->dataSource().empty());
        EXPECT_EQ(sent(fx, kind.commands[1]), requests) << "its records are kept";
    }
}

// ---- the popular screen

struct PopShown : Shown {
    // Entry 0 is the popular kind, which is what makes the static downcast below valid.
    explicit PopShown(ShellScreenFixture& fx) : Shown(fx, kinds()[0]) {
        pop = std::static_pointer_cast<ZRPopViewController>(screen);
    }
    std::shared_ptr<ZRPopViewController> pop;
};

// Goes through the three pages with a fixed reply of 12 users and checks the model, the request
// and the badges of each.
TEST(ZRPopViewController, ThreeOwnedModelsUnderAPickerOfThreeSections) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    PopShown s(fx);
    auto& pop = *s.pop;
    EXPECT_EQ(pop.title(), pf::localizedString("POP_VIDEO"));
    // Leaves out the 64 points above the picker but not the picker's own 40: 504 on a screen 568
    // high.
    EXPECT_EQ(pop.pageHeight(), gScreenBounds.size.height - 64);
    EXPECT_TRUE(pop.hidesBottomBarWhenPushed());
    expectBarButton(pop.navigationItem().leftBarButtonItem(), "buttons/back.png", "buttons/back_h.png");

    struct Page {
        const char* title;
        std::shared_ptr<ZRPopActivityModel> model;
        std::int32_t popType;
        std::uint32_t command;
        // Whether the page's first ten entries carry the popular badge; it also tells which class
        // of list the page uses.
        bool badged;
    };
    const Page pages[] = {{"POP_A_DAY", pop.dayPopModel(), 0, ZRCommand::DayPopActivities, true},
                          {"POP_A_WEEK", pop.weekPopModel(), 1, ZRCommand::WeekPopActivities, true},
                          {"POP_NEARBY", pop.nearbyPopModel(), 2, ZRCommand::NearbyPopActivities, false}};
    // Models of the screen's own, not the client's shared ones.
    EXPECT_NE(std::static_pointer_cast<ZRListModelInterface>(pop.dayPopModel()), fx.client()->dayPopActivitiesModel());
    ASSERT_NE(pop.pagePickerView()->backgroundView(), nullptr);
    EXPECT_NE(pop.pagePickerView()->backgroundView()->image(), nullptr);
    for (unsigned index = 0; index < 3; ++index) {
        const Page& page = pages[index];
        SCOPED_TRACE(page.title);
        // Comes too late for the day page, which loaded the seed's reply in PopShown. That page is
        // therefore loaded again below, while the other two make their first request on turnTo.
        fx.appServer.setReply(page.command, feedtest::usersReply(1, 12));
        if (index > 0) {
            s.turnTo(index);
        } else {
            page.model->loadFirstPage();
            s.waitForPage();
        }
        ASSERT_NE(page.model, nullptr);
        EXPECT_EQ(page.model->popType(), page.popType);
        EXPECT_EQ(pop.currentModel(), page.model);
        EXPECT_EQ(pop.pagePickerView()->titleLabel(index)->text(), pf::localizedString(page.title));
        // The last frame, because the day page has sent two by now. expectNumbers also compares
        // the number of fields, so a field added to the request fails here.
        expectNumbers(fx.appServer.frames(page.command).back(), {{"currentPage", 1},
                                                                 {"pageSize", page.model->pageSize()},
                                                                 {"sex", 0},
                                                                 {"longitude", kLongitude},
                                                                 {"latitude", kLatitude}});
        // The popular badge on entries 1 to 10 of the day and week lists, never on nearby ones.
        auto* list = pop.currentView();
        EXPECT_EQ(dynamic_cast<ZRPopActivityListView*>(list) != nullptr, page.badged);
        ASSERT_EQ(list->dataSource().size(), 12u);
        for (long row = 0; row < 12; ++row) {
            // Asks the list for the cell itself, so rows outside the visible part are checked too.
            auto cell = list->tableViewCellForRowAtIndexPath(*list->tableView(), pf::NSIndexPath{0, row});
            auto* popCell = dynamic_cast<ZRPopActivityCell*>(cell.get());
            // A cell of another class counts as one without a badge, which covers the nearby page.
            const bool badge = popCell && !popCell->badgeView()->isHidden();
            // Rows count from 0: rows 0 to 9 carry the badge, and 10 and 11 are there to show that
            // it stops after ten.
            EXPECT_EQ(badge, page.badged && row < 10) << row;
        }
    }
}

// Two things decide on a return to the screen: the day model's records say whether to load, the
// picker says which page.
TEST(ZRPopViewController, AppearingAgainLoadsTheSelectedPageOnlyWhenTheDayModelIsEmpty) {
    struct Case {
        const char* what;
        const char* dayReply; // null: the seed's
        unsigned page;
        const char* pageReply;
        // Totals that include the first loads: 1 means the return asked for nothing, 2 that it
        // loaded the page again.
        std::size_t dayRequests, pageRequests;
    };
    // In the second case the week page is empty and still not asked for, because the day model has
    // records. In the third the day model is empty, yet the request goes to the selected week page
    // and the day count stays at 1.
    const Case cases[] = {
        {"day failed, day selected: the day again", kFailedReply, 0, nullptr, 2, 2},
        {"day loaded, week selected and empty: nothing", nullptr, 1, kEmptyReply, 1, 1},
        {"day failed, week selected and empty: the week", kFailedReply, 1, kEmptyReply, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        const std::uint32_t commands[] = {ZRCommand::DayPopActivities, ZRCommand::WeekPopActivities};
        // Both replies must be in place before PopShown, whose constructor already loads the day
        // page.
        if (c.dayReply) {
            fx.appServer.setReply(ZRCommand::DayPopActivities, c.dayReply);
        }
        if (c.pageReply) {
            fx.appServer.setReply(commands[c.page], c.pageReply);
        }
        PopShown s(fx);
        if (c.page > 0) {
            s.turnTo(c.page);
        }
        auto other = pf::UIViewController::create<ZRViewController>();
        // Covering the screen and uncovering it again is what makes it appear a second time.
        fx.navigation->pushViewController(other, false);
        fx.settle();
        fx.navigation->popViewControllerAnimated(false);
        s.waitForPage();
        EXPECT_EQ(sent(fx, ZRCommand::DayPopActivities), c.dayRequests);
        // For page 0 the command is the day's own, already checked above.
        if (c.page > 0) {
            EXPECT_EQ(sent(fx, commands[c.page]), c.pageRequests);
        }
    }
}

TEST(ZRPopViewController, GoldenWithThePickerCollapsed) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    PopShown s(fx);
    auto* list = s.pop->currentView();
    // Pictures arrive after the records, so without this wait the screenshot would depend on how
    // many had come in.
    ASSERT_TRUE(fx.waitForServers([&] { return feedtest::picturesLoaded(*list->tableView()); }, 30));
    fx.driver.screenshot("popular_screen_picker_shown", 2);
    auto drag = fx.driver.drag(*list);
    // The first 20 points up are enough to hide the picker; the second move goes on in the same
    // direction and keeps it hidden.
    drag.to(0, -20);
    drag.to(0, -40);
    drag.release();
    fx.settle();
    ASSERT_EQ(s.pop->pagePickerView()->frame().origin.y, -40);
    // Waits again, as the drag may have brought rows into view whose pictures were not needed
    // before.
    ASSERT_TRUE(fx.waitForServers([&] { return feedtest::picturesLoaded(*list->tableView()); }, 30));
    fx.settle(1);
    moretest::expectScreen(fx, "popular_screen_picker_collapsed");
}

// ---- the neighbour page

struct NeighbourShown : Shown {
    // Entry 1 is the neighbour kind, so the downcast below fits the screen that was made.
    explicit NeighbourShown(ShellScreenFixture& fx) : Shown(fx, kinds()[1]) {
        page = std::static_pointer_cast<ZRNeighborViewController>(screen);
    }
    std::shared_ptr<ZRNeighborViewController> page;
};

TEST(ZRNeighborViewController, TwoListsUnderAFollowAndNearbyPicker) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    NeighbourShown s(fx);
    auto& page = *s.page;
    EXPECT_EQ(page.title(), pf::localizedString("HOME_PAGE"));
    // 113 is the 64 above the picker plus the 49 left free at the bottom. On a screen 568 high
    // this gives 455, the height of the list once the picker has slid away.
    EXPECT_EQ(page.pageHeight(), gScreenBounds.size.height - 113);
    EXPECT_EQ(page.pagePickerView()->titleLabel(0)->text(), pf::localizedString("FOLLOW"));
    EXPECT_EQ(page.pagePickerView()->titleLabel(1)->text(), pf::localizedString("NEARBY"));
    expectBarButton(page.navigationItem().leftBarButtonItem(), "buttons/grid_style.png", "buttons/grid_style_h.png");
    EXPECT_EQ(page.currentModel(), page.followingActivityModel());
    EXPECT_EQ(page.currentView(), page.followingActivityView());
    expectNumbers(
        fx.appServer.frames(ZRCommand::FollowedActivities).front(),
        {{"currentPage", 1}, {"pageSize", 21}, {"sex", 0}, {"longitude", kLongitude}, {"latitude", kLatitude}});
    s.turnTo(1);
    EXPECT_EQ(page.currentModel(), page.nearbyActivityModel());
    EXPECT_EQ(page.currentView(), page.nearbyActivityListView());
    const auto nearby = fx.appServer.frames(ZRCommand::NearbyActivities);
    // An ASSERT, since front() below must not be called on an empty list of frames.
    ASSERT_EQ(nearby.size(), 1u);
    // Unlike the followed list's request this one also carries a type; expectNumbers would fail if
    // it were missing or if there were more fields.
    expectNumbers(nearby.front(), {{"currentPage", 1},
                                   {"pageSize", page.nearbyActivityModel()->pageSize()},
                                   {"sex", 0},
                                   {"type", 0},
                                   {"longitude", kLongitude},
                                   {"latitude", kLatitude}});
    EXPECT_FALSE(page.nearbyActivityListView()->dataSource().empty());
}

// Posts the authorization after the first load has ended. What counts is whether the model has
// records: a failed load and an empty one are treated alike.
TEST(ZRNeighborViewController, TheUsersAuthorizationLoadsAModelWithoutRecords) {
    struct Case {
        const char* what;
        const char* reply; // null: the seed's
        std::size_t requests;
    };
    const Case cases[] = {
        {"a failed first page: asked again", kFailedReply, 2},
        {"an empty first page: asked again", kEmptyReply, 2},
        {"records: nothing", nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        if (c.reply) {
            fx.appServer.setReply(ZRCommand::FollowedActivities, c.reply);
        }
        NeighbourShown s(fx);
        ASSERT_EQ(sent(fx, ZRCommand::FollowedActivities), 1u);
        // The first request is already counted above, so a total of 2 below can only come from
        // this notification.
        pf::NotificationCenter::defaultCenter().postNotification(ZRClient::kHostUserAuthorizedNotification);
        s.waitForPage();
        EXPECT_EQ(sent(fx, ZRCommand::FollowedActivities), c.requests);
        // The nearby model has no records either, but its page is not the one on screen, so it is
        // not asked for.
        EXPECT_EQ(sent(fx, ZRCommand::NearbyActivities), 0u);
    }
}

// Built by hand and not with NeighbourShown, because the sign-out has to come before the page is
// created.
TEST(ZRNeighborViewController, NothingLoadsForAUserNotAuthorized) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    fx.signOut();
    auto page = pf::UIViewController::create<ZRNeighborViewController>();
    fx.show(page);
    fx.settle(1);
    // Turns to the second page and back, so that both pages are shown at least once while signed
    // out. The lists still change; only the loading is held back.
    page->setActivityType(1);
    fx.settle(1);
    page->setActivityType(0);
    fx.settle(1);
    EXPECT_EQ(page->currentView(), page->followingActivityView());
    EXPECT_EQ(sent(fx, ZRCommand::FollowedActivities), 0u);
    EXPECT_EQ(sent(fx, ZRCommand::NearbyActivities), 0u);
}

TEST(ZRNeighborViewController, TheStyleButtonSwapsItsPicturesAndStylesTheListShown) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    NeighbourShown s(fx);
    auto& page = *s.page;
    // Shows the nearby page once and comes back, so that its list exists off screen while the
    // followed one is being styled.
    s.turnTo(1);
    s.turnTo(0);
    auto* followed = page.followingActivityView();
    auto* nearby = page.nearbyActivityListView();

    struct Step {
        std::uint32_t style;
        const char* normal;
        const char* highlighted;
    };
    // Style 1 is the grid and 0 the list, and the button takes the pictures of the style just
    // chosen. The steps end on 1 so that the nearby list, still in list style, has a change to
    // catch up with.
    const Step steps[] = {{1, "buttons/nav_btn_grid_1.png", "buttons/nav_btn_grid_2.png"},
                          {0, "buttons/nav_btn_list_1.png", "buttons/nav_btn_list_2.png"},
                          {1, "buttons/nav_btn_grid_1.png", "buttons/nav_btn_grid_2.png"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.normal);
        // The button is looked up again for each tap, so the test holds even if a style change
        // puts a new item into the bar.
        fx.driver.tap(*barButton(page.navigationItem().leftBarButtonItem()));
        fx.settle();
        EXPECT_EQ(page.selectedStyle(), step.style);
        expectBarButton(page.navigationItem().leftBarButtonItem(), step.normal, step.highlighted);
        EXPECT_EQ(followed->selectedStyleIndex(), step.style);
        EXPECT_EQ(nearby->selectedStyleIndex(), ZRStyledActivityListView::kListStyle) << "until it is shown";
    }
    s.turnTo(1);
    EXPECT_EQ(nearby->selectedStyleIndex(), ZRStyledActivityListView::kGridStyle);
    // The new style is applied to the records already there: turning back to the page sends no
    // second request.
    EXPECT_EQ(sent(fx, ZRCommand::NearbyActivities), 1u);
    ASSERT_TRUE(fx.waitForServers([&] { return feedtest::picturesLoaded(*nearby->tableView()); }, 30));
    fx.settle(1);
    moretest::expectScreen(fx, "neighbour_nearby_grid");
}

TEST(ZRNeighborViewController, AnEmptyFollowedListShowsAPanelLeadingToTheDiscoveringMenu) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    // Needed before the page is made, as the panel is expected after the very first load.
    fx.appServer.setReply(ZRCommand::FollowedActivities, kEmptyReply);
    NeighbourShown s(fx);
    auto& page = *s.page;
    auto* followed = page.followingActivityView();
    auto panel = followed->placeholderView();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frame(), pf::CGRectMake(0, 0, 320, 320));
    // The checks below index the subviews as picture, label and button, so both their number and
    // their order matter.
    ASSERT_EQ(panel->subviews().size(), 3u);
    auto* tip = dynamic_cast<pf::UIImageView*>(panel->subviews()[0].get());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->image(), pf::UIImage::imageNamed("empty_attention_tip.png"));
    EXPECT_EQ(tip->center(), pf::CGPointMake(160, 80));
    auto* label = dynamic_cast<pf::UILabel*>(panel->subviews()[1].get());
    ASSERT_NE(label, nullptr);
    // Centred in the panel's 320 points, 40 + 240 + 40, as is the button below with 20 + 280 + 20.
    EXPECT_EQ(label->frame(), pf::CGRectMake(40, 150, 240, 20));
    EXPECT_EQ(label->text(), pf::localizedString("NO_FOLLOWING"));
    EXPECT_EQ(label->font(), pf::UIFont::boldSystemFontOfSize(14));
    EXPECT_EQ(label->textColor(), gColorTextGray);
    auto* button = dynamic_cast<UIRightIconButton*>(panel->subviews()[2].get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->frame(), pf::CGRectMake(20, 210, 280, 44));
    EXPECT_EQ(button->titleForState(pf::UIControlStateNormal), pf::localizedString("VIEW_MORE"));
    EXPECT_EQ(button->imageForState(pf::UIControlStateNormal), pf::UIImage::imageNamed("me_icon_find_1.png"));
    EXPECT_EQ(button->titleLabel()->font(), pf::UIFont::boldSystemFontOfSize(19));
    moretest::expectScreen(fx, "neighbour_empty_followed");

    // Built once: later replies leave it alone.
    page.followingActivityModel()->loadFirstPage();
    s.waitForPage();
    EXPECT_EQ(sent(fx, ZRCommand::FollowedActivities), 2u);
    EXPECT_EQ(followed->placeholderView(), panel);

    fx.driver.tap(*fx.driver.findText(pf::localizedString("VIEW_MORE")));
    fx.settle();
    // The cast also checks the class of the screen on top: if the tap led anywhere else the result
    // is null.
    auto* menu = dynamic_cast<ZRDiscoveringViewController*>(fx.navigation->topViewController());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), pf::localizedString("VIEW"));
    EXPECT_TRUE(menu->hidesBottomBarWhenPushed());
    expectBarButton(menu->navigationItem().leftBarButtonItem(), "buttons/back.png", "buttons/back_h.png");
    fx.driver.tap(*barButton(menu->navigationItem().leftBarButtonItem()));
    fx.settle();
    // Compared by address: going back must lead to the same page, not to a new one.
    EXPECT_EQ(fx.navigation->topViewController(), &page);
}

// The page is created but never shown, so the notifications reach it while it has no view, and
// later no model.
TEST(ZRNeighborViewController, TheFollowedListWithoutAViewTakesNoPanel) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    auto page = pf::UIViewController::create<ZRNeighborViewController>();
    pf::NotificationCenter::defaultCenter().postNotification(ZRNotificationName::kFollowedActivitiesOK);
    fx.settle();
    // Still null after the notification: neither the reply's arrival nor this question may make
    // the page build its list.
    EXPECT_EQ(page->followingActivityView(), nullptr);
    // Drops the followed model, so the authorization posted next finds nothing to load and must
    // not send a request.
    page->releaseOthers();
    EXPECT_EQ(page->followingActivityModel(), nullptr);
    pf::NotificationCenter::defaultCenter().postNotification(ZRClient::kHostUserAuthorizedNotification);
    fx.settle();
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::FollowedActivities).empty());
}

} // namespace
