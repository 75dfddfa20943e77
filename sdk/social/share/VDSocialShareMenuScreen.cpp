/*
 * Runs a share menu from loading to result. loadView builds the menu through the subclass's
 * makeMenuView, and the show, foreground and background hooks move it by its centre. A tap on an
 * entry goes to the platform's component, whose answer returns through shareDidFinish. From there
 * it ends in the caller's callback, an alert, or both a report and the closing of the screen.
 */
#include "sdk/social/share/VDSocialShareMenuScreen.h"

#include "platform/foundation/Error.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/core/VDSocialWindow.h"
#include "sdk/social/share/VDSocialShareComponent.h"
#include "sdk/social/share/VDSocialShareManager.h"

// An empty string doubles as the signal to shareDidFinish that the failure goes to the caller
// instead of into one of these alerts.
std::string VDSocialShareMenuScreen::alertMessageForCode(long code) {
    switch (code) {
    case 1003:
        return "该手机还没有安装微信，请您进行确认";
    case 1004:
        return "微信版本过低，无法分享到朋友圈，请您进行确认";
    case 1006:
        return "该手机还没有QQ客户端，请您进行确认";
    case 1007:
        return "QQ客户端版本过低，无法完成分享，请您进行确认";
    case 1009:
        return "该手机目前无法发送短信，请您进行确认";
    case 1010:
        return "该手机暂时无法发送邮件，请您进行设置";
    default:
        return {};
    }
}

void VDSocialShareMenuScreen::setUp(const std::shared_ptr<VDSocialShareContent>& content,
                                    const std::vector<std::string>& platforms, VDSocialResult result) {
    mCallback = std::move(result);
    mContent = content;
    mSupportPlatforms = platforms;
}

void VDSocialShareMenuScreen::loadView() {
    VDSocialBaseViewController::loadView();
    auto view = this->view();
    mMenuView = makeMenuView();
    view->setBackgroundColor(pf::UIColor::clearColor());
    mBackCloseButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mBackCloseButton->setBounds(view->bounds());
    mBackCloseButton->setCenter(pf::CGPointMake(view->bounds().size.width / 2, view->bounds().size.height / 2));
    mBackCloseButton->setAutoresizingMask(pf::UIViewAutoresizingFlexibleWidth | pf::UIViewAutoresizingFlexibleHeight);
    // The button belongs to the screen, so its target is held weakly; a strong reference here
    // would form a cycle.
    std::weak_ptr<const void> weak = selfRef();
    mBackCloseButton->addTarget(
        weak, [this](pf::UIControl&, pf::UIEvent*) { shareMenuDidCancel(); }, pf::UIControlEventTouchUpInside);
    // The button goes in before the menu, so the menu lies above it and receives the taps on its
    // own area.
    view->addSubview(mBackCloseButton);
    if (mMenuView && placesMenuViewInView()) {
        view->addSubview(mMenuView);
        mMenuView->setNeedsLayout();
    }
}

void VDSocialShareMenuScreen::centerMenuView(pf::CGFloat centerY) {
    if (mMenuView) {
        mMenuView->setCenter(pf::CGPointMake(view()->bounds().size.width / 2, centerY));
    }
}

void VDSocialShareMenuScreen::viewControllerWillShow() {
    if (!mMenuView) {
        return;
    }
    // Layout has to run before the centring: it gives the menu the height used below, and a menu
    // that centres itself during layout would otherwise undo the start position.
    mMenuView->layoutIfNeeded();
    // Puts the menu's top edge on the view's bottom edge, just out of sight: with a view 1024 high
    // and a menu of 297 the centre is 1172.5.
    centerMenuView(view()->bounds().size.height + mMenuView->bounds().size.height / 2);
}

void VDSocialShareMenuScreen::viewControllerWillOnForeground() {
    if (mMenuView) {
        // Half a menu height above the bottom edge, so the lower edges meet: 1024 and 297 give a
        // centre of 875.5.
        centerMenuView(view()->bounds().size.height - mMenuView->bounds().size.height / 2);
    }
}

void VDSocialShareMenuScreen::viewControllerWillClose() {
    if (mBackCloseButton) {
        // Once disabled, the button sends no further taps, so a second tap cannot report another
        // cancel during closing.
        mBackCloseButton->setEnabled(false);
    }
}

void VDSocialShareMenuScreen::viewControllerWillOnBackground() {
    if (mMenuView) {
        centerMenuView(view()->bounds().size.height + mMenuView->bounds().size.height / 2);
    }
}

void VDSocialShareMenuScreen::willRotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation,
                                                               double duration) {
    VDSocialBaseViewController::willRotateToInterfaceOrientation(orientation, duration);
    if (mMenuView) {
        // Parts placed for the old orientation stay as they are until a new layout pass, so one is
        // requested here.
        mMenuView->setNeedsLayout();
    }
}

void VDSocialShareMenuScreen::shareMenuDidCancel() {
    // Holds the screen for the whole method, since the caller's block may release the last other
    // reference before close runs.
    auto keep = selfRef();
    if (mCallback) {
        mCallback(VDSocialStatusCancel, std::nullopt, nullptr, nullptr);
    }
    close(true, nullptr);
}

void VDSocialShareMenuScreen::selectPlatformWithShareType(const std::string& platform) {
    auto component = VDSocialShareManager::getShareInstanceWithPlatformType(platform);
    // Without a component for the platform the tap has no effect and the menu stays open.
    if (!component) {
        return;
    }
    // The handler keeps the screen until the component has answered.
    auto self = std::static_pointer_cast<VDSocialShareMenuScreen>(selfRef());
    component->shareForShareMenu(
        std::shared_ptr<VDSocialShareMenu>(self), platform, mContent,
        [self](int status, const std::optional<std::string>& key, const pf::Id& response,
               const std::shared_ptr<pf::Error>& error) { self->shareDidFinish(status, key, response, error); });
}

void VDSocialShareMenuScreen::shareDidFinish(int status, const std::optional<std::string>& platform,
                                             const pf::Id& response, const std::shared_ptr<pf::Error>& error) {
    // Both outcomes are only reported here; this path does not close the screen.
    if (status == VDSocialStatusSuccess || status == VDSocialStatusCancel) {
        if (mCallback) {
            mCallback(status, platform, response, nullptr);
        }
        return;
    }
    // Statuses other than success, cancel and failure are ignored.
    if (status != VDSocialStatusFailure) {
        return;
    }
    // A missing error counts as code 0, which has no alert text and so takes the general failure
    // path below.
    const long code = error ? error->code() : 0;
    std::string message = alertMessageForCode(code);
    // A failure with its own alert ends here: the callback is not called and the menu is not
    // closed.
    if (!message.empty()) {
        std::weak_ptr<pf::UIAlertViewDelegate> delegate = std::static_pointer_cast<VDSocialShareMenuScreen>(selfRef());
        std::vector<std::string> others;
        std::string cancel = "确定";
        // Code 1010 gets a second button. "取消" then has index 0 and "确定" index 1, the index that
        // opens the mail URL in alertViewClickedButtonAtIndex.
        if (code == 1010) {
            cancel = "取消";
            others.push_back("确定");
        }
        pf::UIAlertView::createWithTitle(kAlertTitle, message, delegate, cancel, others)->show();
        return;
    }
    // The caller's block takes precedence; the error alert appears only when there is none, so the
    // failure is not reported twice.
    if (mCallback) {
        mCallback(VDSocialStatusFailure, platform, nullptr, error);
    } else {
        VDSocialUtility::showErrorAlertWithError(error);
    }
    close(true, nullptr);
}

void VDSocialShareMenuScreen::alertViewClickedButtonAtIndex(pf::UIAlertView&, long buttonIndex) {
    if (!VDSocialWindow::isSystem7OrLater()) {
        if (auto window = privateWindow()) {
            window->makeKeyWindow();
        }
    }
    // Only the 1010 alert has a button at index 1; the other alerts have a single button at index
    // 0.
    if (buttonIndex == 1) {
        pf::UIApplication::sharedApplication().openURL(kMailURL);
    }
}
