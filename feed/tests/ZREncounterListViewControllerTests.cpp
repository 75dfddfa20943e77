// The encounter list on the demo seed: its request, the spinner in the bar while it is out, the videos in rows of
// three, and what each kind of answer does to the rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/model/ZRMovie.h"
#include "core/packets/ZRCommand.h"
#include "feed/lists/activity/ZRUserActivityGridCell.h"
#include "feed/pages/more/ZREncounterListViewController.h"
#include "feed/tests/MoreTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;
using moretest::picturesLoaded;

// Reduces the data source to the length of each row, so seven videos read as 3, 3, 1 and an empty
// list as an empty vector.
std::vector<std::size_t> rowSizes(const ZREncounterListViewController& screen) {
    std::vector<std::size_t> sizes;
    for (const auto& row : screen.dataSource()) {
        sizes.push_back(row.size());
    }
    return sizes;
}

// The bar's right item shows either the spinner or the refresh button as its custom view, so the
// tests read the screen's state from it. Null stands for no item or no custom view.
pf::UIView* rightItem(ZREncounterListViewController& screen) {
    auto item = screen.navigationItem().rightBarButtonItem();
    return item ? item->customView().get() : nullptr;
}

// The refresh button, when the bar shows it.
pf::UIButton* refreshButton(ZREncounterListViewController& screen) {
    // A null view casts to null, and a button with another picture is turned down, so a non-null
    // result means the screen has finished asking.
    auto* button = dynamic_cast<pf::UIButton*>(rightItem(screen));
    return button && button->imageForState(pf::UIControlStateNormal) ==
                         pf::UIImage::imageNamed(ZREncounterListViewController::kRefreshImageName)
               ? button
               : nullptr;
}

// The screen shown once its first answer (the seed's seven videos) has come.
std::shared_ptr<ZREncounterListViewController> showLoaded(ShellScreenFixture& fx) {
    auto screen = pf::UIViewController::create<ZREncounterListViewController>();
    fx.show(screen);
    // The checks here are EXPECT because a fatal ASSERT returns without a value and needs a void
    // function. The refresh button marks the end of the request; the pictures arrive separately
    // and get a wait of their own.
    EXPECT_TRUE(fx.waitForServers([&] { return refreshButton(*screen) != nullptr; }, 30));
    EXPECT_TRUE(fx.waitForServers([&] { return picturesLoaded(*screen->tableView()); }, 30));
    fx.settle(1);
    return screen;
}

TEST(ZREncounterListViewController, ShowsTheSpinnerWhileAskingThenSevenVideosInRowsOfThree) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    // Replies are held before the screen is shown, because showing it sends the request; held any
    // later, the answer could arrive before the spinner is checked.
    fx.appServer.setHoldReplies(true);
    auto screen = pf::UIViewController::create<ZREncounterListViewController>();
    EXPECT_EQ(screen->title(), pf::localizedString("HAVE_AN_EXCHANGE"));
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    EXPECT_EQ(screen->pageHeight(), gScreenBounds.size.height - 64);
    fx.show(screen);
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::EncounterActivities).size() == 1; }, 30));
    fx.settle(0.5);

    // The request: no body to speak of.
    const auto frame = fx.appServer.frames(ZRCommand::EncounterActivities)[0];
    // An empty body and an empty JSON object are both accepted; an object with a member in it
    // fails.
    if (!frame.body.empty()) {
        auto body = moretest::bodyOf(frame);
        ASSERT_NE(body, nullptr) << frame.body;
        EXPECT_TRUE(body->empty()) << frame.body;
    }
    // The spinner stands in for the refresh button while the request is out.
    EXPECT_EQ(rightItem(*screen), screen->activityIndicatorView());
    ASSERT_NE(screen->activityIndicatorView(), nullptr);
    EXPECT_TRUE(screen->activityIndicatorView()->isAnimating());
    EXPECT_EQ(screen->activityIndicatorView()->activityIndicatorViewStyle(), pf::UIActivityIndicatorViewStyleWhite);
    EXPECT_TRUE(screen->dataSource().empty());

    // Holding ends first, so later requests are answered directly, and then the reply already
    // waiting is let go.
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return refreshButton(*screen) != nullptr; }, 30));
    EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(screen->activityIndicatorView()->isHidden());
    EXPECT_EQ(refreshButton(*screen)->imageForState(pf::UIControlStateHighlighted),
              pf::UIImage::imageNamed(ZREncounterListViewController::kRefreshHighlightedImageName));

    EXPECT_EQ(rowSizes(*screen), (std::vector<std::size_t>{3, 3, 1}));
    auto* table = screen->tableView();
    EXPECT_EQ(table->frame(), screen->bounds());
    EXPECT_EQ(table->rowHeight(), 107);
    EXPECT_EQ(table->separatorStyle(), pf::UITableViewCellSeparatorStyleNone);
    EXPECT_EQ(table->backgroundColor(), gColorBackground);
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    for (long row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        auto* cell = dynamic_cast<ZRUserActivityGridCell*>(table->cellForRowAtIndexPath(pf::NSIndexPath{0, row}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), ZREncounterListViewController::kCellIdentifier);
        // Each cell holds the same videos as its entry of the data source, which ties table row n
        // to entry n.
        EXPECT_EQ(cell->movies(), screen->dataSource()[static_cast<std::size_t>(row)]);
        EXPECT_EQ(cell->viewController(), screen.get());
    }
    // The videos in the server's order.
    EXPECT_EQ(screen->dataSource()[0][0]->videoTitle(), "Morning run");

    // The pictures load after the rows appear, so without this wait the golden would depend on
    // timing.
    ASSERT_TRUE(fx.waitForServers([&] { return picturesLoaded(*table); }, 30));
    fx.settle(1);
    moretest::expectScreen(fx, "encounter_list");
}

// Each case loads the seven videos afresh, changes the server's answer and refreshes by the
// button. A status of 0 with a videoList array replaces the rows, even when the array is empty;
// the other answers leave 3, 3, 1 in place.
TEST(ZREncounterListViewController, ARefreshReplacesTheRowsOnlyWithAListOfVideos) {
    // The text stops right after the response key, so each case adds the response value and one
    // more brace to close the outer object.
    const std::string ok = R"({"response_header":{"status":0,"errorInfo":""},"response":)";
    struct Case {
        const char* what;
        std::string reply;
        std::vector<std::size_t> rows;
    };
    const std::vector<std::size_t> kept{3, 3, 1};
    // The same video four times gives rows of 3 and 1, so equal ids are not merged. Mixed with a
    // number, a string and a null it gives a single row of one.
    const std::string video = R"({"videoId":901,"url":"http://127.0.0.1:9/v/901.mp4","title":"Lone"})";
    const Case cases[] = {
        {"an empty list empties it", ok + R"({"videoList":[]}})", {}},
        {"four videos", ok + "{\"videoList\":[" + video + "," + video + "," + video + "," + video + "]}}", {3, 1}},
        {"entries of the wrong type are skipped", ok + "{\"videoList\":[1,\"x\",null," + video + "]}}", {1}},
        {"a failure keeps them", R"({"response_header":{"status":3,"errorInfo":"busy"}})", kept},
        {"no list keeps them", ok + "{}}", kept},
        {"a list of the wrong type keeps them", ok + R"({"videoList":{"videoId":1}}})", kept},
        {"a response of the wrong type keeps them", ok + "[1,2]}", kept},
        {"a header of the wrong type keeps them", R"({"response_header":"ok","response":{"videoList":[]}})", kept},
        {"no JSON keeps them", "not json", kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        auto screen = showLoaded(fx);
        ASSERT_EQ(rowSizes(*screen), kept);

        fx.appServer.setReply(ZRCommand::EncounterActivities, c.reply);
        // Holding the reply leaves time to see the spinner take the button's place again during a
        // refresh.
        fx.appServer.setHoldReplies(true);
        fx.driver.tap(*refreshButton(*screen));
        ASSERT_TRUE(
            fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::EncounterActivities).size() == 2; }, 30));
        EXPECT_EQ(rightItem(*screen), screen->activityIndicatorView());
        EXPECT_TRUE(screen->activityIndicatorView()->isAnimating());
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        // The button's return marks the answer as handled, and the count of 2 checks that the
        // refresh did not lead to a third request.
        ASSERT_TRUE(fx.waitForServers(
            [&] { return fx.appServer.frames(ZRCommand::EncounterActivities).size() == 2 && refreshButton(*screen); },
            30));
        fx.settle(1);
        EXPECT_EQ(rowSizes(*screen), c.rows);
        // The table is checked besides the data source, since a change of the data without a
        // reload would show here as differing counts.
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), static_cast<long>(c.rows.size()));
    }
}

} // namespace
