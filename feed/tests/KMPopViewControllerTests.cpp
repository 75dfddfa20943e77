// The popular videos' pager and the nearby videos, on the demo seed: the lists' requests, the bar, and how the
// style and gender control carries over between pages.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/shell/KMNavigationBar.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/client/ZRClient.h"
#include "core/location/ZRLocationManager.h"
#include "core/model/ZRActivityModel.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"
#include "core/services/ZRCoreServices.h"
#include "feed/lists/activity/KMStyledActivitiesViewController.h"
#include "feed/lists/menu/KMActivityControl.h"
#include "feed/pages/more/KMNearbyActivitiesViewController.h"
#include "feed/pages/more/KMPopViewController.h"
#include "feed/tests/FeedListTestKit.h"
#include "feed/tests/MoreTestKit.h"
#include "platform/base/Clock.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/KMRefreshControl.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::Position;
using apptest::ShellScreenFixture;
using moretest::expectNumbers;
using moretest::picturesLoaded;

// The requests' coordinates are compared with these two, so they have to agree with the place that
// Position simulates.
constexpr double kLatitude = 31.23;
constexpr double kLongitude = 121.47;

// Gives null when the model is of another class, which loaded() below takes as not loaded.
std::shared_ptr<ZRActivityModel> modelOf(const std::shared_ptr<ZRListModelInterface>& model) {
    return std::dynamic_pointer_cast<ZRActivityModel>(model);
}

// Not loading is no proof by itself, since it also holds before the first request goes out; the
// page number shows that an answer has come.
bool loaded(const std::shared_ptr<ZRActivityModel>& model) {
    return model && model->currentPage() > 0 && !model->isLoading();
}

// The page's list once its first page and the pictures it shows have come.
void waitForPage(ShellScreenFixture& fx, KMStyledActivitiesViewController& page) {
    // A page without an activity model gives null here, and the wait below then runs out and fails
    // with the page's title.
    auto model = std::dynamic_pointer_cast<ZRActivityModel>(page.recordModel());
    // A failed ASSERT in a helper ends the helper, not the test that called it, so tests go on to
    // check the rows themselves.
    ASSERT_TRUE(fx.waitForServers([&] { return loaded(model); }, 30)) << page.title();
    if (page.tableView()) {
        // The pictures are waited for after the rows, because the rows decide which pictures are
        // needed. Without this a screen comparison could catch half-loaded cells.
        ASSERT_TRUE(fx.waitForServers([&] { return picturesLoaded(*page.tableView()); }, 30)) << page.title();
    }
    fx.settle(1);
}

// The empty list's footer is the view: a tip with the localized text of the key.
void expectEmptyTip(KMStyledActivitiesViewController& screen, const std::shared_ptr<pf::UIView>& view,
                    const char* key) {
    // Stops here on null, as the footer comparison below would also pass for a table with no
    // footer and no view.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(screen.tableView()->tableFooterView(), view);
    auto* tip = dynamic_cast<KMEmptyTipView*>(view.get());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->tipLabel()->text(), pf::localizedString(key));
}

// Opens the popular pager with its day page loaded. The position is a member, so it exists before
// the constructor's body runs and the first request can carry it. The fixture is borrowed and must
// outlive the setup.
struct PopSetup {
    explicit PopSetup(ShellScreenFixture& fx) : fx(fx) {
        // The list models belong to the client and are shared between screens, so they are reset
        // before any is fetched and before the pager is made.
        moretest::resetSharedListModels(fx);
        auto client = fx.client();
        day = modelOf(client->dayPopActivitiesModel());
        week = modelOf(client->weekPopActivitiesModel());
        nearby = modelOf(client->nearbyPopActivitiesModel());
        screen = pf::UIViewController::create<KMPopViewController>();
        fx.show(screen);
        // Waits for the day page alone: the other two ask for nothing until they are turned to.
        waitForPage(fx, *screen->dayPopViewController());
    }
    // Turns without animation and then waits for the list. For a page loaded earlier the wait is
    // over at once, as its model already has a page and is not loading. The cast relies on every
    // page of this pager being a styled list.
    void turnTo(unsigned index) {
        screen->setSelectedIndex(index, false);
        fx.settle(1);
        waitForPage(fx, *std::static_pointer_cast<KMStyledActivitiesViewController>(screen->pages()[index]));
    }
    ShellScreenFixture& fx;
    Position position;
    std::shared_ptr<ZRActivityModel> day, week, nearby;
    std::shared_ptr<KMPopViewController> screen;
};

// Walks through the pages in order and checks after each turn that exactly one request went out on
// that page's command, with the shared model of that list behind the page.
TEST(KMPopViewController, PagesTheDayWeekAndNearbyListsEachOnItsCommand) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    PopSetup s(fx);
    ASSERT_EQ(s.screen->pages().size(), 3u);
    EXPECT_TRUE(s.screen->hidesBottomBarWhenPushed());
    EXPECT_EQ(s.screen->pageHeight(), gScreenBounds.size.height - 20);

    struct Case {
        unsigned index;
        const char* title;
        std::uint32_t command;
        std::shared_ptr<ZRActivityModel> model;
    };
    const Case cases[] = {{0, "POP_A_DAY", ZRCommand::DayPopActivities, s.day},
                          {1, "POP_A_WEEK", ZRCommand::WeekPopActivities, s.week},
                          {2, "POP_NEARBY", ZRCommand::NearbyPopActivities, s.nearby}};
    // Only the page shown asks for its list.
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::WeekPopActivities).empty());
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::NearbyPopActivities).empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The day page is already shown and loaded by the setup, so it is not turned to again.
        if (c.index > 0) {
            s.turnTo(c.index);
        }
        auto page = std::static_pointer_cast<KMStyledActivitiesViewController>(s.screen->pages()[c.index]);
        EXPECT_EQ(page->title(), pf::localizedString(c.title));
        EXPECT_EQ(page->recordModel(), c.model);
        const auto frames = fx.appServer.frames(c.command);
        ASSERT_EQ(frames.size(), 1u);
        // Page numbers start at 1, and sex 0 asks for all genders, the state of a freshly reset
        // model.
        expectNumbers(
            frames[0],
            {{"currentPage", 1}, {"pageSize", 21}, {"sex", 0}, {"longitude", kLongitude}, {"latitude", kLatitude}});
        EXPECT_FALSE(page->dataSource().empty());
        // Ties the table to the model: the rows shown are as many as the records held, whatever
        // number the demo seed gives.
        EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), static_cast<long>(c.model->records().size()));
    }
}

// Builds the pager by hand instead of with PopSetup, because the back button needs a screen
// beneath to return to.
TEST(KMPopViewController, CarriesItsTitleBackButtonAndControlInItsOwnBar) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    moretest::resetSharedListModels(fx);
    auto root = pf::UIViewController::create<ZRViewController>();
    fx.show(root);
    auto screen = pf::UIViewController::create<KMPopViewController>();
    // Pushed over the root without animation, so the stack holds two controllers and the tap on
    // the back button has something to pop.
    fx.navigation->pushViewController(screen, false);
    waitForPage(fx, *screen->dayPopViewController());

    auto* bar = screen->customizedNavigationBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->rightItemWidth(), 88);
    EXPECT_EQ(bar->titleView(), screen->titleLabel());
    auto* title = screen->titleLabel();
    EXPECT_EQ(title->text(), pf::localizedString("POP_VIDEO"));
    // 320 - 180 leaves a title 140 wide.
    EXPECT_EQ(title->frame().size, pf::CGSizeMake(320 - 180, 24));
    EXPECT_EQ(title->font(), pf::UIFont::boldSystemFontOfSize(19));
    EXPECT_EQ(title->textColor(), gColorWhite);
    EXPECT_EQ(title->textAlignment(), pf::UITextAlignmentCenter);
    EXPECT_EQ(bar->leftItemView(), screen->backButton());
    EXPECT_EQ(screen->backButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("buttons/back.png"));
    EXPECT_EQ(screen->backButton()->imageForState(pf::UIControlStateHighlighted),
              pf::UIImage::imageNamed("buttons/back_h.png"));
    EXPECT_EQ(bar->rightItemView(), screen->activityControl());
    // The control reports to the pager, not to a page; the pager then passes a choice on to the
    // page shown.
    EXPECT_EQ(screen->activityControl()->delegate(), std::static_pointer_cast<KMActivityControlDelegate>(screen));

    moretest::expectScreen(fx, "popular_pager");

    fx.driver.tap(*screen->backButton());
    fx.settle();
    EXPECT_EQ(fx.navigation->topViewController(), root.get());
}

// One control serves three pages. Style follows the user from page to page, while gender stays
// with each list's model, so the control has to take on the gender of the page turned to. The
// request counts prove which lists were loaded again and which were left alone.
TEST(KMPopViewController, AGenderAppliesToThePageShownAndTheStyleCarriesOver) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    PopSetup s(fx);
    auto* control = s.screen->activityControl();
    auto* dayPage = s.screen->dayPopViewController();
    auto* weekPage = s.screen->weekPopViewController();

    // The grid chosen on the day page; the week page takes it when turned to.
    fx.driver.tap(*control->gridButton());
    fx.settle();
    EXPECT_EQ(dayPage->selectedStyle(), KMStyledActivitiesViewController::kGridStyle);
    // The week page has not been shown before, so it takes the grid at the same time as its first
    // load.
    s.turnTo(1);
    EXPECT_EQ(weekPage->selectedStyle(), KMStyledActivitiesViewController::kGridStyle);

    // Female on the week page reloads the week list only.
    control->onFemale();
    // Both halves are needed: the week list is already loaded from its first request, so loaded()
    // alone could be true before the second one has gone out.
    ASSERT_TRUE(fx.waitForServers(
        [&] { return fx.appServer.frames(ZRCommand::WeekPopActivities).size() == 2 && loaded(s.week); }, 30));
    expectNumbers(
        fx.appServer.frames(ZRCommand::WeekPopActivities)[1],
        {{"currentPage", 1}, {"pageSize", 21}, {"sex", 2}, {"longitude", kLongitude}, {"latitude", kLatitude}});
    // The choice is kept in the week's model alone. The nearby list has not even asked for its
    // first page yet, as the count below shows.
    EXPECT_EQ(s.week->gender(), 2);
    EXPECT_EQ(s.day->gender(), 0);
    EXPECT_EQ(s.nearby->gender(), 0);
    EXPECT_EQ(fx.appServer.frames(ZRCommand::DayPopActivities).size(), 1u);
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::NearbyPopActivities).empty());

    // The list style chosen on the week page; turning to the day page shows its gender and gives it the style.
    fx.driver.tap(*control->listButton());
    fx.settle();
    EXPECT_EQ(weekPage->selectedStyle(), KMStyledActivitiesViewController::kListStyle);
    // No waiting for a page here, since the day list is loaded and must not be asked for again.
    s.screen->setSelectedIndex(0, false);
    fx.settle(1);
    EXPECT_EQ(control->selectedGender(), 0);
    EXPECT_EQ(dayPage->selectedStyle(), KMStyledActivitiesViewController::kListStyle);
    // Still the single request from the opening: a change of style redraws the rows held and needs
    // no new ones.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::DayPopActivities).size(), 1u);

    // Back on the week page the control shows female again; the same gender again asks for nothing.
    s.screen->setSelectedIndex(1, false);
    fx.settle(1);
    EXPECT_EQ(control->selectedGender(), 2);
    // Called directly with the gender the week's model already has, 2, to show that the repeat is
    // dropped on the way to the model and not merely by the control's buttons.
    s.screen->activityControlDidChangeGender(*control, 2);
    fx.settle(1);
    // A request that must not happen cannot be waited for, so the test gives it time and passes
    // the fence before it counts.
    ASSERT_TRUE(fx.fence(0));
    EXPECT_EQ(fx.appServer.frames(ZRCommand::WeekPopActivities).size(), 2u);
}

// Without a position the day's and the week's top videos list (their distances unknown), and the nearby page says
// that location is off and asks for nothing, whether it is turned to by its title or by a drag.
TEST(KMPopViewController, WithoutAPositionTheNearbyPageSaysLocationIsOff) {
    // Runs the same checks for both ways of reaching the nearby page, each with a fixture of its
    // own.
    for (const bool drag : {false, true}) {
        SCOPED_TRACE(drag ? "dragged to" : "chosen");
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        auto noPosition = ZRLocationManager::create();
        // Has to be in place before the pager is shown, because the day page asks for its list at
        // once.
        ZRCoreServices::setPositionSource(noPosition);
        moretest::resetSharedListModels(fx);
        auto nearby = modelOf(fx.client()->nearbyPopActivitiesModel());
        auto screen = pf::UIViewController::create<KMPopViewController>();
        fx.show(screen);
        waitForPage(fx, *screen->dayPopViewController());
        EXPECT_FALSE(screen->dayPopViewController()->dataSource().empty());
        if (drag) {
            // Two drags to the left, one for each page turn: from day to week, then from week to
            // nearby.
            for (int page = 0; page < 2; ++page) {
                fx.driver.drag(*screen->dayPopViewController()->view()).to(-100, 0).to(-200, 0).release();
                fx.settle(1);
            }
        } else {
            // Goes by way of the week page, like the drags, so that the week list is asked for in
            // both runs and the wait for its rows below can end.
            screen->setSelectedIndex(1, false);
            fx.settle(1);
            screen->setSelectedIndex(2, false);
            fx.settle(1);
        }
        auto* page = screen->nearbyPopViewController();
        ASSERT_EQ(screen->selectedViewController().get(), page);
        // The week's answer may come after its page was passed.
        EXPECT_TRUE(fx.waitForServers([&] { return !screen->weekPopViewController()->dataSource().empty(); }, 30));
        // The model ends in a state of its own: no position, and not loading either, so no spinner
        // is left turning for a request that was never sent.
        EXPECT_TRUE(nearby->isWithoutPosition());
        EXPECT_FALSE(nearby->isLoading());
        EXPECT_TRUE(fx.appServer.frames(ZRCommand::NearbyPopActivities).empty()) << "nothing is near no position";
        expectEmptyTip(*page, page->locationOffView(), "ENABLE_LOCATION_TIP");
        // One picture is enough, as both ways end on the same page.
        if (!drag) {
            moretest::expectScreen(fx, "popular_nearby_location_off");
        }
        // The position source is set for the whole of the core services, not for this fixture, so
        // it is taken out before the next run or test starts.
        ZRCoreServices::setPositionSource(nullptr);
    }
}

// ---- nearby videos

TEST(KMNearbyActivitiesViewController, StartsAtAllGendersAndListStyleWhateverTheSharedModelHolds) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    moretest::resetSharedListModels(fx);
    auto model = modelOf(fx.client()->nearbyActivitiesModel());
    ASSERT_NE(model, nullptr);
    // Set before the screen exists, so that the shared model and the new screen's control
    // disagree: the model says 2 and the control starts at 0.
    model->setGender(2);

    auto screen = pf::UIViewController::create<KMNearbyActivitiesViewController>();
    EXPECT_EQ(screen->title(), pf::localizedString("NEARBY_VIDEO"));
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    // The screen works on the client's shared model, so the gender set above is the one its first
    // request will use.
    EXPECT_EQ(screen->recordModel(), model);
    auto* control = screen->activityControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->delegate(), std::static_pointer_cast<KMActivityControlDelegate>(screen));
    EXPECT_EQ(control->selectedGender(), 0);
    EXPECT_EQ(control->selectedStyle(), 0);
    EXPECT_EQ(screen->selectedStyle(), KMStyledActivitiesViewController::kListStyle);

    fx.show(screen);
    waitForPage(fx, *screen);
    auto frames = fx.appServer.frames(ZRCommand::NearbyActivities);
    ASSERT_EQ(frames.size(), 1u);
    // Read back from the request itself, so the comparison below holds for whatever page size the
    // list uses and checks the other values.
    const double pageSize = moretest::bodyOf(frames[0])->numberForKey("pageSize")->doubleValue();
    // Sex is 2 although the control shows 0: the first request goes by the model. The checks that
    // follow rest on this difference.
    expectNumbers(frames[0], {{"currentPage", 1},
                              {"pageSize", pageSize},
                              {"sex", 2},
                              {"type", 0},
                              {"longitude", kLongitude},
                              {"latitude", kLatitude}});
    EXPECT_FALSE(screen->dataSource().empty());

    // All genders, the control's own value, still reloads the list of the model's other gender.
    screen->activityControlDidChangeGender(*control, 0);
    // A new gender is measured against the model, not the control. The model has 2 and is given 0,
    // so it reloads; given 0 a second time, it has nothing to do.
    ASSERT_TRUE(fx.waitForServers(
        [&] { return fx.appServer.frames(ZRCommand::NearbyActivities).size() == 2 && loaded(model); }, 30));
    EXPECT_EQ(model->gender(), 0);
    EXPECT_EQ(moretest::bodyOf(fx.appServer.frames(ZRCommand::NearbyActivities)[1])->numberForKey("sex")->intValue(),
              0);
    // The same gender again asks for nothing.
    screen->activityControlDidChangeGender(*control, 0);
    fx.settle(1);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_EQ(fx.appServer.frames(ZRCommand::NearbyActivities).size(), 2u);
    // The reload may have brought other rows, so their pictures are waited for before the screen
    // is compared.
    ASSERT_TRUE(fx.waitForServers([&] { return picturesLoaded(*screen->tableView()); }, 30));
    fx.settle(1);
    moretest::expectScreen(fx, "nearby_list");

    // The grid from the control.
    fx.driver.tap(*control->gridButton());
    fx.settle();
    EXPECT_EQ(screen->selectedStyle(), KMStyledActivitiesViewController::kGridStyle);
    // Changing to the grid can bring other cells into view, with pictures that were not needed in
    // the list.
    ASSERT_TRUE(fx.waitForServers([&] { return picturesLoaded(*screen->tableView()); }, 30));
    fx.settle(1);
    moretest::expectScreen(fx, "nearby_grid");
}

// Covers both directions: an empty list that explains itself while there is no position, then the
// same screen and model recovering once there is one.
TEST(KMNearbyActivitiesViewController, WithoutAPositionTheListSaysLocationIsOffAndAPullAsksAgain) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    // A device that knows no position (no simulated one): every request for one is answered with none at once.
    auto noPosition = ZRLocationManager::create();
    ZRCoreServices::setPositionSource(noPosition);
    moretest::resetSharedListModels(fx);
    auto model = modelOf(fx.client()->nearbyActivitiesModel());
    auto screen = pf::UIViewController::create<KMNearbyActivitiesViewController>();
    fx.show(screen);
    // Settles instead of calling waitForPage, which needs a first page to have come and would run
    // out its 30 seconds here.
    fx.settle(1);
    EXPECT_TRUE(model->isWithoutPosition());
    EXPECT_FALSE(model->isLoading());
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::NearbyActivities).empty()) << "nothing is near no position";
    expectEmptyTip(*screen, screen->locationOffView(), "ENABLE_LOCATION_TIP");
    moretest::expectScreen(fx, "nearby_location_off");

    // Location on again (the manager without a position goes, with its updates): a pull on the list asks for the
    // position and the page again.
    ZRCoreServices::setPositionSource(nullptr);
    // Order matters: the source is unset, then the old manager is released, and then Position is
    // created, so the old manager cannot report no position over the new one.
    noPosition.reset();
    Position position;
    fx.driver.drag(*screen->tableView()).to(0, 40).to(0, 80).to(0, 120).release();
    // Asks for data as well as for the end of loading, since the model was already not loading
    // before the pull.
    ASSERT_TRUE(fx.waitForServers([&] { return model->hasData() && !model->isLoading(); }, 30));
    waitForPage(fx, *screen);
    EXPECT_FALSE(model->isWithoutPosition());
    const auto frames = fx.appServer.frames(ZRCommand::NearbyActivities);
    // The one request of the whole test: the opening sent none, and the pull sent this.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NEAR(moretest::bodyOf(frames[0])->numberForKey("latitude")->doubleValue(), kLatitude, 1e-4);
    EXPECT_FALSE(screen->dataSource().empty());
    // The tip stood in the table's footer, so with rows present another footer, or none, has to be
    // there.
    EXPECT_NE(screen->tableView()->tableFooterView(), screen->locationOffView());
}

// Time is moved on by the driver instead of being waited out. The constants of the sending class
// set how far, so the test follows if the limit or the tick changes.
TEST(KMNearbyActivitiesViewController, AFirstPageNobodyAnswersSaysSoAtTheTimeOutAndAPullAsksAgain) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    moretest::resetSharedListModels(fx);
    auto model = modelOf(fx.client()->nearbyActivitiesModel());
    fx.appServer.setHoldReplies(true); // the server takes the request and never answers it
    auto screen = pf::UIViewController::create<KMNearbyActivitiesViewController>();
    fx.show(screen);
    // The request has to be out before the clock is moved; otherwise the time passed would not
    // count against it.
    ASSERT_TRUE(fx.appServer.waitFor([&] { return fx.appServer.frames(ZRCommand::NearbyActivities).size() == 1; }));
    EXPECT_TRUE(model->isLoading());
    // The session gives the request up 25 to 30 seconds after it went out: the spinner stops and the list says why
    // it is empty.
    fx.driver.advance(ZRPacketSendBase::kTimeoutLimit + ZRPacketSendBase::kTickStep);
    // Two more ticks of room, because the session gives a request up on one of its ticks and not
    // at the exact limit.
    ASSERT_TRUE(fx.waitForServers([&] { return !model->isLoading(); }, 2 * ZRPacketSendBase::kTickStep));
    fx.settle(1);
    // The model keeps the reason as a status, which the list turns into its message; the answered
    // pull further down sets it back to 0.
    EXPECT_EQ(model->statusCode(), 302u);
    // Any state but refreshing will do: what matters is that the spinner has stopped.
    EXPECT_NE(screen->refreshControl()->state(), KMRefreshControl::kStateRefreshing);
    expectEmptyTip(*screen, screen->failureView(), "REQUEST_NOT_ANSWERED");
    moretest::expectScreen(fx, "nearby_unanswered");

    // Answered again: a pull asks for the page, and the rows take the message's place.
    fx.appServer.setHoldReplies(false);
    fx.driver.drag(*screen->tableView()).to(0, 40).to(0, 80).to(0, 120).release();
    // The model had no data until now, so hasData shows that this pull was answered and that the
    // end of loading is not the one from the time-out.
    ASSERT_TRUE(fx.waitForServers([&] { return model->hasData() && !model->isLoading(); }, 30));
    EXPECT_EQ(model->statusCode(), 0u);
    EXPECT_NE(screen->tableView()->tableFooterView(), screen->failureView());
}

// The server goes away under a list with rows: a pull asks again and the list keeps its rows and says why nothing
// came (a toast). With the connection closed (before the pull, or while the page was asked for) it says at once that
// the app is not connected; a server that took the request and never answered holds the spinner until the session
// gives the request up.
// The nearby list on the demo seed at its position, its first page shown.
struct NearbyListWithRows {
    // Owns its fixture, unlike PopSetup. Members are destroyed in reverse order, so the screen,
    // the model and the position go before the fixture they were built on.
    ShellScreenFixture fx{ShellScreenFixture::AppData::DemoSeed};
    Position position;
    std::shared_ptr<ZRActivityModel> model;
    std::shared_ptr<KMNearbyActivitiesViewController> screen;

    NearbyListWithRows() {
        moretest::resetSharedListModels(fx);
        model = modelOf(fx.client()->nearbyActivitiesModel());
        screen = pf::UIViewController::create<KMNearbyActivitiesViewController>();
        fx.show(screen);
        // A constructor cannot hold an ASSERT itself, so the tests using this check for rows
        // before they go on.
        waitForPage(fx, *screen);
    }
};

TEST(KMNearbyActivitiesViewController, ARefreshTheServerNeverAnswersKeepsTheRowsAndSaysSo) {
    // Closed: the connection is gone before the pull. ClosesWhileWaiting: it goes after the
    // request has arrived. Silent: it stays open and no answer comes.
    enum class Server { Closed, ClosesWhileWaiting, Silent };
    for (const Server server : {Server::Closed, Server::ClosesWhileWaiting, Server::Silent}) {
        const bool closed = server == Server::Closed;
        SCOPED_TRACE(closed ? "connection closed" : server == Server::Silent ? "no answer" : "closed while waiting");
        // The toast is a shared instance that outlives the fixture. Without a reset, the text or
        // state of the round before could pass for this one's, and the check for kNeverShown would
        // fail.
        KXToastView::resetSharedInstance();
        NearbyListWithRows shown;
        auto& fx = shown.fx;
        auto& model = shown.model;
        auto& screen = shown.screen;
        // Held apart from the screen, to be compared with its rows after the failed refresh.
        const auto rows = screen->dataSource();
        ASSERT_FALSE(rows.empty());
        // Forgets the request that loaded the first page, so the count of 1 below stands for the
        // pull alone.
        fx.appServer.clearFrames(ZRCommand::NearbyActivities);

        if (closed) {
            // Refusing comes before closing: the other way round, the app could connect again in
            // between.
            fx.appServer.setRefuseConnections(true);
            fx.appServer.closeConnections();
            // The pull must find the app already aware of the loss; otherwise this round would
            // turn into the one that closes while waiting.
            ASSERT_TRUE(fx.waitForServers([&] { return !fx.signedIn(); }));
        } else {
            fx.appServer.setHoldReplies(true);
        }
        const double pulled = pf::Clock::currentTime();
        fx.driver.drag(*screen->tableView()).to(0, 40).to(0, 80).to(0, 120).release();
        fx.driver.drain();
        if (!closed) {
            // Not asked of the closed round, where the refresh may already have ended by the time
            // the drag is over.
            ASSERT_TRUE(model->isLoading());
            EXPECT_EQ(screen->refreshControl()->state(), KMRefreshControl::kStateRefreshing);
        }
        if (!closed) {
            // The request has to reach the server first, so that the close further down really
            // interrupts a wait.
            ASSERT_TRUE(fx.appServer.waitFor([&] { return fx.appServer.frames(ZRCommand::NearbyActivities).size() == 1; }));
        }
        if (server == Server::Silent) {
            // Stops one tick short of the limit, where the request must still be open and no toast
            // shown.
            fx.driver.advance(ZRPacketSendBase::kTimeoutLimit - ZRPacketSendBase::kTickStep);
            fx.settle(0.1);
            EXPECT_TRUE(model->isLoading()) << "the session waits 25 to 30 seconds";
            EXPECT_EQ(KXToastView::sharedInstance()->state(), KXToastView::kNeverShown);
            // From one tick before the limit, two ticks lead to one tick past it: limit - tick + 2
            // * tick = limit + tick.
            ASSERT_TRUE(fx.waitForServers([&] { return !model->isLoading(); }, 2 * ZRPacketSendBase::kTickStep));
        } else {
            if (server == Server::ClosesWhileWaiting) {
                fx.appServer.closeConnections();
            }
            // The closed connection alone ends the wait: the pull's own frames, no time-out.
            ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return !model->isLoading(); }, 0));
            // Measured from just before the pull on the app's clock, so the drag itself is
            // included. Less than a second rules out the time-out as the cause.
            EXPECT_LT(pf::Clock::currentTime() - pulled, 1);
        }
        fx.settle(0.5);
        EXPECT_NE(screen->refreshControl()->state(), KMRefreshControl::kStateRefreshing);
        // The text separates the causes: an open but silent connection is reported as unanswered,
        // and both closed rounds as not connected.
        EXPECT_EQ(KXToastView::sharedInstance()->titleText(),
                  pf::localizedString(server == Server::Silent ? "REQUEST_NOT_ANSWERED" : "NOT_CONNECTED"));
        // A toast is on screen while it has a superview; the check after the longer settle uses
        // the same sign to see that it has gone.
        EXPECT_EQ(KXToastView::sharedInstance()->superview() != nullptr, true);
        // The rows stay; the empty list's message is not shown over them.
        EXPECT_EQ(screen->dataSource(), rows);
        EXPECT_NE(screen->tableView()->tableFooterView(), screen->failureView());
        if (server == Server::Silent) {
            moretest::expectScreen(fx, "nearby_refresh_unanswered");
        }
        // Said once: the toast goes and does not come back by itself.
        fx.settle(5);
        EXPECT_EQ(KXToastView::sharedInstance()->superview(), nullptr);
        // Puts the server back to normal: holding is turned off before the held replies are let
        // go, and connections are accepted again.
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        fx.appServer.setRefuseConnections(false);
    }
}

// The rows belong to the client's shared model and not to a screen, so a second screen can show
// them straight away without asking the server.
TEST(KMNearbyActivitiesViewController, AScreenOpenedAgainShowsWhatTheSharedModelHolds) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    moretest::resetSharedListModels(fx);
    auto first = pf::UIViewController::create<KMNearbyActivitiesViewController>();
    fx.show(first);
    waitForPage(fx, *first);
    const auto rows = first->dataSource();
    ASSERT_FALSE(rows.empty());
    // Gives up the test's own hold on the first screen; the copied rows remain for the comparison.
    first.reset();

    auto again = pf::UIViewController::create<KMNearbyActivitiesViewController>();
    fx.show(again);
    // Settling is enough, as nothing is expected from the server.
    fx.settle(1);
    EXPECT_EQ(again->dataSource(), rows);
    EXPECT_EQ(again->tableView()->numberOfRowsInSection(0), static_cast<long>(rows.size()));
    // Still the first screen's request: opening the second one sent none.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::NearbyActivities).size(), 1u);
}

// An answer that cannot be used must count as a failed refresh and not as an empty list. Each case
// starts from a list with rows, since an empty one could not show the difference.
TEST(KMNearbyActivitiesViewController, ARefreshAnsweredWithBadValuesKeepsTheRows) {
    struct Case {
        const char* what;
        const char* reply;
    };
    // The first four say success or have no readable status, and are wrong in one place each; the
    // last is well formed but reports a failure. The case with the bad header carries a valid
    // empty list, so a reader that skipped the header would wipe the rows.
    const Case cases[] = {
        {"no list", R"({"response_header":{"status":0,"errorInfo":""},"response":{}})"},
        {"a list of the wrong type", R"({"response_header":{"status":0,"errorInfo":""},"response":{"userList":"x"}})"},
        {"a response of the wrong type", R"({"response_header":{"status":0,"errorInfo":""},"response":[1]})"},
        {"a header of the wrong type", R"({"response_header":"ok","response":{"userList":[]}})"},
        {"a failure", R"({"response_header":{"status":5,"errorInfo":"busy"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NearbyListWithRows shown;
        auto& fx = shown.fx;
        auto& model = shown.model;
        auto& screen = shown.screen;
        const auto before = screen->dataSource();
        ASSERT_FALSE(before.empty());

        // Set after the first page has come, so the rows were loaded from the server's usual
        // answer and only the refresh gets this one.
        fx.appServer.setReply(ZRCommand::NearbyActivities, c.reply);
        // Asks the model directly, because the subject is the handling of the answer and not the
        // pull.
        model->loadFirstPage();
        ASSERT_TRUE(fx.waitForServers(
            [&] { return fx.appServer.frames(ZRCommand::NearbyActivities).size() == 2 && !model->isLoading(); }, 30));
        fx.settle(1);
        // Rows and table are both compared, so neither the list's data nor what the table shows of
        // it may have changed.
        EXPECT_EQ(screen->dataSource(), before);
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), static_cast<long>(before.size()));
    }
}

} // namespace
