/*
 * Runs one web page: loading the view builds the web view and the indicator and starts the load,
 * and the web view's callbacks then drive the indicator, the title and the last error. Questions
 * about loads and rotation go to a weakly held delegate, and without one the answer is yes. The
 * address, title and delegate should be set before the view loads, since viewDidLoad calls loadURL
 * itself. The end is reported through tellClosed, reached from doClose or from the view
 * disappearing.
 */
#include "sdk/qq/QQApi/ZCWebViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"

std::shared_ptr<ZCWebViewController> ZCWebViewController::create() {
    return pf::UIViewController::create<ZCWebViewController>();
}

ZCWebViewController::~ZCWebViewController() {
    if (mWebview) {
        // The delegate is detached before the load stops, so the web view cannot call back into an
        // object being destroyed.
        mWebview->setDelegate(nullptr);
        mWebview->stopLoading();
    }
}

bool ZCWebViewController::isLocalPage(const std::string& text) {
    auto url = pf::URL::create(text);
    return url && url->host() == "localhost" && url->lastPathComponent() == "local.html";
}

void ZCWebViewController::viewDidLoad() {
    pf::UIViewController::viewDidLoad();
    mWebview = pf::UIView::create<pf::UIWebView>(view()->bounds());
    mWebview->setAutoresizingMask(pf::UIViewAutoresizingFlexibleWidth | pf::UIViewAutoresizingFlexibleHeight);
    // This needs the controller to be owned by a shared_ptr, as create() provides, and must
    // precede loadURL so that the first load's callbacks arrive.
    mWebview->setDelegate(std::static_pointer_cast<ZCWebViewController>(shared_from_this()));
    view()->addSubview(mWebview);
    mActivityIndicatorView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleGray);
    mActivityIndicatorView->setHidesWhenStopped(true);
    // Both views share one parent, so the web view's centre can be used directly; the four
    // flexible margins keep the indicator centred when the size changes.
    mActivityIndicatorView->setCenter(mWebview->center());
    mActivityIndicatorView->setAutoresizingMask(
        pf::UIViewAutoresizingFlexibleLeftMargin | pf::UIViewAutoresizingFlexibleRightMargin |
        pf::UIViewAutoresizingFlexibleTopMargin | pf::UIViewAutoresizingFlexibleBottomMargin);
    view()->addSubview(mActivityIndicatorView);
    loadURL();
}

void ZCWebViewController::loadURL() {
    // Before the view loads there is nothing to load into; viewDidLoad calls this again once the
    // web view exists.
    if (!mWebview) return;
    auto url = pf::URL::create(mRequestURLStr);
    if (!url) return;
    if (isLocalPage(mRequestURLStr)) {
        // The file name is the decoded path, or the raw path if decoding fails. An unreadable file
        // shows as an empty page.
        std::string path = pf::percentUnescape(url->path()).value_or(url->path());
        std::string html = pf::FileUtil::readFile(path).value_or("");
        std::string domain = pf::Bundle::main()->infoString(kZCWebDomainInfoKey);
        mWebview->loadHTMLStringBaseURL(html, pf::URL::create("http://" + domain + "/?" + url->query()));
        return;
    }
    mWebview->loadRequest(pf::URLRequest(url, pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 30));
}

void ZCWebViewController::stopLoad() {
    if (mWebview) mWebview->stopLoading();
}

void ZCWebViewController::tellClosed() {
    auto delegate = mDelegate.lock();
    // The delegate is dropped before it is called. Its handling of the close may take the page off
    // screen and lead back here through viewDidDisappear, and that second call must find nobody to
    // tell.
    mDelegate.reset();
    if (delegate) delegate->webViewControllerDidCloseWithLastError(*this, mError);
}

void ZCWebViewController::doClose() {
    mFinished = true;
    tellClosed();
}

void ZCWebViewController::viewDidDisappear(bool animated) {
    pf::UIViewController::viewDidDisappear(animated);
    tellClosed();
}

unsigned ZCWebViewController::supportedInterfaceOrientations() const {
    return pf::UIInterfaceOrientationMaskAll;
}

bool ZCWebViewController::shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const {
    auto delegate = mDelegate.lock();
    return !delegate || delegate->webViewControllerShouldAutorotateToInterfaceOrientation(
                            const_cast<ZCWebViewController&>(*this), orientation);
}

bool ZCWebViewController::webViewShouldStartLoadWithRequestNavigationType(pf::UIWebView&, const pf::URLRequest& request,
                                                                          pf::UIWebViewNavigationType type) {
    auto delegate = mDelegate.lock();
    return !delegate ||
           delegate->webViewControllerShouldStartLoadWithRequestNavigationType(*this, request, static_cast<int>(type));
}

void ZCWebViewController::webViewDidStartLoad(pf::UIWebView&) {
    if (mActivityIndicatorView) mActivityIndicatorView->startAnimating();
}

void ZCWebViewController::webViewDidFinishLoad(pf::UIWebView& webView) {
    if (mActivityIndicatorView) mActivityIndicatorView->stopAnimating();
    // A title given beforehand wins. Once taken from the page, the title also stays for later
    // loads, until setWebTitle changes it; an empty one is asked for again at the next finish.
    if (mWebTitle.empty()) {
        mWebTitle = webView.stringByEvaluatingJavaScriptFromString("document.title");
        setTitle(mWebTitle);
    }
}

void ZCWebViewController::webViewDidFailLoadWithError(pf::UIWebView&, const std::shared_ptr<pf::Error>& error) {
    if (mActivityIndicatorView) mActivityIndicatorView->stopAnimating();
    // Stored as well as reported, because tellClosed hands over the last error when the page ends.
    mError = error;
    if (auto delegate = mDelegate.lock()) delegate->webViewControllerDidFailLoadWithError(*this, error);
}
