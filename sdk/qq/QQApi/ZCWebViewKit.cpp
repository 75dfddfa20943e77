/*
 * Shows a web page in a window of its own and moves the application's windows aside while it is
 * up. open builds the window, page and navigation controller; the close methods bring the other
 * windows back and slide this one out, and closeWindow releases everything. Load requests pass
 * through the kit: addresses with its own scheme run as operations, the rest are put to the
 * delegate. A set mWindow means open, and mIsClosing holds off a second close. The kit must be
 * owned by a shared_ptr, since its pages and callbacks hold it weakly.
 */
#include "sdk/qq/QQApi/ZCWebViewKit.h"

#include <cctype>

#include "platform/foundation/Error.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/net/URLErrors.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/QQApi/ZCWebNavigationController.h"

namespace {

std::string lower(std::string text) {
    // The cast to unsigned char is required: tolower is undefined for negative values, which bytes
    // above 127 can be where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A text read as a boolean the way the page's values are: a leading "Y", "y", "T", "t" or a non-zero number.
bool boolValue(const std::string& text) {
    return pf::String::create(text)->boolValue();
}

// Tests the four corners, not overlap. On a screen 320 wide, a window 320 wide at x = 400 has
// corners at 400 and 720, so none is inside; at x = -160 the right corners lie at 160 and can be.
bool cornerInside(pf::CGRect frame, pf::CGRect screen) {
    const pf::CGFloat xs[] = {frame.origin.x, frame.origin.x + frame.size.width};
    const pf::CGFloat ys[] = {frame.origin.y, frame.origin.y + frame.size.height};
    for (pf::CGFloat x : xs)
        for (pf::CGFloat y : ys)
            if (pf::CGRectContainsPoint(screen, pf::CGPointMake(x, y))) return true;
    return false;
}

} // namespace

std::shared_ptr<ZCWebViewKit> ZCWebViewKit::create() {
    return std::make_shared<ZCWebViewKit>();
}

ZCWebViewKit::~ZCWebViewKit() {
    // The delegate goes first so that it hears nothing from a kit being destroyed, and the page is
    // detached before closeWindow takes it off the window. closeWindow still has to run, to return
    // the application's windows and the key window.
    mDelegate.reset();
    mRequestUrl.clear();
    mWebTitle.clear();
    if (mWebViewController) {
        mWebViewController->setDelegate(nullptr);
        mWebViewController->stopLoad();
    }
    closeWindow();
}

void ZCWebViewKit::initWithUrl(const std::string& url, const std::string& webTitle,
                               const std::shared_ptr<ZCWebViewKitDelegate>& delegate) {
    // Only stores the values; an existing page does not see them until loadURL or open passes them
    // on.
    mRequestUrl = url;
    mWebTitle = webTitle;
    mDelegate = delegate;
}

std::shared_ptr<ZCWebViewController> ZCWebViewKit::makePage() {
    auto page = ZCWebViewController::create();
    // Address, title and delegate are set before anyone touches the page's view, because loading
    // the view starts the request.
    page->setRequestURLStr(mRequestUrl);
    page->setWebTitle(mWebTitle);
    page->setDelegate(shared_from_this());
    return page;
}

bool ZCWebViewKit::open() {
    // A second opening ends the first at once, without animation, which also restores the key
    // window read on the next line.
    closeWindow();
    // Must be read before makeKeyAndVisible gives that role to the new window; closeWindow hands
    // it back.
    mKeywindow = pf::UIApplication::sharedApplication().keyWindow();

    pf::CGRect screen = pf::UIScreen::mainScreen().bounds();
    // The window starts one screen width to the left, at x = -320 on a screen 320 wide, and slides
    // to 0.
    mWindow = pf::UIView::create<pf::UIWindow>(pf::CGRectOffset(screen, -screen.size.width, 0));
    mWindow->setWindowLevel(pf::UIWindowLevelNormal);
    mWindow->makeKeyAndVisible();
    MoveWindowIntoFrame();

    mWebViewController = makePage();
    mNavigationController = ZCWebNavigationController::createWithRootViewController(mWebViewController);
    auto& item = mWebViewController->navigationItem();
    item.setTitle(mWebTitle);
    // A weak pointer, because the kit owns the page, the page its bar item and the item this
    // action; a strong one would close the circle and keep the kit alive.
    std::weak_ptr<ZCWebViewKit> weak = weak_from_this();
    item.setLeftBarButtonItem(pf::UIBarButtonItem::createWithTitle(kCloseTitle, pf::UIBarButtonItemStyleBordered, weak,
                                                                   [weak](pf::UIBarButtonItem&) {
                                                                       if (auto kit = weak.lock()) kit->onClickClose();
                                                                   }));
    mWindow->setRootViewController(mNavigationController);
    // The page loads at once, as a shown window's new root does, whether or not a display pass comes.
    mWebViewController->view();
    if (ZCWebViewController::isLocalPage(mRequestUrl)) mNavigationController->setNavigationBarHidden(true, false);

    // The kit's own window has to be in the list before the others are moved, so that it is not
    // moved aside with them.
    mWindowsArray.push_back(mWindow);
    MoveOtherWindowOutOfFrame();
    return true;
}

void ZCWebViewKit::openWithUrl(const std::string& url, const std::string& webTitle,
                               const std::shared_ptr<ZCWebViewKitDelegate>& delegate) {
    initWithUrl(url, webTitle, delegate);
    open();
}

void ZCWebViewKit::loadURL(const std::string& url, const std::string& webTitle,
                           const std::shared_ptr<ZCWebViewKitDelegate>& delegate) {
    initWithUrl(url, webTitle, delegate);
    // No page means nothing is open, so open builds one from the values just stored. Otherwise the
    // page in the window is reused, with its delegate set again because a page drops its delegate
    // when it reports its end.
    if (!mWebViewController) {
        open();
        return;
    }
    mWebViewController->setWebTitle(webTitle);
    mWebViewController->setDelegate(shared_from_this());
    mWebViewController->setRequestURLStr(url);
    mWebViewController->loadURL();
}

std::shared_ptr<ZCWebViewController>
ZCWebViewKit::getViewControllerWithUrl(const std::string& url, const std::string& webTitle,
                                       const std::shared_ptr<ZCWebViewKitDelegate>& delegate) {
    initWithUrl(url, webTitle, delegate);
    // The page is handed to the caller and not kept in mWebViewController, so webView(),
    // lastError() and the bar setters do not reach it. It holds the kit only weakly: the caller
    // must keep the kit alive to go on receiving its callbacks.
    auto page = makePage();
    page->setWantsFullScreenLayout(true);
    return page;
}

std::shared_ptr<pf::UIWebView> ZCWebViewKit::webView() const {
    // Null before opening and after closeWindow, so callers have to test it.
    return mWebViewController ? mWebViewController->webview() : nullptr;
}

std::shared_ptr<pf::Error> ZCWebViewKit::lastError() const {
    return mWebViewController ? mWebViewController->error() : nullptr;
}

// ---- the bar

std::shared_ptr<pf::UIBarButtonItem> ZCWebViewKit::createNavigationBarButton(const std::string& title,
                                                                             const std::string& bindingJS) {
    std::weak_ptr<ZCWebViewKit> weak = weak_from_this();
    auto action = [weak](pf::UIBarButtonItem& sender) {
        if (auto kit = weak.lock()) kit->onClickBarButton(sender);
    };
    std::shared_ptr<pf::UIBarButtonItem> button;
    // These two titles, "cancel" and "done" in Chinese, become the platform's system buttons; any
    // other title is shown as given.
    if (title == "取消") {
        button = pf::UIBarButtonItem::createWithSystemItem(pf::UIBarButtonSystemItemCancel, weak, action);
    } else if (title == "完成") {
        button = pf::UIBarButtonItem::createWithSystemItem(pf::UIBarButtonSystemItemDone, weak, action);
    } else {
        button = pf::UIBarButtonItem::createWithTitle(title, pf::UIBarButtonItemStyleBordered, weak, action);
    }
    // Bindings of buttons that no longer exist are dropped here, so the map does not grow each
    // time the page replaces a button.
    for (auto it = mBindings.begin(); it != mBindings.end();)
        it = it->second.button.expired() ? mBindings.erase(it) : std::next(it);
    mBindings[button.get()] = Binding{button, bindingJS};
    return button;
}

std::string ZCWebViewKit::bindingJS(const pf::UIBarButtonItem& button) const {
    // The key is a plain address, which a later button could be given again; the expired test
    // keeps a dead button's script from being taken for its own.
    auto found = mBindings.find(&button);
    if (found == mBindings.end() || found->second.button.expired()) return "";
    return found->second.script;
}

void ZCWebViewKit::setLeftNavigationBarButton(const std::string& title, const std::string& bindingJS) {
    // This replaces the close button that open put on the left, so the page's script then decides
    // what that side does.
    if (mWebViewController)
        mWebViewController->navigationItem().setLeftBarButtonItem(createNavigationBarButton(title, bindingJS));
}

void ZCWebViewKit::setRightNavigationBarButton(const std::string& title, const std::string& bindingJS) {
    if (mWebViewController)
        mWebViewController->navigationItem().setRightBarButtonItem(createNavigationBarButton(title, bindingJS));
}

void ZCWebViewKit::setNavigationTitle(const std::string& title) {
    if (mWebViewController) mWebViewController->navigationItem().setTitle(title);
}

void ZCWebViewKit::setNavigationBarHidden(const std::string& hidden, const std::string& animated) {
    // Both flags arrive as text from the page's address: "YES" reads as true, "0" as false.
    if (mNavigationController) mNavigationController->setNavigationBarHidden(boolValue(hidden), boolValue(animated));
}

void ZCWebViewKit::onClickBarButton(pf::UIBarButtonItem& button) {
    std::string script = bindingJS(button);
    if (auto page = webView()) page->stringByEvaluatingJavaScriptFromString(script);
}

// ---- closing

void ZCWebViewKit::onClickClose() {
    // The delegate told during the close may let go of the last reference to the kit; this one
    // keeps it alive to the end of the method.
    auto keep = weak_from_this().lock();
    // The page reports its end, which reaches webViewControllerDidCloseWithLastError and there
    // already calls doClose. The call below then finds mIsClosing set and does nothing; it does
    // the work when the page had no delegate left to tell.
    if (mWebViewController) mWebViewController->doClose();
    doClose();
}

void ZCWebViewKit::doClose() {
    // mIsClosing stays set until closeWindow, so repeated clicks during the slide do not start it
    // again.
    if (!mWindow || mIsClosing) return;
    mIsClosing = true;
    // This empties mWindowsArray, so closeWindow later finds no windows left to bring back.
    MoveOhterWindowIntoFrame(true);
    MoveWindowOutOfFrame(true);
}

void ZCWebViewKit::doCloseWithNotAnimation() {
    if (!mWindow || mIsClosing) return;
    mIsClosing = true;
    MoveOhterWindowIntoFrame(false);
    // Without animation this ends in closeWindow, so the window and the page are released before
    // the method returns.
    MoveWindowOutOfFrame(false);
}

// ---- the window moves

void ZCWebViewKit::MoveWindowIntoFrame() {
    if (!mWindow) return;
    pf::UIView::beginAnimations(kMoveIntoFrame, nullptr);
    pf::UIViewAnimation::setAnimationDuration(kMoveIntoDuration);
    mWindow->setFrame(pf::UIScreen::mainScreen().bounds());
    pf::UIView::commitAnimations();
}

void ZCWebViewKit::MoveWindowOutOfFrame(bool animated) {
    if (!mWindow) return;
    pf::CGRect screen = pf::UIScreen::mainScreen().bounds();
    pf::CGRect aside = pf::CGRectOffset(screen, -screen.size.width, 0);
    if (!animated) {
        mWindow->setFrame(aside);
        closeWindow();
        return;
    }
    // The kit may be gone before the animation ends; the callback then does nothing, and the
    // destructor has already closed the window.
    std::weak_ptr<ZCWebViewKit> weak = weak_from_this();
    pf::UIView::beginAnimations(kMoveOutOfFrame, nullptr);
    pf::UIViewAnimation::setAnimationDuration(kMoveOutDuration);
    pf::UIViewAnimation::setAnimationDelegate(weak);
    pf::UIViewAnimation::setAnimationDidStopSelector(
        [weak](const std::string& animationID, bool finished, const pf::Id& context) {
            if (auto kit = weak.lock()) kit->animationFinished(animationID, finished, context);
        });
    mWindow->setFrame(aside);
    pf::UIView::commitAnimations();
}

void ZCWebViewKit::animationFinished(const std::string& animationID, bool finished, const pf::Id&) {
    // The window is released only when the slide has run to its end, so that it stays visible
    // while it moves.
    if (animationID == kMoveOutOfFrame && finished) closeWindow();
}

void ZCWebViewKit::MoveOtherWindowOutOfFrame() {
    pf::CGRect screen = pf::UIScreen::mainScreen().bounds();
    for (const auto& window : pf::UIApplication::sharedApplication().windows()) {
        if (!window || ZcApiTool::isPlatformOverlayWindow(*window)) continue;
        // mWindowsArray lists windows to leave where they are. Besides the kit's own, these are
        // the ones with no corner on the screen already, which must not be brought into view when
        // the kit closes.
        if (!cornerInside(window->frame(), screen)) mWindowsArray.push_back(window);
    }
    ZcApiTool::MoveAllWindowOutOfScreen(mWindowsArray, true);
}

void ZCWebViewKit::MoveOhterWindowIntoFrame(bool animated) {
    // The same list is used for the way back, then cleared because it describes a single opening.
    ZcApiTool::MoveAllWindowIntoScreen(mWindowsArray, animated);
    mWindowsArray.clear();
}

// The application's windows are moved aside from the opening until MoveOhterWindowIntoFrame brings them back; a
// window that goes any other way (a second opening, the kit's end) brings them back too, at once, so that the next
// window does not take them for windows that were already off screen.
void ZCWebViewKit::returnWindowsAside() {
    if (!mWindowsArray.empty()) MoveOhterWindowIntoFrame(false);
}

void ZCWebViewKit::closeWindow() {
    // With no window this is a no-op, which lets open and the destructor call it unconditionally.
    if (!mWindow) return;
    // Releasing the page can run delegate code that drops the kit. In the destructor the lock
    // gives null, and that is harmless here.
    auto keep = weak_from_this().lock();
    // The page leaving the window tells this kit it ended; the close is already under way.
    mIsClosing = true;
    returnWindowsAside();
    if (mKeywindow) mKeywindow->makeKeyWindow();
    mKeywindow.reset();
    // mWindow is emptied before the page is taken off, so a doClose caused by the page's report
    // returns at its first test.
    auto window = std::move(mWindow);
    window->setRootViewController(nullptr);
    window->setHidden(true);
    window.reset();
    mNavigationController.reset();
    mWindowsArray.clear();
    mWebViewController.reset();
    // Cleared last, once the page is gone, so that a later opening can be closed again.
    mIsClosing = false;
}

// ---- the page

bool ZCWebViewKit::pageOperation(const pf::URL& url, std::string* name, std::vector<std::string>* arguments) {
    if (lower(url.scheme()) != "zcwebviewkit") return false;
    std::string operation = url.host();
    // A colon in a URL's host part would introduce a port, so the page writes '-' in its place.
    for (char& c : operation)
        if (c == '-') c = ':';
    std::vector<std::string> parts;
    const std::string& path = url.path();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Empty segments are skipped: "/a//b" gives two arguments. One that fails to decode is
        // kept as "", so those after it hold their places. Decoding follows the split, so "%2F"
        // stays inside its argument.
        if (end > start)
            parts.push_back(pf::percentUnescape(std::string_view(path).substr(start, end - start)).value_or(""));
        start = end + 1;
    }
    if (name) *name = operation;
    if (arguments) *arguments = std::move(parts);
    return true;
}

bool ZCWebViewKit::performPageOperation(const std::string& name, const std::vector<std::string>& arguments) {
    // Arguments the page left out read as "", so no operation has to check the count.
    auto argument = [&](size_t index) { return index < arguments.size() ? arguments[index] : std::string(); };
    if (name == "setLeftNavigationBarButton:bindingJS:") {
        setLeftNavigationBarButton(argument(0), argument(1));
    } else if (name == "setRightNavigationBarButton:bindingJS:") {
        setRightNavigationBarButton(argument(0), argument(1));
    } else if (name == "setNavigationTitle:") {
        setNavigationTitle(argument(0));
    } else if (name == "setNavigationBarHidden:animated:") {
        setNavigationBarHidden(argument(0), argument(1));
    } else if (name == "onClickClose") {
        onClickClose();
    } else if (name == "doClose") {
        doClose();
    } else if (name == "doCloseWithNotAnimation") {
        doCloseWithNotAnimation();
    } else {
        // Only the names listed above can be called from a page; any other changes nothing.
        return false;
    }
    return true;
}

void ZCWebViewKit::webViewControllerDidCloseWithLastError(ZCWebViewController&,
                                                          const std::shared_ptr<pf::Error>& error) {
    // The delegate may release the kit while being told, yet doClose still has to run on it
    // afterwards.
    auto keep = weak_from_this().lock();
    if (auto delegate = this->delegate()) delegate->webViewKitDidFinishedWithError(*this, error);
    doClose();
}

void ZCWebViewKit::webViewControllerDidFailLoadWithError(ZCWebViewController&,
                                                         const std::shared_ptr<pf::Error>& error) {
    auto delegate = this->delegate();
    if (!delegate || !error) return;
    // A cancelled load is reported as a content error, and the remaining errors as network errors.
    if (error->code() == pf::kURLErrorCancelled) {
        delegate->webViewKitDidLoadWithContentError(*this, error);
    } else if (error->code() == pf::kWebKitErrorFrameLoadInterrupted && error->domain() == pf::kWebKitErrorDomain) {
        return;
    } else {
        delegate->webViewKitDidLoadWithNetworkError(*this, error);
    }
}

bool ZCWebViewKit::webViewControllerShouldStartLoadWithRequestNavigationType(ZCWebViewController&,
                                                                             const pf::URLRequest& request, int type) {
    std::string name;
    std::vector<std::string> arguments;
    // An operation address is not a page, so the answer is false even when the name is unknown.
    if (request.url() && pageOperation(*request.url(), &name, &arguments)) {
        // Operations such as onClickClose can lead to the kit's last owner letting go while the
        // call is still running.
        auto keep = weak_from_this().lock();
        performPageOperation(name, arguments);
        return false;
    }
    auto delegate = this->delegate();
    // Without a delegate the load goes ahead.
    return !delegate || delegate->webViewKitShouldStartLoadWithRequestNavigationType(*this, request, type);
}

bool ZCWebViewKit::webViewControllerShouldAutorotateToInterfaceOrientation(ZCWebViewController&,
                                                                           pf::UIInterfaceOrientation orientation) {
    auto delegate = this->delegate();
    return !delegate || delegate->webViewKitShouldAutorotateToInterfaceOrientation(*this, orientation);
}
