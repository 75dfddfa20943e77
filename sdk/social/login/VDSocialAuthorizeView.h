#pragma once

#include "platform/ui/kit/UIView.h"

#include <memory>

namespace pf {
class UIWebView;
}

// Told when the user taps the go-back button of the login page's frame.
class VDSocialAuthorizeViewDelegate {
public:
    virtual ~VDSocialAuthorizeViewDelegate() = default;
    virtual void userDidCancel() = 0;
};

// The frame around the login page's web view: a header with the title "登录帐号" and a go-back button, a split line,
// and the web view below, coloured by the login theme. Its parts are found by tag. On an iPad it takes the card size
// (550 by 640, 640 by 550 in landscape) in the middle of its superview.
class VDSocialAuthorizeView : public pf::UIView {
public:
    enum Tag : long { kTagWebView = 401, kTagHeader = 402, kTagTitle = 403, kTagGoBack = 404, kTagSplitLine = 405 };
    static constexpr const char* kTitle = "登录帐号";
    static constexpr const char* kSplitLineImageName = "common/VDSocialAuthSplitLine.png";

    static std::shared_ptr<VDSocialAuthorizeView> initWithWebView(const std::shared_ptr<pf::UIWebView>& webView);

    // The go-back button: takes the focus out of the page, then tells the delegate.
    void doClose();
    void setVerticalFrame();
    void setHorizontalFrame();
    void layoutSubviews() override;

    std::shared_ptr<VDSocialAuthorizeViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<VDSocialAuthorizeViewDelegate> delegate) { mDelegate = std::move(delegate); }

    // The room the status bar takes above the header: 0 before system 7, while the kit hides the status bar, and on
    // an iPad; otherwise 20.
    static pf::CGFloat statusBarAllowance();
    const char* className() const override { return "VDSocialAuthorizeView"; }

private:
    void build(const std::shared_ptr<pf::UIWebView>& webView);
    void placeParts(bool lowHeader);

    std::weak_ptr<VDSocialAuthorizeViewDelegate> mDelegate;
};
