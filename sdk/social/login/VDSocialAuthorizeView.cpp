/*
 * Builds the login page's frame in two stages: the parts are first made with empty frames and
 * tagged, then the layout pass finds them by tag and gives them their places. The pass chooses the
 * header height from the device and the status bar's orientation, puts the header at the top and
 * leaves the rest to the web view. Colours and images are read from the theme once, while
 * building, but the status bar setting is read again at each layout. A tap on go-back leads
 * through doClose to the weakly held delegate.
 */
#include "sdk/social/login/VDSocialAuthorizeView.h"

#include "platform/device/DeviceProfile.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/web/UIWebView.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/core/VDSocialWindow.h"
#include "sdk/social/login/VDSocialAuthPageLogic.h"

namespace {

bool isPad() {
    return pf::UIDevice::currentDevice().userInterfaceIdiom() == pf::UIUserInterfaceIdiomPad;
}

bool isPortrait() {
    auto orientation = pf::UIApplication::sharedApplication().statusBarOrientation();
    // Tests for the two landscape values, so an upside-down or unknown orientation counts as
    // portrait.
    return orientation != pf::UIInterfaceOrientationLandscapeRight &&
           orientation != pf::UIInterfaceOrientationLandscapeLeft;
}

} // namespace

std::shared_ptr<VDSocialAuthorizeView>
VDSocialAuthorizeView::initWithWebView(const std::shared_ptr<pf::UIWebView>& webView) {
    auto view = pf::UIView::create<VDSocialAuthorizeView>(pf::CGRectZero);
    // Building is separate from creation because it asks for self(), which needs the view to be
    // held by a shared pointer already.
    view->build(webView);
    return view;
}

void VDSocialAuthorizeView::build(const std::shared_ptr<pf::UIWebView>& webView) {
    auto config = VDSocialConfig::currentConfig();
    const auto& theme = config->theme;
    setBackgroundColor(pf::UIColor::clearColor());

    if (webView) {
        webView->setTag(kTagWebView);
        // Goes in before the header, so the header and the split line are drawn over it. Without a
        // web view the frame still gets its header, and the lookups by tag skip the missing part.
        addSubview(webView);
    }

    auto header = pf::UIView::create(pf::CGRectZero);
    header->setTag(kTagHeader);
    header->setBackgroundColor(theme.color(kVDSThemeHeaderBackgroundColor));
    addSubview(header);

    auto splitLine = pf::UIView::create<pf::UIImageView>(pf::CGRectZero);
    splitLine->setTag(kTagSplitLine);
    if (auto image = VDSocialUtility::getSourceImage(kSplitLineImageName, config->imageBundleName)) {
        // The caps keep one point at the left and right ends unstretched while the middle fills
        // the width. The older call does the same where cap insets are not available.
        splitLine->setImage(pf::UIDevice::isAvailable(pf::UIKitFeature::CapInsets)
                                ? image->resizableImageWithCapInsets(pf::UIEdgeInsetsMake(0, 1, 0, 1))
                                : image->stretchableImageWithLeftCapWidth(1, 0));
    }
    header->addSubview(splitLine);

    auto title = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
    title->setTag(kTagTitle);
    title->setText(kTitle);
    title->setTextAlignment(pf::UITextAlignmentCenter);
    title->setFont(pf::UIFont::systemFontOfSize(16));
    title->setBackgroundColor(pf::UIColor::clearColor());
    // A theme without this colour leaves the label its default.
    if (auto color = theme.color(kVDSThemeHeaderTitleColor)) {
        title->setTextColor(*color);
    }
    header->addSubview(title);

    auto goBack = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    goBack->setTag(kTagGoBack);
    goBack->setImage(theme.image(kVDSThemeGoBackImage), pf::UIControlStateNormal);
    // Weak, so that the view's own button does not keep the view alive.
    std::weak_ptr<const void> weak = self();
    goBack->addTarget(
        weak, [this](pf::UIControl&, pf::UIEvent*) { doClose(); }, pf::UIControlEventTouchUpInside);
    header->addSubview(goBack);
}

void VDSocialAuthorizeView::doClose() {
    // The delegate may close the screen and let go of this view during the call, so a reference is
    // held until the method ends.
    auto keep = self();
    if (auto webView = dynamic_cast<pf::UIWebView*>(viewWithTag(kTagWebView))) {
        webView->stringByEvaluatingJavaScriptFromString(VDSocialAuthPageLogic::kBlurScript);
    }
    if (auto delegate = mDelegate.lock()) {
        delegate->userDidCancel();
    }
}

pf::CGFloat VDSocialAuthorizeView::statusBarAllowance() {
    if (!VDSocialWindow::isSystem7OrLater() || VDSocialConfig::currentConfig()->isStatusBarHidden) {
        return 0;
    }
    return isPad() ? 0 : 20;
}

// Places everything downwards from the status bar allowance. For 320 by 568 points with an
// allowance of 20 and the tall header, the header is 64 high, the title starts at 75, 32, and the
// web view takes the remaining 504. The low header would be 52 high.
void VDSocialAuthorizeView::placeParts(bool lowHeader) {
    const pf::CGFloat s = statusBarAllowance();
    const pf::CGSize size = bounds().size;
    pf::UIView* header = viewWithTag(kTagHeader);
    if (!header) {
        return;
    }
    header->setFrame(pf::CGRectMake(0, 0, size.width, s + (lowHeader ? 32 : 44)));
    const pf::CGFloat h = header->frame().size.height;
    if (pf::UIView* title = header->viewWithTag(kTagTitle)) {
        title->setFrame(pf::CGRectMake((header->frame().size.width - 170) / 2, s + (lowHeader ? 6 : 12), 170, 20));
    }
    if (pf::UIView* goBack = header->viewWithTag(kTagGoBack)) {
        goBack->setFrame(lowHeader ? pf::CGRectMake(0, s + 4, 50, 24) : pf::CGRectMake(0, s + 8, 50, 28));
    }
    if (pf::UIView* splitLine = header->viewWithTag(kTagSplitLine)) {
        // Two points high and starting one above the header's bottom edge, so half of it lies over
        // the web view.
        splitLine->setFrame(pf::CGRectMake(0, h - 1, size.width, 2));
    }
    if (pf::UIView* webView = viewWithTag(kTagWebView)) {
        webView->setFrame(pf::CGRectMake(0, h, size.width, size.height - h));
    }
}

void VDSocialAuthorizeView::setVerticalFrame() {
    placeParts(false);
}

void VDSocialAuthorizeView::setHorizontalFrame() {
    // Only a phone in landscape gets the low header; the pad card keeps the tall one in both
    // orientations.
    placeParts(!isPad());
}

void VDSocialAuthorizeView::layoutSubviews() {
    UIView::layoutSubviews();
    const bool portrait = isPortrait();
    if (isPad()) {
        // The size must be set before the parts are placed, since they are measured from these
        // bounds. On a phone the size is left as the holder set it.
        setBounds(portrait ? pf::CGRectMake(0, 0, 550, 640) : pf::CGRectMake(0, 0, 640, 550));
        if (pf::UIView* parent = superview()) {
            pf::CGRect b = parent->bounds();
            // This moves the card on every pass, so a holder that wants it elsewhere has to place
            // it after the layout. The parent's origin is added because a center is given in the
            // parent's coordinates.
            setCenter(pf::CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
        }
    }
    if (portrait) {
        setVerticalFrame();
    } else {
        setHorizontalFrame();
    }
}
