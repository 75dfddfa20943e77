/*
 * Fetches one campaign and turns its banner picture into a strip that can grow, be closed or open
 * a page. Control moves through callbacks: a sign-in, or a user who is already authorised, starts
 * the request; the reply starts the picture loads; the arriving banner picture sets the frame.
 * mRequesting covers the packet's round trip and is cleared while the pictures may still be
 * loading. mCampaignInfo is set before a picture exists, and the reply, close and touch handlers
 * all depend on it.
 */
#include "feed/pages/campaign/ZRBannerView.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRClientUserInterface.h"
#include "core/commands/ZRPacketGetCampaignRecv.h"
#include "core/commands/ZRPacketGetCampaignSend.h"
#include "core/model/ZRCampaign.h"
#include "core/network/NFNetworkCenter.h"
#include "feed/pages/campaign/CampaignViewController.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITouch.h"

namespace {
constexpr const char* kLoginOK = "kLoginOK";
constexpr const char* kThirdPartyLoginOK = "kThirdPartyLoginOK";

// Takes a picture loaded only to have it in the cache: the image cache answers no load without a delegate.
class CacheOnlyLoad : public MCWebImageManagerDelegate {};
} // namespace

ZRBannerView::ZRBannerView() = default;

ZRBannerView::~ZRBannerView() {
    // Removal goes by plain address because shared_from_this() can no longer yield an owner once
    // destruction has begun.
    pf::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

// The registration and its closure hold the banner weakly, so waiting for a reply does not keep it
// alive; a notification that comes after its end finds nothing to lock and is dropped.
void ZRBannerView::observe(const char* name, void (ZRBannerView::*method)(const pf::Notification&)) {
    std::weak_ptr<ZRBannerView> weak = std::static_pointer_cast<ZRBannerView>(shared_from_this());
    pf::NotificationCenter::defaultCenter().addObserver(weak, name, nullptr,
                                                        [weak, method](const pf::Notification& notification) {
                                                            if (auto banner = weak.lock()) {
                                                                ((*banner).*method)(notification);
                                                            }
                                                        });
}

// No notification name is given, so the removal is not limited to the two reply names: the sign-in
// registrations made in initWithFrame() go as well. After the first reply a new request needs a
// direct call of startLoading().
void ZRBannerView::stopObserving() {
    pf::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

bool ZRBannerView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorBlack);
    setUserInteractionEnabled(true);
    setClipsToBounds(true);

    mCloseButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    // Stays empty until webImageManagerDidFinishWithImage() gives it a frame, since the strip's
    // height is known only from the picture.
    mCloseButton->setFrame(pf::CGRectZero);
    mCloseButton->setImage(pf::UIImage::imageNamed("campaign/close.png"), pf::UIControlStateNormal);
    // The banner owns the button and the button keeps the closure, so a strong capture would form
    // a cycle and neither would be freed.
    std::weak_ptr<ZRBannerView> weak = std::static_pointer_cast<ZRBannerView>(shared_from_this());
    mCloseButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto banner = weak.lock()) {
                banner->onClose();
            }
        },
        pf::UIControlEventTouchUpInside);
    addSubview(mCloseButton);

    const auto login = [](ZRBannerView& banner, const pf::Notification&) { banner.startLoading(); };
    // Two sign-in routes lead to the same load. Should both be announced while a request is out,
    // mRequesting makes the second one harmless.
    for (const char* name : {kLoginOK, kThirdPartyLoginOK}) {
        pf::NotificationCenter::defaultCenter().addObserver(weak, name, nullptr,
                                                            [weak, login](const pf::Notification& notification) {
                                                                if (auto banner = weak.lock()) {
                                                                    login(*banner, notification);
                                                                }
                                                            });
    }
    // A user who signed in earlier causes no further sign-in notification, so this case has to
    // start the load itself.
    auto client = ZRClient::sharedClient();
    auto user = client ? client->currentUser() : nullptr;
    if (user && user->isAuthorized()) {
        startLoading();
    }
    return true;
}

void ZRBannerView::startLoading() {
    if (mRequesting) {
        return;
    }
    // Checked before mRequesting is set: leaving here with the flag raised would block later
    // attempts, as no reply would come to clear it.
    auto center = NFNetworkCenter::sharedCenter();
    if (!center) {
        return;
    }
    mRequesting = true;
    // Registered before the packet is sent, so that even an immediate reply finds its handler.
    observe(ZRNotificationName::kGetCampaignOK, &ZRBannerView::onGetCampaignOK);
    observe(ZRNotificationName::kGetCampaignFailed, &ZRBannerView::onGetCampaignFailed);
    center->sendPacket(ZRPacketGetCampaignSend::create());
}

void ZRBannerView::onGetCampaignOK(const pf::Notification& notification) {
    stopObserving();
    // An object of another type, or a reply without a campaign, ends as a null campaign: isNew is
    // then false and the request is simply closed.
    auto reply = std::dynamic_pointer_cast<ZRPacketGetCampaignRecv>(notification.object());
    auto campaign = reply ? std::dynamic_pointer_cast<ZRCampaign>(reply->campaign()) : nullptr;
    const long long discarded = pf::UserDefaults::standard()->integerForKey(kDiscardedCampaignIDKey);
    // With 12 stored as the closed id, a campaign 12 is turned away and a campaign 13 goes on,
    // unless it equals the one already held.
    const bool isNew = campaign && !(mCampaignInfo && mCampaignInfo->isEqual(*campaign)) &&
                       static_cast<long long>(campaign->campaignId()) != discarded;
    if (isNew) {
        mCampaignInfo = campaign;
        if (auto cache = MCWebCacheManager::sharedManager()) {
            if (campaign->mainURL()) {
                cache->loadImageWithURLString(*campaign->mainURL(), std::make_shared<CacheOnlyLoad>());
            }
            // Here the banner itself is the delegate, so this picture comes back through
            // webImageManagerDidFinishWithImage(), while the large one above ends in the cache.
            if (campaign->bannerURL()) {
                cache->loadImageWithURLString(*campaign->bannerURL(),
                                              std::static_pointer_cast<ZRBannerView>(shared_from_this()));
            }
        }
    }
    mRequesting = false;
}

void ZRBannerView::onGetCampaignFailed(const pf::Notification&) {
    stopObserving();
    // Lowering the flag allows another request; a campaign and picture taken earlier stay as they
    // are.
    mRequesting = false;
}

void ZRBannerView::webImageManagerDidFinishWithImage(MCWebImageManager&,
                                                     const std::shared_ptr<const pf::UIImage>& image) {
    if (!image) {
        return;
    }
    mImage = image;
    setNeedsDisplay();
    const pf::CGFloat width = gScreenBounds.size.width;
    // The picture is drawn at double resolution.
    const pf::CGFloat height = std::round(image->size().height * 0.5);
    // An image height of 101 gives round(50.5) = 51; on a screen 320 wide the button then sits at
    // x 276, 44 wide and 51 high.
    mCloseButton->setFrame(pf::CGRectMake(width - kCloseButtonWidth, 0, kCloseButtonWidth, height));
    // The block captures a bare this, and the owner's callback could release the banner; this
    // reference holds it until the method returns.
    auto keepAlive = shared_from_this();
    pf::UIView::animateWithDuration(kGrowDuration, [this, width, height] {
        const pf::CGRect grown = pf::CGRectMake(frame().origin.x, frame().origin.y, width, height);
        setFrame(grown);
        if (auto owner = mDelegate.lock()) {
            owner->bannerViewWillChangeFrame(grown);
        }
    });
}

void ZRBannerView::onClose() {
    if (mCampaignInfo) {
        // Written at once: a closed campaign stays closed even when the app ends before the defaults are saved.
        auto defaults = pf::UserDefaults::standard();
        // One id is stored, so closing a second campaign overwrites the first. mCampaignInfo stays
        // set, which also turns away an equal campaign in a later reply.
        defaults->setInteger(mCampaignInfo->campaignId(), kDiscardedCampaignIDKey);
        defaults->synchronize();
    }
    mCloseButton->setFrame(pf::CGRectZero);
    setFrame(pf::CGRectZero);
    if (auto owner = mDelegate.lock()) {
        owner->bannerViewWillChangeFrame(pf::CGRectZero);
    }
}

void ZRBannerView::touchesEnded(pf::UITouch& touch, pf::UIEvent*) {
    // A finger lifted outside the strip is no tap, and a closed strip has empty bounds that
    // contain no point.
    if (!pf::CGRectContainsPoint(bounds(), touch.locationInView(this)) || !mCampaignInfo) {
        return;
    }
    auto owner = mDelegate.lock();
    // The delegate interface knows nothing of navigation, so the owner is cast across to a view
    // controller. An owner that is none, or has no navigation controller, gives null and nothing
    // is pushed.
    auto screen = dynamic_cast<pf::UIViewController*>(owner.get());
    auto navigation = screen ? screen->navigationController() : nullptr;
    auto page = CampaignViewController::create(mCampaignInfo);
    if (navigation && page) {
        navigation->pushViewController(page, true);
    }
}

void ZRBannerView::drawRect(pf::CGRect) {
    if (mImage) {
        mImage->drawInRect(bounds());
    }
}

void ZRBannerView::willMoveToSuperview(pf::UIView* newSuperview) {
    // The call also comes with null when the banner is taken out of its parent, where drawing
    // would be pointless.
    if (newSuperview) {
        setNeedsDisplay();
    }
}
