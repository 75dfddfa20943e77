#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/URLRequest.h"
#include "platform/ui/kit/UIView.h"

namespace pf {

class Error;
class URL;
class URLConnection;
class UIWebView;
class UIScrollView;
class WebDocument;

enum UIWebViewNavigationType : int {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5,
};

// Errors of page loads that the web view itself raises.
inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
// A load the delegate refused after it had started (a redirect hop).
inline constexpr long kWebKitErrorFrameLoadInterrupted = 102;

// What a web view tells and asks its delegate, on the main thread. Every operation is optional: a delegate that
// does not decide loads lets them all start.
class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const URLRequest&,
                                                                 UIWebViewNavigationType) {
        return true;
    }
    virtual void webViewDidStartLoad(UIWebView&) {}
    virtual void webViewDidFinishLoad(UIWebView&) {}
    virtual void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<Error>&) {}
};

// A web view: it loads pages (HTML text, http and https over the URL connection, file and about:blank), draws them
// and runs their inline scripts in a script context of their own (ES5), and lets native code evaluate script in the
// current page. The page's document is the small part that scripts of this app touch: body, head, elements made
// with createElement (hidden frames among them), getElementById, getElementsByName (each element's name and content
// are its attributes), removal, document.domain, document.title, document.activeElement (the body unless an element
// took the focus; blur() on an element gives it back), window.onload and each element's onload, location,
// console.log, alert (recorded), localStorage (per origin, shared by every web view, kept under Library). The
// markup's <title> and <meta> elements are in the head before the first script runs.
//
// Drawing: the markup is laid out (litehtml) at the view's width with its <style> elements, style attributes and
// linked style sheets, over a default sheet, and drawn in the pinned fonts. Style sheets and images (<img>, CSS
// backgrounds) are fetched as pages are (http and https; file only for a file page), without asking the delegate,
// and drawn when they arrive: what arrives within one pass of the main loop is laid out once, at its end. The page
// scrolls in scrollView(), whose content size is the page's size; a change of the view's width lays it out again.
// Elements that scripts append to the body are drawn after the markup's own content once the script returns.
// Form controls are drawn as static boxes with their values; video, audio, canvas and frames are empty boxes. The
// limits that hold any markup to bounded time and memory are in WebDocument.h (1 MB of markup, 128 nested
// elements, 32 style sheets per page, 256 fetched resources).
//
// A tap on a link resolves its address against the page's and offers it to the delegate as a link click; allowed,
// it loads, except that a link to a fragment of the page shown scrolls to its anchor without a load.
//
// Every load is first offered to the delegate with its full URL (fragment kept): a page load before anything is
// fetched (loadRequest, loadHTMLString, each redirect hop, a location assignment by script), and a frame's source
// synchronously, inside the script call that set it (the delegate may evaluate script in the page meanwhile). A
// frame is never fetched; an allowed frame's onload runs on a later pass of the run loop. Page loads report their
// start, then their finish or failure: a refused redirect hop fails with WebKitErrorDomain 102, stopLoading or a
// new load ends the one under way with NSURLErrorDomain -999, a scheme that cannot be fetched with -1002.
//
// Before the first load the view shows an empty white page at about:blank, in which script can be evaluated at once.
class UIWebView : public UIView {
public:
    UIWebView();
    ~UIWebView() override;
    bool initWithFrame(CGRect frame) override;

    std::shared_ptr<UIWebViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<UIWebViewDelegate>& delegate) { mDelegate = delegate; }

    void loadRequest(const URLRequest& request);
    void loadHTMLStringBaseURL(const std::string& html, const std::shared_ptr<URL>& baseURL);
    void stopLoading();
    bool isLoading() const { return mLoading; }
    // Whether style sheets or images of the page are still being fetched.
    bool isLoadingResources() const { return !mResourceLoads.empty(); }
    // The request of the page shown (or being loaded).
    const URLRequest& request() const { return mRequest; }

    // Whether a page wider than the view is scaled down to fit its width (otherwise it scrolls sideways too).
    bool scalesPageToFit() const { return mScalesPageToFit; }
    void setScalesPageToFit(bool scales);

    // The scroll view the page scrolls in.
    UIScrollView* scrollView() const { return mScrollView.get(); }
    // The text of the page in sight as last drawn, its runs joined by spaces.
    std::string drawnPageText() const;

    void layoutSubviews() override;
    const char* className() const override { return "UIWebView"; }

    // Runs the script in the current page; answers its result as text: "" for undefined, null and errors.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    // What the pages wrote with console.log and alert, oldest first.
    const std::vector<std::string>& consoleMessages() const { return mConsole; }
    const std::vector<std::string>& alerts() const { return mAlerts; }

    struct Page; // the script context of one committed page
    class PageView;

private:
    friend struct WebViewNatives;
    class LoadDelegate;

    bool ask(const URLRequest& request, UIWebViewNavigationType type);
    void beginLoad(const URLRequest& request, bool asked);
    void endCurrentLoad(long code);
    void fetch(uint64_t load);
    void commit(uint64_t load, const std::string& html, const std::string& url);
    void fail(uint64_t load, const std::string& domain, long code);
    void refuseHop(uint64_t load);
    void navigateFromScript(const std::string& url);
    bool frameSourceFromScript(const std::string& url);
    void scheduleFrameLoad(int frame);
    void callGlobal(const char* function, int argument);
    std::shared_ptr<UIWebView> self();
    void retire(std::unique_ptr<Page> page);
    void fetchResource(const std::string& url, std::function<void(std::optional<std::string>)> done);
    void noteScriptChanges();
    void layoutPage();
    void tapPage(CGPoint point);
    void drawPage(CGRect visible);
    void placePageView(bool redraw);

    std::weak_ptr<UIWebViewDelegate> mDelegate;
    URLRequest mRequest;
    std::unique_ptr<Page> mPage;
    std::vector<std::unique_ptr<Page>> mRetired; // pages replaced while a script of theirs was running
    std::shared_ptr<URLConnection> mConnection;
    uint64_t mLoad = 0;       // number of the newest load; callbacks of older loads are dropped
    uint64_t mGeneration = 0; // number of the committed page
    int mDepth = 0;           // script calls under way
    bool mLoading = false;
    bool mScalesPageToFit = false;
    std::vector<std::string> mConsole;
    std::vector<std::string> mAlerts;
    std::shared_ptr<UIScrollView> mScrollView;
    std::shared_ptr<PageView> mPageView;
    std::unique_ptr<WebDocument> mDocument;
    std::vector<std::shared_ptr<URLConnection>> mResourceLoads;
    std::string mPendingFragment; // scrolled to once the page is laid out
    CGFloat mPageScale = 1;       // below 1 when a wide page is scaled to fit
    CGFloat mLaidOutWidth = -1;
};

} // namespace pf
