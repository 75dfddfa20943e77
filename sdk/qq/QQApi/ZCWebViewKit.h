#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/kit/UIApplication.h"
#include "sdk/qq/QQApi/ZCWebViewController.h"

namespace pf {
class Error;
class URL;
class URLRequest;
class UIBarButtonItem;
class UIWebView;
class UIWindow;
} // namespace pf

class ZCWebNavigationController;
class ZCWebViewKit;

// What the SDK web window tells and asks its delegate. Every operation is optional; a delegate that does not
// decide loads lets them all start, and one that does not decide rotation lets the page turn.
class ZCWebViewKitDelegate {
public:
    virtual ~ZCWebViewKitDelegate() = default;
    virtual void webViewKitDidFinishedWithError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) {}
    virtual void webViewKitDidLoadWithContentError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) {}
    virtual void webViewKitDidLoadWithNetworkError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) {}
    virtual bool webViewKitShouldStartLoadWithRequestNavigationType(ZCWebViewKit&, const pf::URLRequest&, int) {
        return true;
    }
    virtual bool webViewKitShouldAutorotateToInterfaceOrientation(ZCWebViewKit&, pf::UIInterfaceOrientation) {
        return true;
    }
};

// The SDK web window: a window of its own that slides in from the left over the application (0.2 s), holding a
// navigation controller with the page, while the application's windows slide one screen width to the right; closing
// slides it out (0.3 s), brings the windows back and makes the former key window key again. Windows already off
// screen when it opens stay where they are.
//
// The page drives the bar through addresses of the scheme "ZCWebViewKit" (any case): the host names the operation,
// "-" standing for ":" (setNavigationTitle- is setNavigationTitle:), and the path components, percent-unescaped as
// UTF-8, are its arguments (extra ones ignored, missing or malformed ones empty). Only the bar, title and closing
// operations are reachable that way; such an address is never loaded.
class ZCWebViewKit : public ZCWebViewControllerDelegate, public std::enable_shared_from_this<ZCWebViewKit> {
public:
    static constexpr double kMoveIntoDuration = 0.2;
    static constexpr double kMoveOutDuration = 0.3;
    static constexpr const char* kMoveIntoFrame = "moveIntoFrame";
    static constexpr const char* kMoveOutOfFrame = "moveOutOfFrame";
    static constexpr const char* kCloseTitle = "关闭";
    static constexpr const char* kBindingJS = "KBindingJS";

    static std::shared_ptr<ZCWebViewKit> create();
    ~ZCWebViewKit() override;

    void initWithUrl(const std::string& url, const std::string& webTitle,
                     const std::shared_ptr<ZCWebViewKitDelegate>& delegate);
    virtual bool open();
    virtual void openWithUrl(const std::string& url, const std::string& webTitle,
                             const std::shared_ptr<ZCWebViewKitDelegate>& delegate);
    virtual void loadURL(const std::string& url, const std::string& webTitle,
                         const std::shared_ptr<ZCWebViewKitDelegate>& delegate);
    // A page for the caller to present; no window is made.
    std::shared_ptr<ZCWebViewController>
    getViewControllerWithUrl(const std::string& url, const std::string& webTitle,
                             const std::shared_ptr<ZCWebViewKitDelegate>& delegate);

    // ---- the bar
    void setLeftNavigationBarButton(const std::string& title, const std::string& bindingJS);
    void setRightNavigationBarButton(const std::string& title, const std::string& bindingJS);
    // "取消" and "完成" are the platform's Cancel and Done items, any other title a bordered item; a tap evaluates
    // the snippet in the page.
    std::shared_ptr<pf::UIBarButtonItem> createNavigationBarButton(const std::string& title,
                                                                   const std::string& bindingJS);
    // The snippet a button of this kit carries ("" for none).
    std::string bindingJS(const pf::UIBarButtonItem& button) const;
    void setNavigationTitle(const std::string& title);
    // Each read as a boolean, as text ("1", "YES", "true") or a number.
    void setNavigationBarHidden(const std::string& hidden, const std::string& animated);
    void onClickBarButton(pf::UIBarButtonItem& button);

    // ---- closing
    void onClickClose();
    virtual void doClose();
    void doCloseWithNotAnimation();

    // ---- the window moves
    void MoveWindowIntoFrame();
    void MoveWindowOutOfFrame(bool animated);
    void MoveOtherWindowOutOfFrame();
    void MoveOhterWindowIntoFrame(bool animated);
    void animationFinished(const std::string& animationID, bool finished, const pf::Id& context);
    void closeWindow();

    // Runs the operation a "ZCWebViewKit" address names with its arguments; false when the kit has no such
    // operation. A subclass adds its own in front of these.
    virtual bool performPageOperation(const std::string& name, const std::vector<std::string>& arguments);

    // Open and not closing.
    bool isOpen() const { return mWindow != nullptr && !mIsClosing; }
    bool isClosing() const { return mIsClosing; }
    const std::string& requestUrl() const { return mRequestUrl; }
    const std::string& webTitle() const { return mWebTitle; }
    std::shared_ptr<ZCWebViewKitDelegate> delegate() const { return mDelegate.lock(); }
    const std::shared_ptr<ZCWebViewController>& webViewController() const { return mWebViewController; }
    std::shared_ptr<pf::UIWebView> webView() const;
    std::shared_ptr<pf::Error> lastError() const;
    const std::shared_ptr<pf::UIWindow>& window() const { return mWindow; }
    const std::shared_ptr<pf::UIWindow>& keywindow() const { return mKeywindow; }
    const std::vector<std::shared_ptr<pf::UIWindow>>& windowsArray() const { return mWindowsArray; }

    // ZCWebViewControllerDelegate
    void webViewControllerDidCloseWithLastError(ZCWebViewController&, const std::shared_ptr<pf::Error>& error) override;
    void webViewControllerDidFailLoadWithError(ZCWebViewController&, const std::shared_ptr<pf::Error>& error) override;
    bool webViewControllerShouldStartLoadWithRequestNavigationType(ZCWebViewController&, const pf::URLRequest& request,
                                                                   int type) override;
    bool webViewControllerShouldAutorotateToInterfaceOrientation(ZCWebViewController&,
                                                                 pf::UIInterfaceOrientation orientation) override;

    // The operation name and arguments of a "ZCWebViewKit" address (false for any other address).
    static bool pageOperation(const pf::URL& url, std::string* name, std::vector<std::string>* arguments);

private:
    std::shared_ptr<ZCWebViewController> makePage();
    void returnWindowsAside();

    std::string mRequestUrl;
    std::string mWebTitle;
    std::weak_ptr<ZCWebViewKitDelegate> mDelegate;
    std::shared_ptr<ZCWebViewController> mWebViewController;
    std::shared_ptr<ZCWebNavigationController> mNavigationController;
    std::shared_ptr<pf::UIWindow> mWindow;
    std::shared_ptr<pf::UIWindow> mKeywindow;
    std::vector<std::shared_ptr<pf::UIWindow>> mWindowsArray;
    struct Binding {
        std::weak_ptr<pf::UIBarButtonItem> button;
        std::string script;
    };
    std::map<const pf::UIBarButtonItem*, Binding> mBindings;
    bool mIsClosing = false;
};
