// The activity detail screen: made for a video it asks for the video and takes its author's nick name as its
// title; made for a user it shows the user's first video without asking, and nothing for a user without videos.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/model/ZRActivityDetailModel.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/discovery/discover/ZRActivityDetailView.h"
#include "feed/discovery/discover/ZRActivityDetailViewController.h"
#include "feed/tests/MoreTestKit.h"
#include "platform/foundation/Dictionary.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;

TEST(ZRActivityDetailViewController, MadeForAVideoItAsksAtOnceAndTakesItsAuthorsNameOnTheReply) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    // Replies are held before the screen is made, because making it sends the request. Otherwise
    // the reply could come before the loading state and the empty title are checked.
    fx.appServer.setHoldReplies(true);
    auto screen = ZRActivityDetailViewController::createWithMovieId(501);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    EXPECT_NE(screen->navigationItem().leftBarButtonItem(), nullptr);
    ASSERT_NE(screen->model(), nullptr);
    EXPECT_EQ(screen->model()->movieId(), 501u);
    EXPECT_TRUE(screen->model()->isLoading()) << "asked before it shows";
    // The request itself still reaches the server while its reply is held, so its body can be read
    // here, before the screen has been shown.
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::ActivityDetail).size() == 1; }, 30));
    auto body = moretest::bodyOf(fx.appServer.frames(ZRCommand::ActivityDetail)[0]);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->longLongForKey("videoId"), 501);
    // Compared with a tolerance, since a decimal coordinate has no exact binary form.
    EXPECT_NEAR(body->doubleForKey("latitude"), 31.23, 1e-4);

    fx.show(screen);
    fx.settle(0.5);
    auto* list = screen->listView();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->superview(), screen->view().get());
    EXPECT_EQ(list->frame(), screen->bounds());
    EXPECT_EQ(list->recordModel(), screen->model());
    EXPECT_EQ(screen->title(), "") << "no title before the reply";

    // Holding is turned off before the release, so that replies to later requests are not held in
    // their turn.
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return screen->model()->hasData(); }, 30));
    EXPECT_EQ(screen->title(), "Ann");
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
    ASSERT_TRUE(fx.waitForServers([&] { return moretest::picturesLoaded(*list->tableView()); }, 30));
    // The avatars too (the author's and the likers').
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle(1);
    ASSERT_TRUE(fx.fence(0));
    // Counted at the very end: neither showing the screen nor the arrival of the reply may have
    // led to a second request for the video.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::ActivityDetail).size(), 1u);
    moretest::expectScreen(fx, "activity_detail");
}

TEST(ZRActivityDetailViewController, MadeForAUserItShowsTheFirstVideoWithoutAskingAndNothingWithoutOne) {
    // The two cases differ in whether the user has a video; the rows and the title follow from
    // that.
    struct Case {
        const char* what;
        bool withVideo;
        long rows;
        const char* title;
    };
    const Case cases[] = {{"a user with a video", true, 1, "Kim"}, {"a user without videos", false, 0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        auto user = feedtest::userRecord(feedtest::userJson(31, "Kim", c.withVideo, 0, "Beach day"));
        ASSERT_NE(user, nullptr);
        auto screen = ZRActivityDetailViewController::createWithUser(user);
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
        // Without a video there is nothing to make a model for, so the screen must get along with
        // a null model from here on.
        EXPECT_EQ(screen->model() != nullptr, c.withVideo);
        fx.show(screen);
        fx.settle(1);
        // The user's name becomes the title only together with a video: "Kim" has the same name in
        // both cases, and the second one shows an empty title.
        EXPECT_EQ(screen->title(), c.title);
        auto* table = screen->listView()->tableView();
        ASSERT_EQ(table->numberOfRowsInSection(0), c.rows);
        if (c.rows > 0) {
            auto* cell = dynamic_cast<ZRActivityCell*>(table->cellForRowAtIndexPath({0, 0}));
            ASSERT_NE(cell, nullptr);
            // Compares pointers: the cell shows the very record that was handed to the screen, and
            // that record's first video, not ones fetched or built anew.
            EXPECT_EQ(cell->user(), user);
            EXPECT_EQ(cell->movie(), user->aryVideos().front());
        }
        // Read after the screen has been shown and settled, so a request made on appearance would
        // be seen as well as one made on creation.
        EXPECT_TRUE(fx.appServer.frames(ZRCommand::ActivityDetail).empty());
    }
}

} // namespace
