/*
 * Drives a web view the way an app does, by loading pages and evaluating scripts, and checks the
 * answers, the order of delegate calls and the stored data. Loads end on the main run loop, so
 * tests start one, run the loop until the Recorder has seen a finish or a failure, and then look
 * at the result. State is carried from one step to the next on purpose: script globals live as
 * long as their page, and the Recorder's lists grow until they are cleared. Pages come from
 * strings or from a local fake server, and files go to a temporary home.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/web/UIWebView.h"
#include "platform/web/WebLocalStorage.h"

namespace {

using pf::FakeHttpServer;
using pf::UIWebView;

// Records what the web view asks and tells; refuses the URLs it is given and may run a hook while asked.
class Recorder : public pf::UIWebViewDelegate {
public:
    // Grows over the whole test, as loadHTML clears only `events`; look at back() for the latest
    // request.
    std::vector<std::string> asked;
    std::vector<std::string> events;
    std::vector<std::string> refuse;
    // Runs after the URL is recorded and before it is compared with `refuse`, so the web view is
    // still waiting for the answer while the hook runs.
    std::function<void(UIWebView&, const std::string&)> whileAsked;
    std::shared_ptr<pf::Error> error;

    bool webViewShouldStartLoadWithRequestNavigationType(UIWebView& view, const pf::URLRequest& request,
                                                         pf::UIWebViewNavigationType) override {
        std::string url = request.url()->absoluteString();
        asked.push_back(url);
        if (whileAsked) whileAsked(view, url);
        // The whole absolute string must match, query and fragment included.
        for (const auto& r : refuse) {
            if (url == r) return false;
        }
        return true;
    }
    void webViewDidStartLoad(UIWebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override { events.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<pf::Error>& e) override {
        error = e;
        events.push_back("fail " + e->domain() + " " + std::to_string(e->code()));
    }
    // Only the last event counts: after "start", "finish", "start" a load is under way again and
    // this answers false.
    bool ended() const { return !events.empty() && (events.back() == "finish" || events.back().rfind("fail", 0) == 0); }
};

// Members are built in this order and destroyed in reverse, so the temporary home is there before
// the view and outlives it.
class WebViewTest : public ::testing::Test {
public:
    pf::TempHome home;
    pf::RunLoopDriver driver;
    std::shared_ptr<UIWebView> view = pf::UIView::create<UIWebView>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    void SetUp() override { view->setDelegate(recorder); }
    bool waitForEnd(const std::shared_ptr<Recorder>& r) {
        return driver.runMainUntil([&] { return r->ended(); });
    }
    // Loads a page and waits for it to finish. The events are cleared first, or the "finish" of an
    // earlier load would end the wait at once. A failed ASSERT here leaves only this helper; the
    // calling test goes on.
    void loadHTML(UIWebView& v, const std::string& html, const std::string& base, const std::shared_ptr<Recorder>& r) {
        r->events.clear();
        v.loadHTMLStringBaseURL(html, pf::URL::create(base));
        ASSERT_TRUE(waitForEnd(r));
        ASSERT_EQ(r->events.back(), "finish");
    }
};

// The answer is the text of the script's last value. Undefined, null, a thrown error and a syntax
// error all answer "". Lengths count UTF-16 units, so one emoji has length 2, and an escaped
// surrogate pair comes back as a four-byte UTF-8 character. No page has been loaded yet, so there
// is no origin and what localStorage is given is not kept.
TEST_F(WebViewTest, EvaluationAnswersText) {
    struct Case {
        const char* script;
        const char* text;
    } cases[] = {
        {"1 + 1", "2"},
        {"'a' + 'b'", "ab"},
        {"undefined", ""},
        {"null", ""},
        {"throw new Error('x')", ""},
        {"var = ;", ""},
        {"true", "true"},
        {"var kept = 'v'; kept", "v"},
        {"[1, 2]", "1,2"},
        {"'\xF0\x9F\x98\x80'.length", "2"},
        {"'\\uD83D\\uDE00 \xE4\xBD\xA0'", "\xF0\x9F\x98\x80 \xE4\xBD\xA0"},
        {"localStorage.setItem('e', '\xF0\x9F\x98\x80'); String(localStorage.getItem('e'))", "null"},
        {"typeof document.body.appendChild", "function"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(c.script), c.text) << c.script;
    }
    // Globals outlive the evaluation that made them: `kept` was set by a case above.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("kept"), "v");
    // The arguments of console.log are joined by a space into one message; alerts are kept in a
    // list of their own.
    view->stringByEvaluatingJavaScriptFromString("console.log('one', 2); alert('hi')");
    EXPECT_EQ(view->consoleMessages(), std::vector<std::string>{"one 2"});
    EXPECT_EQ(view->alerts(), std::vector<std::string>{"hi"});
}

TEST_F(WebViewTest, FrameIsAskedSynchronouslyAndMayEvaluateInside) {
    recorder->whileAsked = [](UIWebView& v, const std::string&) {
        // Runs inside the script's appendChild: the script's state so far is visible, and what is set here is read
        // by the script when the call returns.
        std::string step = v.stringByEvaluatingJavaScriptFromString("step");
        // Evaluates inside a running evaluation: with `step` at 'before' it sets `answer` to 'seen
        // before' while the outer script waits in appendChild.
        v.stringByEvaluatingJavaScriptFromString("answer = 'seen ' + '" + step + "'");
    };
    // `askedBefore` shows that setting src on a detached frame asks nothing, so it stays null. The
    // question comes with appendChild, before `step` becomes 'after'; hence "seen before|null".
    std::string result = view->stringByEvaluatingJavaScriptFromString(
        "var answer = null, step = 'before', loaded = 0;"
        "var f = document.createElement('iframe'); f.style.display = 'none';"
        "f.onload = function () { loaded++; this.parentNode.removeChild(this); };"
        "f.src = 'zozirovjsbridge://ns/fn?p0=a%20b&#frag';" // not yet in the document: not asked
        "var askedBefore = answer; document.body.appendChild(f); step = 'after'; answer + '|' + askedBefore");
    EXPECT_EQ(result, "seen before|null");
    EXPECT_EQ(recorder->asked, std::vector<std::string>{"zozirovjsbridge://ns/fn?p0=a%20b&#frag"});
    EXPECT_TRUE(recorder->events.empty()); // frames only ask
    // onload is not run from within appendChild: the count is still 0 and the frame is still the
    // body's only child.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("loaded + ',' + document.body.childNodes.length"), "0,1");
    // Running the main loop delivers onload, whose handler counts once and removes the frame,
    // giving "1,0".
    driver.drainMain();
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("loaded + ',' + document.body.childNodes.length"), "1,0");

    // A refused frame gets no onload.
    recorder->whileAsked = nullptr;
    recorder->refuse = {"zozirovjsbridge://ns/no"};
    // Here the frame is in the document first and gets its src afterwards, the other order from
    // above. Had its onload run, `loaded` would read 11 instead of 1.
    view->stringByEvaluatingJavaScriptFromString(
        "var g = document.createElement('iframe'); g.onload = function () { loaded += 10; };"
        "document.body.appendChild(g); g.src = 'zozirovjsbridge://ns/no';");
    driver.drainMain();
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("loaded"), "1");
}

// A redirect target without a fragment takes over that of the request before it, so /a#first leads
// to /b#first. One with its own keeps it, so /b leads to /c#second. The delegate is asked about
// each hop, yet start and finish are told once for the whole chain.
TEST_F(WebViewTest, RedirectChainIsAskedHopByHopWithFragmentsKept) {
    FakeHttpServer server;
    server.route("/a", FakeHttpServer::Response::redirect(302, "/b"));
    server.route("/b", FakeHttpServer::Response::redirect(302, server.url("/c#second")));
    server.route("/c", FakeHttpServer::Response::text(200, "<html><script>var page = location.href;</script></html>"));
    view->loadRequest(pf::URLRequest(pf::URL::create(server.url("/a#first"))));
    ASSERT_TRUE(waitForEnd(recorder));
    EXPECT_EQ(recorder->asked,
              (std::vector<std::string>{server.url("/a#first"), server.url("/b#first"), server.url("/c#second")}));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish"}));
    // The page's script sees the address of the last hop, not the one that was requested.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("page"), server.url("/c#second"));
    EXPECT_EQ(server.requestCount(), 3u);
    // Fragments are for the delegate and the page; they are not sent to the server.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.target.find('#'), std::string::npos);
}

// Pins the exact events of loads that are refused, stopped, replaced or cannot be fetched. A load
// that was allowed to start ends with one failure; one refused at its first request tells nothing
// at all.
TEST_F(WebViewTest, FailuresOfPageLoads) {
    FakeHttpServer server;
    server.route("/a", FakeHttpServer::Response::redirect(302, "/b"));
    FakeHttpServer::Response stall;
    stall.action = FakeHttpServer::Action::Stall;
    server.route("/stall", stall);
    server.route("/b", FakeHttpServer::Response::text(200, "<p>b</p>"));

    struct Case {
        const char* name;
        std::function<void(UIWebView&, Recorder&)> run;
        std::vector<std::string> events;
    } cases[] = {
        {"refused hop",
         [&](UIWebView& v, Recorder& r) {
             // The redirect from /a is asked as plain /b, since /a was requested without a
             // fragment, and so matches this entry. By then the load has started, which is why a
             // "start" precedes the failure.
             r.refuse = {server.url("/b")};
             v.loadRequest(pf::URLRequest(pf::URL::create(server.url("/a"))));
         },
         {"start", "fail WebKitErrorDomain 102"}},
        {"stopLoading",
         [&](UIWebView& v, Recorder&) {
             v.loadRequest(pf::URLRequest(pf::URL::create(server.url("/stall"))));
             driver.runMainUntil([&] { return server.requestCount() > 0; });
             v.stopLoading();
         },
         {"start", "fail NSURLErrorDomain -999"}},
        {"new load",
         [&](UIWebView& v, Recorder&) {
             v.loadRequest(pf::URLRequest(pf::URL::create(server.url("/stall"))));
             driver.runMainUntil([&] { return server.requestCount() > 0; });
             // The replaced load fails before the new one starts, so the two pairs of events do
             // not mix.
             v.loadHTMLStringBaseURL("<p>next</p>", nullptr);
         },
         {"start", "fail NSURLErrorDomain -999", "start", "finish"}},
        {"unfetchable scheme",
         [&](UIWebView& v, Recorder&) { v.loadRequest(pf::URLRequest(pf::URL::create("ftp://127.0.0.1/x"))); },
         {"start", "fail NSURLErrorDomain -1002"}},
        {"refused first request",
         [&](UIWebView& v, Recorder& r) {
             // The same URL as in the refused hop, but now as the first request: no "start" and no
             // failure follow.
             r.refuse = {server.url("/b")};
             v.loadRequest(pf::URLRequest(pf::URL::create(server.url("/b"))));
         },
         {}},
    };
    for (auto& c : cases) {
        // A new view and recorder for each case keep refused URLs and events from reaching the
        // next one.
        auto v = pf::UIView::create<UIWebView>();
        auto r = std::make_shared<Recorder>();
        v->setDelegate(r);
        c.run(*v, *r);
        // The count is needed beside ended(): in the "new load" case the recorder has already
        // ended at its second event, the failure, while four are expected. A case expecting no
        // events passes at once.
        driver.runMainUntil([&] { return r->events.size() >= c.events.size() && (c.events.empty() || r->ended()); }, 0,
                            3.0);
        // Lets work still queued on the main loop run, so that a surplus event would show up in
        // the comparison.
        driver.drainMain();
        EXPECT_EQ(r->events, c.events) << c.name;
    }
}

// Covers the life of script state across pages and what happens when a script assigns location,
// with the new address refused and then allowed.
TEST_F(WebViewTest, PageScriptsRunInAFreshContextAndTheirLocationAssignmentIsAsked) {
    loadHTML(*view, "<html><body><script>var first = 1;</script></body></html>", "http://127.0.0.1:9/one", recorder);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("typeof first + location.pathname"), "number/one");

    // The relative address is resolved against the page's own and keeps its query and fragment, so
    // the refused URL is written out in full.
    recorder->refuse = {"http://127.0.0.1:9/elsewhere?q=1#f"};
    // Refusing the new address leaves the page in place: it still finishes, and its onload handler
    // runs after the script and turns `loadRan` to true.
    loadHTML(*view,
             "<script type='text/javascript'>window.onload = function () { loadRan = true; };"
             "var loadRan = false; location.href = '/elsewhere?q=1#f';</script><SCRIPT src='x.js'></SCRIPT>",
             "http://127.0.0.1:9/two", recorder);
    EXPECT_EQ(recorder->asked.back(), "http://127.0.0.1:9/elsewhere?q=1#f");
    // `first` belonged to page one and is undefined here, because a page gets a context of its
    // own.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("typeof first + ',' + loadRan"), "undefined,true");

    // Allowed, the assignment loads the new page, which ends the one that made it.
    FakeHttpServer server;
    server.route("/next", FakeHttpServer::Response::text(200, "<script>var arrived = 'yes';</script>"));
    // Without this the "finish" of page two would satisfy waitForEnd before the new load had
    // ended.
    recorder->events.clear();
    view->stringByEvaluatingJavaScriptFromString("location = '" + server.url("/next") + "'");
    ASSERT_TRUE(waitForEnd(recorder));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish"}));
    // `arrived` is set by the new page's script, so the evaluation now runs in that page;
    // document.domain is the host without the port.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("arrived + document.domain"), "yes127.0.0.1");
}

// A value is accepted when it is the host itself or a parent of it cut at a dot and having a dot
// of its own. "ample.com" ends the host's text but starts within a label, and "com" is a single
// label. Parts of an IP address are no parents, so "0.0.1" is refused.
TEST_F(WebViewTest, DocumentDomainMayBeTheHostOrAParent) {
    struct Case {
        const char* base;
        const char* value;
        const char* result;
    } cases[] = {
        {"http://a.b.example.com/", "b.example.com", "b.example.com"},
        {"http://a.b.example.com/", "example.com", "example.com"},
        {"http://a.b.example.com/", "a.b.example.com", "a.b.example.com"},
        {"http://a.b.example.com/", "com", "refused"},
        {"http://a.b.example.com/", "other.com", "refused"},
        {"http://a.b.example.com/", "ample.com", "refused"},
        {"http://127.0.0.1/", "0.0.1", "refused"},
        {"http://127.0.0.1/", "127.0.0.1", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        // Loads the page anew so that a domain set by one case does not carry over to the next.
        loadHTML(*view, "", c.base, recorder);
        // The value of the try statement is the answer: the domain read back after the assignment,
        // or 'refused' when the assignment throws.
        std::string script =
            std::string("try { document.domain = '") + c.value + "'; document.domain } catch (e) { 'refused' }";
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(script), c.result) << c.base << " " << c.value;
    }
}

// The first two views share host and port and differ in path, so they share a store; the third
// differs only in port and has its own.
TEST_F(WebViewTest, LocalStorageIsPerOriginSharedAndKept) {
    auto second = pf::UIView::create<UIWebView>();
    auto third = pf::UIView::create<UIWebView>();
    auto r2 = std::make_shared<Recorder>(), r3 = std::make_shared<Recorder>();
    second->setDelegate(r2);
    third->setDelegate(r3);
    // After C++ and script unescaping the value is it's, a line break and 1: six characters, which
    // the length check further down relies on.
    loadHTML(*view, "<script>localStorage.setItem('k', 'it\\'s\\n1');</script>", "http://127.0.0.1:8123/a", recorder);
    loadHTML(*second, "", "http://127.0.0.1:8123/b", r2);
    loadHTML(*third, "", "http://127.0.0.1:8124/a", r3);
    EXPECT_EQ(second->stringByEvaluatingJavaScriptFromString("localStorage.getItem('k')"), "it's\n1");
    // A number added to a text gives text: length 1 and key "k" make "1k".
    EXPECT_EQ(second->stringByEvaluatingJavaScriptFromString("localStorage.length + localStorage.key(0)"), "1k");
    EXPECT_EQ(third->stringByEvaluatingJavaScriptFromString("String(localStorage.getItem('k'))"), "null");
    EXPECT_TRUE(pf::FileUtil::isRegularFile(pf::WebLocalStorage::pathForOrigin("http://127.0.0.1:8123")));
    // rfind with position 0 tests for a prefix: the file must lie under the temporary home's
    // library.
    EXPECT_EQ(pf::WebLocalStorage::pathForOrigin("x").rfind(home.library(), 0), 0u);
    // Kept across pages; removal and clearing.
    loadHTML(*view, "", "http://127.0.0.1:8123/c", recorder);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("localStorage.getItem('k').length"), "6");
    // The number 2 is stored as the text "2", which the sum "21" below depends on.
    view->stringByEvaluatingJavaScriptFromString("localStorage.setItem('j', 2); localStorage.removeItem('k')");
    // The key is given as UTF-8 bytes and the value as an escaped surrogate pair; the reads below
    // swap the forms to show that both name the same character.
    view->stringByEvaluatingJavaScriptFromString("localStorage.setItem('\xF0\x9F\x98\x80', 'x\\uD83D\\uDE00')");
    // x counts one unit and the emoji two.
    EXPECT_EQ(second->stringByEvaluatingJavaScriptFromString("localStorage.getItem('\\uD83D\\uDE00').length"), "3");
    // Read past the script engine: the store itself holds plain UTF-8.
    EXPECT_EQ(pf::WebLocalStorage::getItem("http://127.0.0.1:8123", "\xF0\x9F\x98\x80"), "x\xF0\x9F\x98\x80");
    // Leaves j as the only item, so the length below is 1.
    view->stringByEvaluatingJavaScriptFromString("localStorage.removeItem('\xF0\x9F\x98\x80')");
    // "2" + 1 joins to "21"; had the item stayed a number, the sum would be 3.
    EXPECT_EQ(second->stringByEvaluatingJavaScriptFromString("localStorage.getItem('j') + localStorage.length"), "21");
    second->stringByEvaluatingJavaScriptFromString("localStorage.clear()");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("localStorage.length"), "0");
    // A page without an origin keeps nothing.
    EXPECT_EQ(pf::WebLocalStorage::originOf("about:blank"), "");
}

// In order: a key without a value, a length that is no number, a length beyond the end, a value
// whose one byte is missing, and a sign, which is not a digit.
TEST(WebLocalStorageFile, MalformedFilesReadAsEmpty) {
    for (const char* bytes : {"3:abc", "x:1", "99:ab2:cd", "1:a1:", "-1:a1:b"}) {
        EXPECT_FALSE(pf::WebLocalStorage::decode(bytes).has_value()) << bytes;
    }
    // Lengths instead of separators let a key contain a colon or be empty and a value contain a
    // zero byte. The explicit size of 2 is needed, as the string would otherwise end at that zero.
    std::map<std::string, std::string> items{{"a:b", std::string("\0v", 2)}, {"", "e"}};
    EXPECT_EQ(pf::WebLocalStorage::decode(pf::WebLocalStorage::encode(items)), items);
}

} // namespace

namespace {

// The cases run in order in one document and build on each other. The child count of 2 after a, b
// and c are added and b removed also shows that the removed box and the refused nodes left nothing
// in the body.
TEST_F(WebViewTest, DocumentSubsetAndBadPages) {
    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"var d = document.createElement('div'); d.setAttribute('id', 'box'); document.body.appendChild(d);"
         "document.getElementById('box') === d",
         "true"},
        {"document.getElementById('box').remove(); String(document.getElementById('box'))", "null"},
        {"try { document.body.removeChild(document.createElement('p')); 'kept' } catch (e) { 'refused' }", "refused"},
        {"try { document.body.appendChild({}); 'kept' } catch (e) { 'refused' }", "refused"},
        {"try { document.body.appendChild(document.documentElement); 'kept' } catch (e) { 'refused' }", "refused"},
        {"var a = document.createElement('p'), b = document.createElement('p'), c = document.createElement('p');"
         "[a, b, c].forEach(function (n) { document.body.appendChild(n); }); document.body.removeChild(b);"
         "document.body.childNodes.length + ',' + (a.nextSibling === c) + ',' + (document.body.lastChild === c)",
         "2,true,true"},
        // A frame inside a detached element is asked when the element joins the document.
        {"var holder = document.createElement('div'), f = document.createElement('iframe');"
         "f.src = 'zozirovjsbridge://nested/f?'; holder.appendChild(f); var before = String(asked);"
         "document.body.appendChild(holder); before + ',' + asked",
         "0,1"},
        {"document.getElementsByTagName('iframe').length + ',' + f.getAttribute('src')",
         "1,zozirovjsbridge://nested/f?"},
    };
    // Counts the questions in the page's own global, so a script can compare the count before and
    // after a step within one evaluation.
    recorder->whileAsked = [](UIWebView& v, const std::string&) {
        v.stringByEvaluatingJavaScriptFromString("asked++");
    };
    // Must come before the cases: the hook increments this variable and the holder case reads it.
    view->stringByEvaluatingJavaScriptFromString("var asked = 0;");
    for (const auto& c : cases) {
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(c.script), c.result) << c.script;
    }

    // Broken pages still load: a failing script does not stop the next one; an unterminated script runs nothing.
    const char* pages[] = {
        "<script>throw new Error('x');</script><script>var after = 'ran';</script><script>var x = ",
        "<scriptx>var after = 'no';</scriptx><script >var after = 'ran';</script><script",
        "<script>var after = 'ran';</script><SCRIPT>window.onload = 5;</SCRIPT>",
    };
    for (const char* page : pages) {
        loadHTML(*view, page, "http://127.0.0.1:9/", recorder);
        // A page starts without the globals of the last one, so "ran" must come from this page's
        // own script.
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("after"), "ran") << page;
    }
}

} // namespace

namespace {

// The title and <meta> elements of the markup are in the head before the page's first script runs; the rest of the
// markup is not read.
TEST_F(WebViewTest, TitleAndMetaElementsOfTheMarkup) {
    // Mixes upper and lower case, quoted and unquoted attributes and character references. The
    // title's outer blanks are dropped and its inner line break and blanks become one space. The
    // meta elements in the comment and in the script's string are not elements of the page, so the
    // count is 3.
    loadHTML(*view,
             "<html><head><TITLE>  Gift &amp;\n page </TITLE>"
             "<meta name=\"viewport\" content='width=device-width, initial-scale=1'>"
             "<meta charset=utf-8><meta NAME=\"keywords\" CONTENT=\"a &lt;b&gt; &#x4e2d;\"/>"
             "<!-- <meta name=\"hidden\" content=\"no\"> --></head>"
             "<body><script>var seen = document.title + '|' + document.getElementsByName('viewport').length;"
             "var text = '<meta name=\"inscript\">';</script></body></html>",
             "http://127.0.0.1:9/page", recorder);
    // The cases share the page and its globals: the input `i`, made for the getElementsByName
    // case, is still in the body when the focus cases use it, and the last of them removes it.
    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"seen", "Gift & page|1"},
        {"document.getElementsByName('viewport')[0].content", "width=device-width, initial-scale=1"},
        {"document.getElementsByName('keywords')[0].content", "a <b> 中"},
        {"document.getElementsByTagName('meta').length", "3"},
        {"document.getElementsByName('hidden').length + document.getElementsByName('inscript').length", "0"},
        // content and name are settable, and a named element made by script is found too.
        {"var v = document.getElementsByName('viewport')[0]; v.content = 'width=320';"
         "v.getAttribute('content') + '|' + document.getElementsByName('viewport')[0].content",
         "width=320|width=320"},
        {"var i = document.createElement('input'); i.name = 'user'; document.body.appendChild(i);"
         "document.getElementsByName('user')[0] === i",
         "true"},
        {"document.title = 'Changed'; document.title + '|' + document.getElementsByTagName('title').length",
         "Changed|1"},
        // The focus: the body by default; blur() gives it back, from a removed element too.
        {"document.activeElement === document.body", "true"},
        {"i.focus(); var f = document.activeElement === i; i.blur(); f + '|' + (document.activeElement === "
         "document.body)",
         "true|true"},
        {"document.body.blur(); i.focus(); i.remove(); document.activeElement === document.body", "true"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(c.script), c.result) << c.script;
    }

    // A page without a title has an empty one, which script may set; broken head markup loads without a crash.
    const char* pages[] = {"<p>no title</p>", "<title>cut", "<meta name=\"x\" content=\"unclosed",
                           "<meta",           "<title",     "<meta name=a name=b content=&#xFFFFFFFF;&#55296;&bogus;>"};
    for (const char* page : pages) {
        loadHTML(*view, page, "http://127.0.0.1:9/", recorder);
        EXPECT_NO_FATAL_FAILURE(view->stringByEvaluatingJavaScriptFromString("document.title"));
    }
    // Reads the last page of the loop, so that entry must stay last. Of two name attributes the
    // first holds, and references to a number beyond Unicode, to a lone surrogate or to an unknown
    // name stay as written.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.getElementsByName('a')[0].content"),
              "&#xFFFFFFFF;&#55296;&bogus;");
    // A title that is not closed takes the rest of the markup.
    loadHTML(*view, "<title>cut", "http://127.0.0.1:9/", recorder);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "cut");
    loadHTML(*view, "<p>no title</p>", "http://127.0.0.1:9/", recorder);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "");
}

TEST_F(WebViewTest, TheBlankPageIsAWhiteSheet) {
    view->setFrame(pf::CGRectMake(0, 0, 20, 10));
    auto picture = pf::Renderer::render(*view, 1);
    ASSERT_TRUE(picture);
    auto pixels = picture->CGImage();
    ASSERT_TRUE(pixels);
    // The middle of the sheet at scale 1. With all bits set it is opaque white whatever the order
    // of the channels.
    EXPECT_EQ(pixels->pixel(10, 5), 0xFFFFFFFFu);
}

// Scaling is off until it is set. With it on, a page still loads and its title can be read, and a
// page without body content is still drawn white.
TEST_F(WebViewTest, ScalingPagesToFitIsKept) {
    EXPECT_FALSE(view->scalesPageToFit());
    view->setScalesPageToFit(true);
    EXPECT_TRUE(view->scalesPageToFit());
    loadHTML(*view, "<title>T</title>", "http://127.0.0.1/", recorder);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "T");
    view->setFrame(pf::CGRectMake(0, 0, 20, 10));
    auto picture = pf::Renderer::render(*view, 1);
    ASSERT_TRUE(picture && picture->CGImage());
    EXPECT_EQ(picture->CGImage()->pixel(10, 5), 0xFFFFFFFFu);
    view->setScalesPageToFit(false);
    EXPECT_FALSE(view->scalesPageToFit());
}

} // namespace
