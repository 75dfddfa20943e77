/*
 * Shows one campaign either as a web page or as a picture inside a scroll view, and loadView picks
 * the branch from the campaign's type. In the web branch the delegate callbacks keep
 * mLoadingCount, which drives the application-wide network indicator together with the appear and
 * disappear hooks. In the picture branch the cache answers later through
 * webImageManagerDidFinishWithImage, which builds the image view and the button that leads to
 * onAction. releaseUI drops the views but keeps the campaign, so a later loadView can build them
 * again; releaseOthers drops the campaign too.
 */
#include "feed/pages/campaign/CampaignViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/model/ZRCampaign.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITabBarController.h"

namespace {
void showNetworkActivity(bool visible) {
    pf::UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(visible);
}
} // namespace

std::shared_ptr<CampaignViewController> CampaignViewController::create(const std::shared_ptr<ZRCampaign>& campaign) {
    auto page = std::make_shared<CampaignViewController>();
    if (!page->initWithCampaignInfo(campaign)) {
        return nullptr;
    }
    return page;
}

CampaignViewController::CampaignViewController() = default;

CampaignViewController::~CampaignViewController() {
    // Inside a destructor these virtual calls run this class's own versions, which then call the
    // base ones. The UI may have been released before, so releaseUI checks the web view and the
    // scroll view for null.
    releaseUI();
    releaseOthers();
}

bool CampaignViewController::initWithCampaignInfo(const std::shared_ptr<ZRCampaign>& campaign) {
    // A null campaign is refused before the base is initialised, and create turns either failure
    // into a null page.
    if (!campaign || !ZRViewController::init()) {
        return false;
    }
    mCampaignInfo = campaign;
    setTitle(campaign->content().value_or(""));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);
    return true;
}

void CampaignViewController::loadView() {
    ZRViewController::loadView();
    if (!mCampaignInfo) {
        return;
    }
    if (mCampaignInfo->type() == kWebPageType) {
        // A web view that survived from an earlier loadView is only added to the wrapper again,
        // without a second request.
        if (!mWebView) {
            mWebView = pf::UIView::create<pf::UIWebView>(bounds());
            mWebView->setBackgroundColor(gColorBackground);
            mWebView->setScalesPageToFit(true);
            mWebView->setDelegate(std::dynamic_pointer_cast<CampaignViewController>(selfRef()));
            auto url = pf::URL::create(mCampaignInfo->mainURL().value_or(""));
            // Without a valid URL no request is made, yet the web view is still added below with
            // its background colour.
            if (url) {
                mWebView->loadRequest(
                    pf::URLRequest(url, pf::URLRequestCachePolicy::UseProtocolCachePolicy, kWebTimeout));
            }
        }
        mWrapperView->addSubview(mWebView);
        return;
    }
    if (!mScrollView) {
        mScrollView = pf::UIView::create<pf::UIScrollView>(bounds());
        mScrollView->setBackgroundColor(gColorBackground);
        mScrollView->setDecelerationRate(pf::UIScrollViewDecelerationRateNormal);
        mScrollView->setShowsHorizontalScrollIndicator(false);
        mScrollView->setShowsVerticalScrollIndicator(false);
        mScrollView->setPagingEnabled(false);
        mScrollView->setDirectionalLockEnabled(true);
        mScrollView->setBounces(true);
        mScrollView->setAlwaysBounceHorizontal(false);
        mScrollView->setAlwaysBounceVertical(false);
        mScrollView->setBouncesZoom(false);
        mScrollView->setScrollEnabled(true);
    }
    mWrapperView->addSubview(mScrollView);
    // The scroll view has to exist before this request, because the callback drops a picture when
    // mScrollView is null; this order also covers a cache that answers at once. A picture already
    // shown is not asked for again.
    if (!mImageView && mCampaignInfo->mainURL()) {
        if (auto cache = MCWebCacheManager::sharedManager()) {
            cache->loadImageWithURLString(*mCampaignInfo->mainURL(),
                                          std::dynamic_pointer_cast<CampaignViewController>(selfRef()));
        }
    }
}

void CampaignViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    // Loads may still be under way from before the page was hidden, since viewWillDisappear turns
    // the indicator off without touching the count.
    if (mLoadingCount > 0) {
        showNetworkActivity(true);
    }
}

void CampaignViewController::viewWillDisappear(bool animated) {
    ZRViewController::viewWillDisappear(animated);
    showNetworkActivity(false);
}

void CampaignViewController::releaseUI() {
    if (mWebView) {
        // Its loads end with it: nothing is under way any more.
        mWebView->setDelegate(nullptr);
        mWebView->stopLoading();
        mWebView->removeFromSuperview();
        // The indicator belongs to the whole application, so a page that is not visible leaves it
        // alone; its own viewWillDisappear has turned it off already.
        if (mLoadingCount > 0 && isVisible()) {
            showNetworkActivity(false);
        }
        mLoadingCount = 0;
    }
    mWebView.reset();
    if (mScrollView) {
        mScrollView->removeFromSuperview();
    }
    mScrollView.reset();
    // With this null, the next loadView asks for the picture again and the callback accepts it.
    mImageView.reset();
    mActionButton.reset();
    ZRViewController::releaseUI();
}

void CampaignViewController::releaseOthers() {
    mCampaignInfo.reset();
    ZRViewController::releaseOthers();
}

void CampaignViewController::webViewDidStartLoad(pf::UIWebView&) {
    // Only the step from 0 to 1 turns the indicator on. With two overlapping loads the count goes
    // 0, 1, 2, then back 2, 1, 0, and the indicator changes just at the first start and the last
    // end.
    if (mLoadingCount++ == 0) {
        showNetworkActivity(true);
    }
}

void CampaignViewController::endLoad() {
    // A finish without its start (none counted) leaves the count at 0.
    if (mLoadingCount <= 0) {
        return;
    }
    if (mLoadingCount-- == 1) {
        showNetworkActivity(false);
    }
}

void CampaignViewController::webViewDidFinishLoad(pf::UIWebView&) {
    endLoad();
}

void CampaignViewController::webViewDidFailLoadWithError(pf::UIWebView&, const std::shared_ptr<pf::Error>&) {
    endLoad();
}

void CampaignViewController::webImageManagerDidFinishWithImage(MCWebImageManager&,
                                                               const std::shared_ptr<const pf::UIImage>& image) {
    // Later pictures are ignored once one is shown, and a picture that arrives after releaseUI
    // finds no scroll view to go into.
    if (mImageView || !image || !mScrollView) {
        return;
    }
    // A 640 by 960 picture becomes 320 by 480 points, and kActionFrame then covers x 80 to 240 and
    // y 280 to 340 of it.
    const pf::CGSize half{image->size().width / 2, image->size().height / 2};
    mImageView = pf::UIImageView::createWithImage(image);
    mImageView->setFrame(pf::CGRectMake(0, 0, half.width, half.height));
    mScrollView->addSubview(mImageView);
    mScrollView->setContentSize(half);

    mActionButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mActionButton->setFrame(kActionFrame);
    mActionButton->setBackgroundColor(gColorClear);
    mActionButton->setShowsTouchWhenHighlighted(true);
    // The page owns the button and the button owns the handler, so a strong capture would form a
    // cycle that keeps the page alive.
    std::weak_ptr<CampaignViewController> weak = std::dynamic_pointer_cast<CampaignViewController>(selfRef());
    mActionButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto page = weak.lock()) {
                page->onAction();
            }
        },
        pf::UIControlEventTouchUpInside);
    // Added after the image view, so the button lies above the picture and scrolls with it.
    mScrollView->addSubview(mActionButton);
}

void CampaignViewController::onAction() {
    // The pop can release the navigation stack's hold on this page, so a strong reference lasts
    // until the method ends. Both controllers are looked up before the pop, while the page is
    // still in the stack.
    auto keepAlive = selfRef();
    auto* navigation = navigationController();
    auto* tabs = tabBarController();
    if (navigation) {
        navigation->popToRootViewControllerAnimated(false);
    }
    if (tabs) {
        tabs->setSelectedIndex(0);
    }
}
