/*
 * Loads pages into a UIWebView that sits in a visible window, with a fake HTTP server behind it,
 * and checks what comes out: goldens, the text drawn, the content size and the requests made. A
 * delegate records the questions and load events of the web view, and the fixture's waits are
 * built on that record. A test therefore empties the record before it starts a load, lets the load
 * settle, and only then looks at the page. The last test also calls the WebDocument limits
 * directly, without a view.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/web/UIWebView.h"
#include "platform/web/WebDocument.h"

namespace {

using pf::CGRectMake;
using pf::FakeHttpServer;
using pf::UIWebView;

const std::string kGoldens = std::string(KM_SOURCE_DIR) + "/platform/web/tests/goldens";

// Records each load the web view asks about (its URL and type) and its start, finish and failure.
class Navigation : public pf::UIWebViewDelegate {
public:
    // Each entry is the type word, a space and the absolute address, so one string comparison
    // checks both how a load was asked for and how its address was resolved.
    std::vector<std::string> asked;
    std::vector<std::string> events;
    bool refuseLinks = false;

    bool webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const pf::URLRequest& request,
                                                         pf::UIWebViewNavigationType type) override {
        // Recorded before the answer is given, so a refused link still leaves its entry.
        asked.push_back((type == pf::UIWebViewNavigationTypeLinkClicked ? "link " : "other ") +
                        request.url()->absoluteString());
        // Only link clicks can be refused; a load of any other type goes ahead even while
        // refuseLinks is set.
        return !(refuseLinks && type == pf::UIWebViewNavigationTypeLinkClicked);
    }
    void webViewDidStartLoad(UIWebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override { events.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<pf::Error>& e) override {
        events.push_back("fail " + std::to_string(e->code()));
    }
    // An empty record counts as not ended. That lets a caller clear the events, start a load and
    // wait, without the wait returning before the load's first event. A failure ends a load as
    // well as a finish does.
    bool ended() const { return !events.empty() && events.back() != "start"; }
};

// A picture of two colours side by side (left red, right blue) with a white cross, as PNG bytes.
std::string picture(pf::CGFloat scale) {
    // The size is in points, so the bitmap is 40 by 30 pixels at scale 1 and 80 by 60 at scale 2.
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(40, 30), true, scale);
    auto c = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetRGBFillColor(c, 0.85f, 0.2f, 0.2f, 1);
    pf::CGContextFillRect(c, CGRectMake(0, 0, 20, 30));
    pf::CGContextSetRGBFillColor(c, 0.2f, 0.3f, 0.85f, 1);
    pf::CGContextFillRect(c, CGRectMake(20, 0, 20, 30));
    pf::CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    // One point thick and centred on y = 15. At scale 2 it fills pixel rows 29 and 30 exactly; at
    // scale 1 it covers half of row 14 and half of row 15. The upright bar does the same around x
    // = 20.
    pf::CGContextFillRect(c, CGRectMake(0, 14.5f, 40, 1));
    pf::CGContextFillRect(c, CGRectMake(19.5f, 0, 1, 30));
    auto image = pf::UIGraphicsEndImageContextTakingImage();
    auto png = pf::UIImagePNGRepresentation(image);
    // The length is passed because PNG data contains zero bytes, which would cut a string built
    // from the pointer alone.
    return std::string(reinterpret_cast<const char*>(png->bytes()), png->length());
}

// A phone-sized web view in a key window, built anew for each test. Members are constructed in the
// order declared and destroyed in reverse, so the temporary home exists before the driver, the
// server and the views, and outlives them.
class WebPage : public ::testing::Test {
public:
    pf::TempHome home;
    pf::UIDriver driver;
    FakeHttpServer server;
    std::shared_ptr<pf::UIWindow> window = pf::UIWindow::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
    std::shared_ptr<UIWebView> web = pf::UIView::create<UIWebView>(CGRectMake(0, 0, 320, 568));
    std::shared_ptr<Navigation> navigation = std::make_shared<Navigation>();

    void SetUp() override {
        web->setDelegate(navigation);
        window->addSubview(web);
        window->makeKeyAndVisible();
        driver.drain();
    }
    // Loads the markup at the address and waits for its style sheets and images.
    void load(const std::string& html, const std::string& url) {
        // Without this the "finish" of an earlier load would satisfy ended() at once, and settle()
        // could return before the new page has begun.
        navigation->events.clear();
        web->loadHTMLStringBaseURL(html, pf::URL::create(url));
        settle();
        // settle() also accepts a failed load, so success is checked here.
        ASSERT_EQ(navigation->events.back(), "finish");
    }
    void settle() {
        // Both conditions are needed: the delegate's last event tells that the page has ended, and
        // isLoadingResources() that its sheets and images are no longer under way. Call this only
        // when a load is expected, since with an empty record it waits until the time limit and
        // fails.
        ASSERT_TRUE(driver.loop().runMainUntil([&] { return navigation->ended() && !web->isLoadingResources(); }, 0,
                                               pf::realTimeSafetyLimit(240)));
        driver.drain();
    }
    // Drains first, so that a scroll or a script's change made just before the call is included in
    // the text.
    std::string drawn() {
        driver.drain();
        return web->drawnPageText();
    }
    // Two goldens per name: for "text" they are page-text, the driver's description, and
    // page-text@2, the picture rendered at scale 2.
    void expectGoldens(const std::string& name) {
        KM_EXPECT_TEXT_GOLDEN(kGoldens, "page-" + name, driver.describe());
        KM_EXPECT_GOLDEN(kGoldens, "page-" + name + "@2", pf::Renderer::render(2));
    }
};

// ---- the table of pages

TEST_F(WebPage, PagesAreDrawn) {
    server.route("/site.css", FakeHttpServer::Response::text(
                                  200, ".card { background-color: #fff4d6; border: 2px solid #d08a00; margin: 6px 0;"
                                       " padding: 6px; }\n.note { color: #2e7d32; }\n"));
    server.route("/one.png", FakeHttpServer::Response::text(200, picture(1)));
    server.route("/two.png", FakeHttpServer::Response::text(200, picture(2)));
    // The directory in this address matters: "../one.png" resolves from /pages/ to /one.png, while
    // "/two.png" is taken from the root.
    std::string base = server.url("/pages/index.html");
    std::string longPage = "<h1>Top</h1>";
    for (int i = 1; i <= 60; ++i)
        longPage += "<p>Paragraph " + std::to_string(i) + " of the long page.</p>";
    longPage += "<h1>Bottom</h1>";
    struct Case {
        const char* name;
        std::string html;
        bool middle = false; // scrolled to the middle of the page
        bool fit = false;    // scalesPageToFit
    } cases[] = {
        {"text",
         "<h1>Heading one</h1><h2>Heading two</h2><p>A paragraph of Latin text that is long enough to wrap onto a "
         "second line at the width of the phone.</p><p>中文段落：网页里的文字。😀 Emoji 🎉</p>"
         "<ul><li>First item</li><li>第二项</li><li>Third <b>bold</b> item</li></ul>"
         "<ol><li>One</li><li>Two</li></ol>"},
        {"styled",
         "<html><head><link rel=\"stylesheet\" href=\"/site.css\"><style>"
         "body { background-color: #eef3fb; margin: 10px; } h1 { color: #b00020; margin: 4px 0 8px 0; }"
         ".float { float: right; width: 80px; height: 50px; background-color: #7e57c2; margin-left: 8px; }"
         "table { border: 1px solid #333; border-collapse: collapse; } td, th { border: 1px solid #333;"
         " padding: 4px; } th { background-color: #cfd8dc; }</style></head><body>"
         "<h1>Styled page</h1><div class=\"card\"><div class=\"float\"></div><p class=\"note\">A card from the "
         "linked sheet: a border, a background and green text flowing beside a floated box.</p></div>"
         "<table><tr><th>Name</th><th>Count</th></tr><tr><td>Apples</td><td>3</td></tr>"
         "<tr><td style=\"color: #1565c0\">Pears</td><td>12</td></tr></table>"
         "<p style=\"border-left: 4px solid #009688; padding-left: 6px; margin-top: 12px\">A style attribute.</p>"
         "<form><input value=\"Your name\"> <input type=password value=secret> <input type=checkbox> "
         "<button>Send</button></form></body></html>"},
        {"images",
         "<p>At 1x:</p><img src=\"../one.png\"><p>At 2x, drawn at half its pixels:</p>"
         "<img src=\"/two.png\" width=\"40\" height=\"30\"> <img src=\"/two.png\" width=\"120\" height=\"90\">"
         "<div style=\"background-image: url(/one.png); height: 60px; margin-top: 8px\">tiled background</div>"},
        {"long", longPage, true},
        {"wide",
         "<div style=\"width: 600px; background-color: #ffe0b2\"><p>This block is six hundred points wide, wider "
         "than the phone; the page scrolls sideways.</p></div>"},
        {"wide-fit",
         "<div style=\"width: 600px; background-color: #ffe0b2\"><p>This block is six hundred points wide, scaled "
         "to fit.</p></div>",
         false, true},
        {"blank", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case because all of them share one web view; otherwise the flag of
        // "wide-fit" would carry over to the page after it.
        web->setScalesPageToFit(c.fit);
        // This case goes through loadRequest instead of load(), so it has to clear the events
        // itself before settling.
        if (std::string(c.name) == "blank") {
            navigation->events.clear();
            web->loadRequest(pf::URLRequest(pf::URL::create("about:blank")));
            settle();
        } else {
            load(c.html, base);
        }
        pf::UIScrollView* scroll = web->scrollView();
        if (c.middle) {
            // Being taller than two screens (1136 points) keeps the middle away from both ends:
            // the offset below is then more than (1136 - 568) / 2 = 284 points, which puts the top
            // heading out of view.
            ASSERT_GT(scroll->contentSize().height, 2 * 568);
            scroll->setContentOffset(pf::CGPointMake(0, (scroll->contentSize().height - 568) / 2));
            EXPECT_NE(drawn().find("Paragraph 30"), std::string::npos);
            EXPECT_EQ(drawn().find("Top"), std::string::npos);
        }
        expectGoldens(c.name);
    }
    // The pages are handed over as markup and cost no request. The total covers the whole table,
    // in which both pictures are used twice, so a case that adds another server resource changes
    // this number.
    EXPECT_EQ(server.requestCount(), 3u) << "the sheet and each picture fetched once";
}

TEST_F(WebPage, LayoutFollowsTheWidthAndTheScalingFlag) {
    load("<div style=\"width: 600px; height: 40px\"></div><p>A paragraph that wraps into more lines when the view "
         "is narrower than the phone's screen.</p>",
         "http://127.0.0.1:9/");
    pf::UIScrollView* scroll = web->scrollView();
    EXPECT_EQ(scroll->contentSize().width, 608) << "the page's own width and the body's left margin";
    pf::CGFloat tall = scroll->contentSize().height;
    // The page isn't loaded again from here on: changing the flag, and later the frame, must be
    // enough to update the content size.
    web->setScalesPageToFit(true);
    driver.drain();
    EXPECT_EQ(scroll->contentSize().width, 320);
    EXPECT_LT(scroll->contentSize().height, tall);
    // Scaling is turned off before the view is narrowed, so that the height is compared with
    // another unscaled layout.
    web->setScalesPageToFit(false);
    web->setFrame(CGRectMake(0, 0, 160, 568)); // a narrower view: laid out again, taller
    driver.drain();
    EXPECT_GT(scroll->contentSize().height, tall);
    EXPECT_EQ(scroll->frame().size.width, 160);
}

// Pictures of a file page may be files; a page from a server gets none.
TEST_F(WebPage, FilesAreFetchedOnlyForFilePages) {
    const std::string file = home.path() + "/picture.png";
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(file, picture(1)));
    // The image address is absolute, so both cases name the same existing file and differ only in
    // the page's base. The zero margin leaves the page's height to the picture or the line of
    // text.
    const std::string html = "<body style=\"margin: 0\"><img src=\"file://" + file + "\"></body>";
    struct Case {
        std::string base;
        bool fetched; // the page is as high as the picture (30) or only a line of text (23)
    } cases[] = {{server.url("/page.html"), false}, {"file://" + home.path() + "/page.html", true}};
    for (const auto& c : cases) {
        // load() expects "finish" in both cases, so a picture that isn't fetched must not fail the
        // page.
        load(html, c.base);
        EXPECT_EQ(web->scrollView()->contentSize().height >= 30, c.fetched) << c.base;
    }
}

// ---- links

TEST_F(WebPage, LinksAreAskedAsLinkClicksAndFragmentsScroll) {
    server.route("/dir/next.html", FakeHttpServer::Response::text(200, "<h1>Second page</h1>"));
    std::string filler;
    for (int i = 0; i < 40; ++i)
        filler += "<p>Filler " + std::to_string(i) + "</p>";
    // With no margin and block links 40 points high, the first link covers y 0 to 40 and the
    // second 40 to 80, so taps at 20 and 60 hit their middles. The filler before the heading
    // pushes it well below the first screen; the filler after it leaves enough page to scroll the
    // heading up to the top.
    const std::string page = "<body style=\"margin: 0\"><a href=\"next.html\" style=\"display: block; height: 40px\">"
                             "Next page</a><a href=\"#end\" style=\"display: block; height: 40px\">Down</a>" +
                             filler + "<h2 id=\"end\" style=\"margin: 0\">The end</h2>" + filler + "</body>";
    const std::string url = server.url("/dir/page.html");

    // Refused: asked once, as a link click with the resolved address; nothing loads.
    load(page, url);
    navigation->asked.clear();
    navigation->events.clear();
    navigation->refuseLinks = true;
    driver.tap(pf::CGPointMake(100, 20));
    // Drained, not settled: no load is expected, so ended() would never become true.
    driver.drain();
    EXPECT_EQ(navigation->asked, (std::vector<std::string>{"link " + server.url("/dir/next.html")}));
    EXPECT_TRUE(navigation->events.empty());
    EXPECT_EQ(web->request().url()->absoluteString(), url);

    // A tap beside the links asks nothing.
    navigation->asked.clear();
    driver.tap(pf::CGPointMake(100, 300));
    driver.drain();
    EXPECT_TRUE(navigation->asked.empty());

    // Allowed: the new page loads and draws.
    navigation->refuseLinks = false;
    driver.tap(pf::CGPointMake(100, 20));
    // The events are still empty from the refused tap, so this waits for the new page's own start
    // and finish.
    settle();
    EXPECT_EQ(navigation->asked, (std::vector<std::string>{"link " + server.url("/dir/next.html")}));
    EXPECT_EQ(navigation->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(drawn(), "Second page");

    // A fragment of the page shown: asked, then scrolled to its anchor without a load.
    load(page, url);
    navigation->asked.clear();
    navigation->events.clear();
    driver.tap(pf::CGPointMake(100, 60));
    driver.drain();
    EXPECT_EQ(navigation->asked, (std::vector<std::string>{"link " + url + "#end"}));
    EXPECT_TRUE(navigation->events.empty());
    EXPECT_GT(web->scrollView()->contentOffset().y, 400);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // heading is the first text drawn.
    EXPECT_EQ(drawn().rfind("The end", 0), 0u) << drawn();
}

// ---- scripts

TEST_F(WebPage, WhatScriptsAddToTheBodyIsDrawn) {
    load("<p>From the markup</p><script>var d = document.createElement('div'); d.textContent = 'Added on load';"
         "d.style.color = 'red'; document.body.appendChild(d);</script>",
         "http://127.0.0.1:9/");
    EXPECT_EQ(drawn(), "From the markup Added on load");
    // The script relies on d, declared by the page's own script, still being a global here. The
    // angle brackets and ampersand are set through textContent, so they must be drawn as
    // characters and not parsed as a tag or an entity.
    web->stringByEvaluatingJavaScriptFromString(
        "var p = document.createElement('p'); p.setAttribute('id', 'late'); p.textContent = 'Added <later> & drawn';"
        "document.body.appendChild(p); d.remove();");
    EXPECT_EQ(drawn(), "From the markup Added <later> & drawn");
}

// ---- bad input

TEST_F(WebPage, BadMarkupIsDrawnWithinItsLimits) {
    // The two sheets import each other, one through url() and the other through a quoted string,
    // so both forms of import are followed.
    server.route("/loop-a.css", FakeHttpServer::Response::text(200, "@import url(loop-b.css); p { color: red; }"));
    server.route("/loop-b.css", FakeHttpServer::Response::text(200, "@import 'loop-a.css'; p { margin: 3px; }"));
    server.route("/garbage.css", FakeHttpServer::Response::text(200, "}}}{{{ p { color: ; ; @media { ;;; \x01\xff"
                                                                     "{ color: url(( } @import"));
    server.route("/not.png", FakeHttpServer::Response::text(200, "this is not a picture"));
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<div>";
    deep += "deep text";
    for (int i = 0; i < 10000; ++i)
        deep += "</div>";
    deep += "<p>after the nest</p>";
    std::string huge = "<p>start of a huge page</p>";
    while (huge.size() < 5 * 1024 * 1024)
        huge += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.</p>\n";
    huge += "<p>the very end</p>";
    struct Case {
        const char* name;
        std::string html;
        const char* shown; // text drawn at the top
    } cases[] = {
        {"unclosed tags", "<div><p>one<p>two<b>bold <i>both</div><table><tr><td>cell", "one two bold both cell"},
        {"stray end tags", "</p></div>text</table></td> more</html></body>", "text more"},
        {"10,000 nested elements", deep, "deep text after the nest"},
        {"a 5 MB page", huge, "start of a huge page"},
        {"an image that is not one", "<p>before</p><img src=\"/not.png\"><p>after</p>", "before after"},
        {"a garbage style sheet", "<link rel=stylesheet href=\"/garbage.css\"><p>styled anyway</p>", "styled anyway"},
        {"an import loop", "<link rel=stylesheet href=\"/loop-a.css\"><p>looped</p>", "looped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each page ends its load (how fast is the web benchmark's to say, not a test's on a busy machine).
        load(c.html, server.url("/bad"));
        // Only the beginning is compared, because a long page draws just the part in view; text
        // after the expected words goes unchecked.
        EXPECT_EQ(drawn().substr(0, std::string(c.shown).size()), c.shown);
        EXPECT_GT(web->scrollView()->contentSize().height, 0);
    }
    size_t loopFetches = 0;
    // Adds 1 for each request whose path begins with "/loop-".
    for (const auto& request : server.requests())
        loopFetches += request.path.rfind("/loop-", 0) == 0;
    EXPECT_EQ(loopFetches, 2u) << "each sheet of the loop fetched once";

    // The limits hold before litehtml sees the markup.
    std::string bounded = pf::WebDocument::boundedMarkup(deep);
    size_t kept = 0;
    // Steps by 5, the length of "<div>", to count the opening tags that remain.
    for (size_t at = 0; (at = bounded.find("<div>", at)) != std::string::npos; at += 5)
        ++kept;
    // Of the 10,000 nested elements exactly the permitted depth remains. Only the tags beyond it
    // go; the text inside them stays, as the next check shows.
    EXPECT_EQ(kept, size_t(pf::kWebPageMaxDepth));
    EXPECT_NE(bounded.find("deep text"), std::string::npos);
    EXPECT_LE(pf::WebDocument::boundedMarkup(huge).size(), pf::kWebPageMaxBytes);
    // Markup within the limits comes back unchanged: end tags that were left out are not added.
    EXPECT_EQ(pf::WebDocument::boundedMarkup("<ul><li>a<li>b<li>c</ul><p>x<p>y"), "<ul><li>a<li>b<li>c</ul><p>x<p>y");

    // Style sheets: rules whose selectors would cost too much to match on the page are dropped.
    std::string longChain = "p";
    for (int i = 0; i < 1500; ++i)
        longChain += ">p";
    std::string manyRules;
    for (int i = 0; i < 5000; ++i)
        manyRules += ".r" + std::to_string(i) + "{color:red}";
    // A sheet, the depth passed along with it, and the exact text expected back. Comments and the
    // space between rules disappear from the result, so "} b" becomes "}b".
    struct Sheet {
        std::string css;
        int depth;
        std::string kept;
    } sheets[] = {
        {"p { color: red }", 10, "p { color: red }"},
        {"@import url(a.css); /* note */ div p { margin: 0 }", 128, "@import url(a.css);div p { margin: 0 }"},
        {"div div div div div p { color: red } b { color: blue }", 10,
         "div div div div div p { color: red }b { color: blue }"},
        {"div div div div div p { color: red } b { color: blue }", 128, "b { color: blue }"},
        {"@media screen { a > b > c { x: y } }", 128, "@media screen {a > b > c { x: y }}"},
        {longChain + " { color: red } i { color: blue }", 10, "i { color: blue }"},
        {"}}}{{{ p { color: ; ; @media { ;;; { color: url(( } @import", 10, ""},
    };
    for (const auto& sheet : sheets) {
        EXPECT_EQ(pf::WebDocument::boundedStyleSheet(sheet.css, sheet.depth), sheet.kept) << sheet.css.substr(0, 60);
    }
    std::string keptRules = pf::WebDocument::boundedStyleSheet(manyRules, 10);
    // Numbering starts at 0, so .r4095 is the 4,096th rule and the last one kept; the two checks
    // fix the cut from both sides.
    EXPECT_NE(keptRules.find(".r4095{"), std::string::npos);
    EXPECT_EQ(keptRules.find(".r4096{"), std::string::npos);
}

} // namespace
