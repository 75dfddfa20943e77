/*
 * Runs the movie controller through presentation, playback and dismissal, with a one-second clip
 * opened as a file or served by a fake HTTP server. The fixture writes the clip, sets up the
 * routes and shows a window; one table of URLs then goes through the same timeline. The cases
 * share the root controller and the server, so each must end with nothing presented, and the
 * requests add up over the whole table.
 */
#include <gtest/gtest.h>

#include "platform/av/core/playback/AVPlayer.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/av/ui/AVPlayerLayer.h"
#include "platform/av/ui/MPMoviePlayerViewController.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/net/URL.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeMediaBackend::install();
        MediaFixtures::Clip clip;
        clip.frames = 30; // 1 s
        ASSERT_TRUE(MediaFixtures::writeCameraClip(home.file("clip.mp4"), clip));
        // The server hands out the bytes of the same clip, so the file and server cases can share
        // their timings.
        server.route("/clip.mp4", FakeHttpServer::Response::text(200, *FileUtil::readFile(home.file("clip.mp4"))));
        server.route("/gone.mp4", FakeHttpServer::Response::text(404, "gone"));
        // Status 200 with a body passes the checks of the fetch, so this case fails only when the
        // player tries to open the saved file.
        server.route("/text.mp4", FakeHttpServer::Response::text(200, "not a movie"));
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver.drain();
    }
    void TearDown() override { MediaBackend::setShared(nullptr); }

    TempHome home;
    UIDriver driver;
    FakeHttpServer server;
    std::shared_ptr<UIWindow> window = UIView::create<UIWindow>(UIScreen::mainScreen().bounds());
    std::shared_ptr<UIViewController> root = UIViewController::create();
};

// The movie plays once, from a file or fetched from a server, then the player dismisses itself; what cannot be
// fetched or opened dismisses it at once. The fetched copy goes with the controller.
TEST_F(MoviePlayerTest, PlaysOnceThenDismisses) {
    struct Case {
        const char* name;
        std::string url;
        bool plays;
    };
    const Case cases[] = {
        {"file", "file://" + home.file("clip.mp4"), true},
        {"server", server.url("/clip.mp4"), true},
        {"missing file", "file://" + home.file("missing.mp4"), false},
        {"not found", server.url("/gone.mp4"), false},
        {"not a movie", server.url("/text.mp4"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = MPMoviePlayerViewController::createWithContentURL(URL::create(c.url));
        ASSERT_TRUE(movie);
        // Watches the controller's lifetime without prolonging it.
        std::weak_ptr<MPMoviePlayerViewController> weak = movie;
        presentMoviePlayerViewControllerAnimated(*root, movie);
        EXPECT_EQ(root->presentedViewController(), movie.get());
        driver.advance(0.45); // presented: the view has appeared
        // Waits for whichever outcome comes first, a player or a dismissal, as a fetch takes a
        // number of loop turns that the test doesn't know.
        ASSERT_TRUE(driver.loop().runMainUntil([&] { return movie->player() || movie->isBeingDismissed(); }));
        driver.drain();
        if (!c.plays) {
            EXPECT_FALSE(movie->player());
            // Gives the dismissal animation time to finish before the root is checked.
            driver.advance(0.45);
            EXPECT_EQ(root->presentedViewController(), nullptr);
            continue;
        }
        ASSERT_TRUE(movie->player());
        EXPECT_EQ(movie->player()->rate(), 1);
        EXPECT_EQ(static_cast<AVPlayerLayer*>(movie->view()->layer())->player(), movie->player());
        // Copied, because the path is still needed after the controller has been released.
        std::string played = movie->moviePath();
        EXPECT_TRUE(FileUtil::exists(played));
        // 0.9 s stays short of the end of the one-second clip; the further 0.15 s makes 1.05 s and
        // passes it.
        driver.advance(0.9);
        EXPECT_EQ(root->presentedViewController(), movie.get());
        driver.advance(0.15); // the end: paused there, and the dismissal runs
        EXPECT_EQ(movie->player()->rate(), 0);
        EXPECT_EQ(CMTimeCompare(movie->player()->currentTime(), CMTimeMake(1, 1)), 0);
        driver.advance(0.45);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        driver.advance(2); // once only
        EXPECT_EQ(CMTimeCompare(movie->player()->currentTime(), CMTimeMake(1, 1)), 0);
        // This is the test's last strong reference, so the weak one expires only if no callback or
        // observer still holds the controller.
        movie.reset();
        driver.drain();
        EXPECT_TRUE(weak.expired());
        // rfind with position 0 tests for a prefix. A "file:" URL gives true, as the original clip
        // must survive; a server URL gives false, as the fetched copy must be gone.
        EXPECT_EQ(FileUtil::exists(played), c.url.rfind("file:", 0) == 0);
    }
    // One request for each of the three server URLs: nothing is retried, and the file cases ask
    // the server for nothing.
    EXPECT_EQ(server.requests().size(), 3u);
}

} // namespace
} // namespace pf
