// The about screen (version row, version check, product site), the web page screen and the terms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/testing/ShellScreenFixture.h"
#include "core/packets/ZRCommand.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/URL.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/ServerGate.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/kit/UITextView.h"
#include "social/about/AboutViewController.h"
#include "social/about/TermsViewController.h"
#include "social/about/WebViewController.h"
#include "social/tests/AboutTestKit.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using abouttest::AboutTest;

// Builds a response from an action and optional raw bytes, where Response::text builds one from a
// status and a body. The raw argument stays empty for a stall or a reset; only the Raw action is
// given bytes in these tests.
pf::FakeHttpServer::Response answer(pf::FakeHttpServer::Action action, const std::string& raw = {}) {
    pf::FakeHttpServer::Response response;
    response.action = action;
    response.raw = raw;
    return response;
}
using abouttest::goldens;
using apptest::StandInScreen;

// Puts the about screen on the navigation stack for a test and finds its rows. The web page tests
// derive from it too, mainly for the activity check.
class AboutScreenTest : public AboutTest {
protected:
    std::shared_ptr<AboutViewController> pushAbout() {
        fx.show(StandInScreen::make("SystemSettingViewController"));
        auto about = AboutViewController::create();
        fx.navigation->pushViewController(about, false);
        fx.settle(1);
        return about;
    }
    // The three rows share section 0 in a fixed order: 0 is the version, 1 the check, 2 the site.
    pf::UITableViewCell* row(AboutViewController& about, long index) {
        return about.tableView()->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(index, 0));
    }
    // The flag belongs to the application, not to one page, so it tells whether anything at all
    // has left the network indicator on.
    static bool activityShown() { return pf::UIApplication::sharedApplication().isNetworkActivityIndicatorVisible(); }
};

TEST_F(AboutScreenTest, ShowsTheVersionOverTheCheckAndTheSiteRows) {
    // Gives the bundle's version key a known value, so that neither the row nor the goldens depend
    // on the number in the real Info.plist.
    pf::InfoKey version("CFBundleShortVersionString", "2.4.1");
    auto about = pushAbout();
    EXPECT_EQ(about->currentVersion(), "2.4.1");
    EXPECT_EQ(about->tableView()->numberOfRowsInSection(0), 3);
    auto* versionRow = row(*about, 0);
    ASSERT_NE(versionRow, nullptr);
    EXPECT_EQ(versionRow->textLabel()->text(), pf::localizedString("VERSION"));
    EXPECT_EQ(versionRow->detailTextLabel()->text(), "2.4.1");
    EXPECT_EQ(versionRow->selectionStyle(), pf::UITableViewCellSelectionStyleNone);
    EXPECT_EQ(row(*about, 1)->textLabel()->text(), pf::localizedString("CHECK_NEW_VERSION"));
    EXPECT_EQ(row(*about, 2)->textLabel()->text(), pf::localizedString("OFFICIAL_WEBSITE"));
    EXPECT_EQ(row(*about, 2)->accessoryType(), pf::UITableViewCellAccessoryDisclosureIndicator);
    EXPECT_NE(fx.driver.findText(pf::localizedString("COPYRIGHT_DECLARATION")), nullptr);
    // Both goldens are taken before the tap below, so they record the screen as it first opens:
    // once as described text, once as an image rendered at scale 2.
    KM_EXPECT_TEXT_GOLDEN(goldens(), "about", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "about@2", pf::Renderer::render(2));
    fx.driver.screenshot("about", 2);

    // The version row does nothing and is not left selected; nothing is sent.
    fx.driver.tap(*versionRow);
    fx.settle(1);
    EXPECT_EQ(fx.navigation->viewControllers().size(), 2u);
    EXPECT_EQ(about->tableView()->indexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(waiting());
    // frameCount waits another second before it counts, so a request sent late would be caught as
    // well. The session's own check was cleared away by the fixture's constructor, which is what
    // makes zero the right number here.
    EXPECT_EQ(frameCount(ZRCommand::CheckVersion), 0u);
}

// Each case runs one whole check: the reply is held, the row tapped, the waiting state looked at,
// the reply released and the outcome read.
TEST_F(AboutScreenTest, TheCheckComparesVersionsFieldByFieldAsTheApplicationDelegateDoes) {
    struct Case {
        const char* current;
        const char* server; // the reply's version
        bool upToDate;      // "UP_TO_DATE" shown; else the indicator closes silently
    };
    // The fields compare as numbers from the left. For 1.9 against 1.10 the first fields are equal
    // and 9 is less than 10, so the server is newer, although as text or as a decimal 1.10 would
    // come first. For 1.9 against 1.9.1 the extra field makes the server newer.
    const Case cases[] = {
        {"1.9", "1.10", false}, // newer: the delegate offers it
        {"1.10", "1.9", true},
        {"1.9", "1.9", true},
        {"1.9", "1.9.1", false},
    };
    // Called once, outside the loop: each call adds observers, so calling it for every case would
    // record one reply several times and the waits for exactly one message would fail.
    recordFinalMessages({"kCheckVersionOK", "kCheckVersionFailed"});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " against " + c.server);
        pf::InfoKey version("CFBundleShortVersionString", c.current);
        auto about = pushAbout();
        // Cleared after the screen is pushed, so that only frames sent from here on count towards
        // the single request expected below.
        fx.appServer.clearFrames();
        finalMessages.clear();
        fx.appServer.setReply(ZRCommand::CheckVersion,
                              reply(0, std::string(R"({"version":")") + c.server + R"(","description":"New"})"));
        // Must be set before the tap. With the reply held the check stays in flight, and the
        // indicator and isChecking can be looked at without racing the server.
        fx.appServer.setHoldReplies(true);
        fx.driver.tap(*row(*about, 1));
        EXPECT_TRUE(waiting());
        EXPECT_TRUE(about->isChecking());
        EXPECT_EQ(about->tableView()->indexPathForSelectedRow(), std::nullopt) << "deselected at once";
        // The request has to have reached the server before the release below, or there would be
        // no held reply to let go.
        ASSERT_TRUE(waitUntil([&] { return fx.appServer.frames(ZRCommand::CheckVersion).size() == 1; }));
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        // The recorder reads the screen in a block queued on the main queue by the notification,
        // so the message is what remains after the screen's own handlers have run.
        ASSERT_TRUE(waitUntil([&] { return finalMessages.size() == 1; }));
        // Empty means that neither the indicator nor a toast had text at that moment. The toast
        // comes only afterwards, which is why it is awaited separately.
        EXPECT_EQ(finalMessages[0], "") << "the indicator closes";
        if (c.upToDate) {
            // The answer is a toast once the indicator has gone, as long as the app's other toasts: still there a
            // second and a half later.
            ASSERT_TRUE(fx.driver.waitFor([&] { return toastText() == pf::localizedString("UP_TO_DATE"); }, 2));
            EXPECT_FALSE(waiting());
            fx.driver.screenshot("up-to-date", 2);
            fx.driver.advance(1.5);
            EXPECT_EQ(toastText(), pf::localizedString("UP_TO_DATE"));
        }
        EXPECT_FALSE(about->isChecking()) << "the observers leave with the reply";
        // One bare request.
        ASSERT_EQ(fx.appServer.frames(ZRCommand::CheckVersion).size(), 1u);
        // The empty body shows that the application does not send its version: the server just
        // names its own and the comparison is made on this side.
        EXPECT_EQ(fx.appServer.frames(ZRCommand::CheckVersion)[0].body, "");
        // Gives the toast time to go before the next case. The recorder falls back on the toast's
        // text, so one still showing would be taken for the next reply's message and break the
        // check for an empty one.
        fx.settle(3);
        EXPECT_FALSE(waiting());
    }
}

TEST_F(AboutScreenTest, AFailedOrWronglyTypedCheckClosesTheIndicatorAndLaterRepliesAreNotHeard) {
    recordFinalMessages({"kCheckVersionOK", "kCheckVersionFailed"});
    pf::InfoKey version("CFBundleShortVersionString", "1.9");
    auto about = pushAbout();
    // An empty message means that no toast is looked for, as after the refused check.
    struct Case {
        const char* body;
        const char* message;
    };
    // Needs a name of its own because the cases keep pointers into it through c_str(); it has to
    // outlive them.
    const std::string upToDate = pf::localizedString("UP_TO_DATE");
    // The first reply is a refusal with status 5. The others have status 0 but no usable version:
    // an array, a null, and a string where the response object belongs. Those count as nothing
    // newer, so the screen says it is up to date.
    const Case cases[] = {
        {R"({"response_header":{"status":5,"errorInfo":"busy"},"response":{}})", ""},
        {R"({"response_header":{"status":0,"errorInfo":""},"response":{"version":["2.0"]}})", upToDate.c_str()},
        {R"({"response_header":{"status":0,"errorInfo":""},"response":{"version":null}})", upToDate.c_str()},
        {R"({"response_header":{"status":0,"errorInfo":""},"response":"2.0"})", upToDate.c_str()},
    };
    // One screen serves all the cases, so every check must end completely for the next tap to
    // start another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        finalMessages.clear();
        fx.appServer.setReply(ZRCommand::CheckVersion, c.body);
        fx.driver.tap(*row(*about, 1));
        ASSERT_TRUE(waitUntil([&] { return finalMessages.size() == 1; }));
        EXPECT_EQ(finalMessages[0], "") << "the indicator closes without a message of its own";
        if (*c.message) {
            EXPECT_TRUE(fx.driver.waitFor([&] { return toastText() == c.message; }, 2)) << "the toast tells";
        }
        EXPECT_FALSE(about->isChecking());
        // Longer than the toast's stay, so the next case starts with neither toast nor indicator
        // on the screen.
        fx.settle(4);
        EXPECT_FALSE(waiting());
    }
    // A reply nobody asked for (the session's own check) now finds the screen idle.
    pf::NotificationCenter::defaultCenter().postNotification("kCheckVersionOK");
    // Both outcomes are posted by hand without a request. The screen observes them only while a
    // check of its own runs, so neither may bring the indicator back.
    pf::NotificationCenter::defaultCenter().postNotification("kCheckVersionFailed");
    fx.settle(1);
    EXPECT_FALSE(waiting());
}

TEST_F(AboutScreenTest, TheSiteRowOpensTheProductSiteTitledByThePagesOwnTitle) {
    pf::FakeHttpServer site;
    // The title has a line break, a tab and runs of spaces. Trimmed at the ends and with each
    // inner run made one space, it becomes the "Kemmo short videos" expected below.
    site.route("/", pf::FakeHttpServer::Response::text(
                        200, "<html><head><title>\n  Kemmo \t short   videos </title></head></html>"));
    // The base is stored without its final slash, cut off by the substr. The page's address is
    // nevertheless expected to equal site.url("/"), so the slash is supplied when the site row
    // opens it.
    pf::InfoKey base(AboutViewController::kWebSiteBaseURLKey, site.url("/").substr(0, site.url("/").size() - 1));
    auto about = pushAbout();
    fx.driver.tap(*row(*about, 2));
    fx.settle(1);
    ASSERT_EQ(fx.navigation->viewControllers().size(), 3u);
    auto* page = dynamic_cast<WebViewController*>(fx.navigation->topViewController());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->url(), nullptr);
    EXPECT_EQ(page->url()->absoluteString(), site.url("/"));
    // Waits for the page's own count and for the web view, since the title is read from the
    // document only when the load is over.
    ASSERT_TRUE(waitUntil([&] { return page->loadingCount() == 0 && !page->webView()->isLoading(); }));
    // Loaded: the page's own title, its white space as a browser shows it.
    EXPECT_EQ(page->title(), "Kemmo short videos");
    ASSERT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(site.requests()[0].path, "/");
    EXPECT_FALSE(activityShown());
}

// ---- the web page

class WebPageTest : public AboutScreenTest {
protected:
    // Only drains the queue instead of settling, so a page that is slow to answer is still loading
    // when this returns. "Site" is the title the page has until the document supplies one.
    std::shared_ptr<WebViewController> pushPage(const std::string& url) {
        fx.show(StandInScreen::make("AboutViewController"));
        auto page = WebViewController::createWithUrl(url, "Site");
        fx.navigation->pushViewController(page, false);
        fx.driver.drain();
        return page;
    }
    // New for each test. As a member of the derived class it is destroyed before the application
    // fixture in the base.
    pf::FakeHttpServer server;
};

TEST_F(WebPageTest, LoadsWithTheProtocolsPolicyAndThirtySecondsAndShowsActivityWhileLoading) {
    // A stalled request gets no answer, so the load stays open until the time-out ends it.
    server.route("/slow", answer(pf::FakeHttpServer::Action::Stall));
    auto page = pushPage(server.url("/slow"));
    ASSERT_NE(page->webView(), nullptr);
    EXPECT_TRUE(page->webView()->scalesPageToFit());
    const auto& request = page->webView()->request();
    ASSERT_NE(request.url(), nullptr);
    EXPECT_EQ(request.url()->absoluteString(), server.url("/slow"));
    EXPECT_EQ(request.cachePolicy(), pf::URLRequestCachePolicy::UseProtocolCachePolicy);
    EXPECT_EQ(request.timeoutInterval(), 30);
    EXPECT_EQ(page->loadingCount(), 1);
    EXPECT_TRUE(activityShown());
    // Makes sure the load is really under way at the server before the screen is left and come
    // back to.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));

    // Leaving while it loads hides the indicator; coming back with the load still running shows it again.
    fx.navigation->pushViewController(StandInScreen::make("Next"), false);
    fx.driver.drain();
    EXPECT_FALSE(activityShown());
    fx.navigation->popViewControllerAnimated(false);
    fx.driver.drain();
    // Still 1: being covered by another screen neither ended the load nor counted it a second
    // time.
    EXPECT_EQ(page->loadingCount(), 1);
    EXPECT_TRUE(activityShown());

    // The time-out ends the load: the page stays blank, only the indicator goes.
    fx.settle(31);
    // The wait of 31 seconds is just past the request's time-out of 30, so the load has failed by
    // now and its count has gone back from 1 to 0.
    EXPECT_EQ(page->loadingCount(), 0);
    EXPECT_FALSE(activityShown());
    EXPECT_EQ(fx.navigation->topViewController(), page.get());
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
}

TEST_F(WebPageTest, APageWithoutATitleKeepsTheGivenOne) {
    // One page has no title element, the other a title of white space alone, which leaves nothing
    // once collapsed. Either way the title given at creation has to stay.
    for (const char* html : {"<html><body>No title</body></html>", "<html><head><title> \t </title></head></html>"}) {
        SCOPED_TRACE(html);
        server.route("/plain", pf::FakeHttpServer::Response::text(200, html));
        auto page = pushPage(server.url("/plain"));
        ASSERT_TRUE(waitUntil([&] { return page->loadingCount() == 0 && !page->webView()->isLoading(); }));
        EXPECT_EQ(page->title(), "Site");
    }
}

TEST_F(WebPageTest, LeavingWhileLoadingHidesTheIndicator) {
    server.route("/slow", answer(pf::FakeHttpServer::Action::Stall));
    auto page = pushPage(server.url("/slow"));
    EXPECT_TRUE(activityShown());
    fx.navigation->popViewControllerAnimated(true);
    fx.settle(1);
    EXPECT_FALSE(activityShown());
    // Drops the test's own reference, which had kept the page alive after the pop. The request is
    // still stalled, and letting the page go must not switch the indicator on again.
    page.reset();
    fx.settle(1);
    EXPECT_FALSE(activityShown());
}

TEST_F(WebPageTest, AFailingPageStaysBlankAndOnlyTheIndicatorIsAdjusted) {
    struct Case {
        const char* path;
        pf::FakeHttpServer::Response response;
    };
    // Three ways to fail: the connection is reset, the bytes are no HTTP response, and a proper
    // 404 arrives with a body.
    const Case cases[] = {
        {"/reset", answer(pf::FakeHttpServer::Action::Reset)},
        {"/garbage", answer(pf::FakeHttpServer::Action::Raw, "nonsense\r\n\r\n")},
        {"/missing", pf::FakeHttpServer::Response::text(404, "gone")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Held until the indicator was looked at while the page loads.
        auto gate = std::make_shared<pf::ServerGate>();
        // The handler holds its own copies of the gate and the response, because the route stays
        // on the server after this pass of the loop has ended.
        server.route("*", c.path, [gate, response = c.response](const pf::FakeHttpServer::Request&) {
            gate->wait();
            return response;
        });
        auto page = pushPage(server.url(c.path));
        EXPECT_TRUE(activityShown());
        // Opened only after the indicator was seen. That check is an EXPECT, so even when it fails
        // this line is reached and the handler is not left waiting.
        gate->open();
        ASSERT_TRUE(waitUntil([&] { return page->loadingCount() == 0; }));
        EXPECT_FALSE(activityShown());
        EXPECT_FALSE(pf::UIAlertView::frontAlert());
        EXPECT_EQ(fx.navigation->topViewController(), page.get());
    }
    // A URL that does not parse loads nothing and shows no activity.
    auto page = pushPage("not a url");
    // No URL comes of the text, so no request begins and the count never leaves 0.
    EXPECT_EQ(page->url(), nullptr);
    EXPECT_EQ(page->loadingCount(), 0);
    EXPECT_FALSE(activityShown());
}

// ---- the terms

TEST_F(AboutTest, TheTermsShowTheBundlesTextReadOnly) {
    fx.show(StandInScreen::make("SystemSettingViewController"));
    auto terms = TermsViewController::create();
    fx.navigation->pushViewController(terms, false);
    fx.settle(1);
    EXPECT_EQ(terms->title(), pf::localizedString("TERMS"));
    ASSERT_NE(terms->textView(), nullptr);
    EXPECT_FALSE(terms->textView()->isEditable());
    // rfind with position 0 can match only at the very start, so this tests a prefix and leaves
    // the rest of the terms free to change.
    EXPECT_EQ(terms->textView()->text().rfind("Kemmo terms of use", 0), 0u);
    EXPECT_FALSE(fx.driver.focus(*terms->textView())) << "not editable";
    // With the text view's own 5 points the text starts 10 from the screen's edge, the app's margin.
    EXPECT_EQ(terms->textView()->convertRectToView(terms->textView()->bounds(), nullptr).origin.x, 5);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "terms", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "terms@2", pf::Renderer::render(2));
    fx.driver.screenshot("terms", 2);
}

// Points the main bundle at a folder in the fixture's temporary home, then rewrites its terms file
// for each case and opens a new screen on it.
TEST_F(AboutTest, TermsMissingOrNotUtf8GiveAnEmptyViewOrAMessage) {
    // A bundle like the app's, its terms file as each case has it.
    namespace fs = std::filesystem;
    const fs::path resources = fs::path(KM_SOURCE_DIR) / "resources";
    const fs::path bundle = fs::path(fx.home.path()) / "bundle";
    fs::create_directories(bundle);
    // Linked from the real resources because the screen still needs them: without
    // Localizable.strings the message for unreadable terms could not be looked up.
    for (const char* name : {"Info.plist", "Localizable.strings"}) {
        fs::create_symlink(resources / name, bundle / name);
    }
    ::setenv("KM_RESOURCES_DIR", bundle.c_str(), 1);
    // The main bundle has to be reset after the variable changes, so that it is found anew in the
    // folder made here.
    pf::Bundle::resetMain();
    struct Case {
        const char* name;
        const char* bytes; // null: no file
        std::string shown;
    };
    // In "latin-1" the byte e9 opens a three-byte UTF-8 sequence but a plain n follows, so it is
    // invalid. "cut sequence" ends after e2 82, two bytes of three; with ac added, as in the last
    // case, they form the euro sign and the text is shown unchanged.
    const Case cases[] = {
        {"missing", nullptr, ""},
        {"empty", "", ""},
        {"latin-1", "Conditions g\xe9n\xe9rales", pf::localizedString("TERMS_UNREADABLE")},
        {"cut sequence", "Terms \xe2\x82", pf::localizedString("TERMS_UNREADABLE")},
        {"utf-8", "Terms \xe2\x82\xac 1", "Terms \xe2\x82\xac 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that is not there is no error, so this works on the first pass and after
        // "missing" too.
        fs::remove(bundle / "terms.txt");
        // A null pointer leaves the file out, while an empty string creates one of zero bytes.
        // Both end in an empty view.
        if (c.bytes) {
            // The stream is a temporary, closed at the end of the statement, so the bytes are in
            // the file before the screen reads it. Binary mode keeps them exactly as given.
            std::ofstream(bundle / "terms.txt", std::ios::binary) << c.bytes;
        }
        auto terms = TermsViewController::create();
        fx.show(terms);
        fx.settle(1);
        EXPECT_EQ(terms->textView()->text(), c.shown);
    }
    // A folder in the file's place reads as missing.
    fs::remove(bundle / "terms.txt");
    fs::create_directory(bundle / "terms.txt");
    // Asks termsText itself, since the view looks the same for a missing file as for an empty one;
    // nullopt is what tells them apart.
    EXPECT_EQ(TermsViewController::termsText(), std::nullopt);
    ::unsetenv("KM_RESOURCES_DIR");
    // Together with the unsetenv this gives later tests in the same process the real bundle again.
    pf::Bundle::resetMain();
}

} // namespace
