// The activity lists as a person sees them, on the demo seed: an empty list with its placeholder, the followed
// feed in both styles, a popular grid with its badges.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/model/ZRFollowingActivityModel.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRPopActivityModel.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "feed/lists/activity/KMStyledActivitiesViewController.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/activity/ZRPopActivityListView.h"
#include "feed/lists/activity/ZRUserActivityGridCell.h"
#include "feed/tests/FeedListTestKit.h"
#include "feed/tests/FeedTestKit.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/ZRSnapshotView.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using feedtest::picturesLoaded;

using apptest::Position;
using apptest::ShellScreenFixture;

using feedtest::goldens;

// Described and drawn once every picture the screen asked for is in: the rows' pictures come first, the praiser
// strip's avatars and the posters' own after them.
void expectScreen(ShellScreenFixture& fx, const std::string& name) {
    // A failed ASSERT returns from this helper only; the calling test carries on, without the
    // golden comparisons for this name.
    ASSERT_TRUE(fx.waitForPictures()) << name;
    // One name keys both goldens: "styled_empty" for the text description and "styled_empty@2" for
    // the picture rendered at scale 2.
    KM_EXPECT_TEXT_GOLDEN(goldens(), name, fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), name + "@2", pf::Renderer::render(2));
    fx.driver.screenshot(name, 2);
}

// A styled screen of its own model, shown and loaded.
std::shared_ptr<KMStyledActivitiesViewController> showStyled(ShellScreenFixture& fx,
                                                             const std::shared_ptr<KMRecordModel>& model) {
    auto screen = pf::UIViewController::create<KMStyledActivitiesViewController>();
    auto placeholder = KMEmptyTipView::create();
    placeholder->setText("No videos here yet");
    screen->setPlaceholderView(placeholder);
    // Placeholder and model are both attached before the screen is shown, and no explicit load
    // follows: the wait below relies on the screen starting it.
    screen->setRecordModel(model);
    fx.show(screen);
    // Waits on the page number instead of on records, so a page that lists nobody also ends the
    // wait. These are EXPECTs because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(fx.waitForServers([&] { return model->currentPage() > 0 && !model->isLoading(); }, 30));
    // Has to follow the page wait: picturesLoaded looks at visible cells only and is true at once
    // for a table that has none yet.
    EXPECT_TRUE(fx.waitForServers([&] { return picturesLoaded(*screen->tableView()); }, 30));
    fx.settle(2);
    return screen;
}

TEST(FeedListGoldens, AnEmptyListShowsItsPlaceholder) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    // The reply has to be in place before showStyled, which brings the screen up and waits for its
    // load.
    fx.appServer.setReply(ZRCommand::DayPopActivities, feedtest::usersReplyOf(""));
    auto screen = showStyled(fx, ZRPopActivityModel::initWithPopType(0));
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    // Compares pointers: the footer must be the very view that showStyled handed over.
    EXPECT_EQ(screen->tableView()->tableFooterView(), screen->placeholderView());
    expectScreen(fx, "styled_empty");
}

TEST(FeedListGoldens, TheFollowedFeedInBothStyles) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    auto model = ZRFollowingActivityModel::init();
    auto screen = showStyled(fx, model);
    auto* table = screen->tableView();
    // Two different rows are photographed below, one with praisers and one without.
    ASSERT_GE(table->numberOfRowsInSection(0), 2);

    // The rows of the video with the most praisers and of one with none, each scrolled to the top.
    long most = -1, none = -1;
    std::size_t mostPraisers = 0;
    // The index into the data source later serves as the row number in section 0, so this search
    // relies on list style showing one record per row.
    for (long row = 0; row < static_cast<long>(screen->dataSource().size()); ++row) {
        auto user = std::dynamic_pointer_cast<ZRUser>(screen->dataSource()[row]);
        // Skips records that are not users or have no video, since front() on an empty list is
        // undefined.
        if (!user || user->aryVideos().empty()) {
            continue;
        }
        const std::size_t praisers = user->aryVideos().front()->praisers().size();
        // The first usable row is taken whatever its count; after that only a strictly larger
        // count replaces it, so the earliest row wins a tie. Counts of 9, 0, 2, 1 give most = 0
        // and none = 1.
        if (most < 0 || praisers > mostPraisers) {
            most = row;
            mostPraisers = praisers;
        }
        if (praisers == 0 && none < 0) {
            none = row;
        }
    }
    ASSERT_GE(most, 0);
    EXPECT_EQ(mostPraisers, 9u);
    ASSERT_GE(none, 0);
    // The praised row from its bottom (title, buttons, the praiser strip), the other one from its top.
    struct Shot {
        long row;
        pf::UITableViewScrollPosition position;
        const char* name;
    };
    for (const Shot& shot : {Shot{most, pf::UITableViewScrollPositionBottom, "styled_followed_list_praised"},
                             Shot{none, pf::UITableViewScrollPositionTop, "styled_followed_list_unpraised"}}) {
        const std::string name = shot.name;
        // Jumps without animation. The scroll can bring in cells whose pictures were not needed
        // before, hence the new wait after it.
        table->scrollToRowAtIndexPath(pf::NSIndexPath{0, shot.row}, shot.position, false);
        EXPECT_TRUE(fx.waitForServers([&] { return picturesLoaded(*table); }, 30));
        fx.settle(2);
        expectScreen(fx, name);
    }

    // Switched only after the list shots, because the row numbers found above belong to the list
    // layout. The table pointer taken earlier is used again, so the screen must keep the same
    // table across styles.
    screen->setSelectedStyle(KMStyledActivitiesViewController::kGridStyle);
    EXPECT_TRUE(fx.waitForServers([&] { return picturesLoaded(*table); }, 30));
    fx.settle(2);
    expectScreen(fx, "styled_followed_grid");
}

TEST(FeedListGoldens, APopularGridWearsItsBadges) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    // The port is read from the running picture server, so the clip and poster links in the reply
    // lead to this fixture's own server.
    const std::string media = "http://127.0.0.1:" + std::to_string(fx.pictureServer.port());
    const char* titles[] = {"Sea at dawn",    "Colour bars",  "Morning run", "Harbour lights",
                            "Rooftop garden", "Rainy street", "First snow",  "Night market",
                            "Kite festival",  "Old town",     "Late train",  "Quiet lake"};
    std::string users;
    for (int i = 0; i < 12; ++i) {
        // Twelve videos share three clips: i = 0, 1, 2, 3 gives clips 1, 2, 3, 1.
        const std::string clip = std::to_string(i % 3 + 1);
        // The comma goes before each entry except the first, which keeps the joined list valid
        // JSON. User ids run from 40 to 51 and video ids from 700 to 711.
        users += std::string(i ? "," : "") + "{\"userId\":" + std::to_string(40 + i) + ",\"petName\":\"Pop " +
                 std::to_string(i + 1) + "\",\"videoList\":[{\"videoId\":" + std::to_string(700 + i) + ",\"url\":\"" +
                 media + "/v/clip" + clip + ".mp4\",\"videoPic\":\"" + media + "/v/clip" + clip +
                 ".jpg\",\"title\":\"" + titles[i] + "\"}]}";
    }
    fx.appServer.setReply(ZRCommand::DayPopActivities, feedtest::usersReplyOf(users));

    auto host = pf::UIViewController::create<ZRViewController>();
    fx.show(host);
    // Created after the host is shown, so it takes the size the host has on screen.
    auto view = KMWaterfallView::create<ZRPopActivityListView>(host->bounds(), host);
    host->view()->addSubview(view);
    view->setSelectedStyleIndex(ZRStyledActivityListView::kGridStyle);
    auto model = ZRPopActivityModel::initWithPopType(0);
    view->setRecordModel(model);
    // Here the test drives the view directly and starts the load itself, after the reply, the
    // style and the model are set.
    model->loadFirstPage();
    ASSERT_TRUE(fx.waitForServers([&] { return model->records().size() == 12 && !model->isLoading(); }, 30));
    ASSERT_TRUE(fx.waitForServers([&] { return picturesLoaded(*view->tableView()); }, 30));
    fx.settle(2);
    // Twelve records at three tiles to a row make four rows.
    ASSERT_EQ(view->tableView()->numberOfRowsInSection(0), 4);
    expectScreen(fx, "popular_grid");
}

} // namespace
