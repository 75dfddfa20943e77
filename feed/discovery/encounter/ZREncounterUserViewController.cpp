/*
 * Searches for another user near the current position and shows the result as a card to like, chat
 * with, play or report. discover() puts up the radar, asks for a position, sends the request and
 * starts a minimum search time. The reply and that timer may end in either order, and the later
 * one brings up the card through loadContentView(). A refused or empty reply pops the screen,
 * while a missing position leaves a tip with a button to try again. mDiscoverRequest,
 * mDiscoverTimer, mLocationOff and mUser keep this state apart from the views, so loadView() can
 * restore the matching page after releaseUI().
 */
#include "feed/discovery/encounter/ZREncounterUserViewController.h"

#include <optional>
#include <string>
#include <utility>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRObserveOnce.h"
#include "core/packets/ZRResponseText.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketDiscoverUserRecv.h"
#include "core/commands/ZRPacketDiscoverUserSend.h"
#include "core/commands/ZRPositionSource.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/packets/ZRResponseText.h"
#include "core/services/ZRCoreServices.h"
#include "feed/discovery/encounter/ZRUserVideoCardParts.h"
#include "feed/lists/menu/ZRGenderMenu.h"
#include "media/cache/UIImageView+WebCache.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/chat/ChatViewController.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/UtilFunctions+Views.h"
#include "widgets/controls/ZRSeekingEffectView.h"
#include "widgets/controls/ZRSnapshotView.h"

namespace {

// The bar and the status bar above the page.
constexpr pf::CGFloat kTopBarsHeight = 64;
// The card and what lies on it.
constexpr pf::CGFloat kCardWidth = 246;
// Screens of this height or less take the lower button layout.
constexpr pf::CGFloat kShortScreenHeight = 480;
// The location-off tip's top in the page.
constexpr pf::CGFloat kLocationOffTipY = 40;

// The leading blank keeps a button's title off the icon drawn before it: a text "Like" becomes "
// Like".
std::string spaced(const char* key) {
    return " " + pf::localizedString(key);
}

} // namespace

// The object is put under a shared_ptr before it is initialised, because initWithGender() already
// takes a weak reference to it through screenRef(). Returns null when the filter is null or the
// base class fails to initialise.
std::shared_ptr<ZREncounterUserViewController>
ZREncounterUserViewController::createWithGender(std::shared_ptr<unsigned> gender) {
    auto screen = std::make_shared<ZREncounterUserViewController>();
    if (!screen->initWithGender(std::move(gender))) {
        return nullptr;
    }
    return screen;
}

// The filter must not be null: later code dereferences mGender without a check. The pointer is
// kept rather than its value, so a choice made here is seen by whoever else holds the same
// pointer, and the other way round.
bool ZREncounterUserViewController::initWithGender(std::shared_ptr<unsigned> gender) {
    if (!gender || !ZRViewController::init()) {
        return false;
    }
    mGender = std::move(gender);
    // The page takes what the bars leave: a screen 568 high gives 568 - 64 = 504.
    setPageHeight(gScreenBounds.size.height - kTopBarsHeight);
    setTitle(pf::localizedString("HAVE_A_LOOK"));
    setHidesBottomBarWhenPushed(true);
    UIViewController_ZR::loadBackBarButtonItem(*this);
    // The bar button belongs to this screen's own navigation item, so its action holds the screen
    // weakly; a strong reference would form a cycle and the screen would never be freed.
    std::weak_ptr<ZREncounterUserViewController> weak = screenRef();
    navigationItem().setRightBarButtonItem(barButtonItemWithImages(kMoreImageName,
                                                                   std::string(kMoreHighlightedImageName), weak,
                                                                   [weak](pf::UIControl& sender, pf::UIEvent* event) {
                                                                       if (auto screen = weak.lock()) {
                                                                           screen->onGenderChanged(sender, event);
                                                                       }
                                                                   }));
    return true;
}

// The timer is cancelled first, then views and request are let go. The calls name this class
// because virtual dispatch inside a destructor does not reach a subclass anyway.
ZREncounterUserViewController::~ZREncounterUserViewController() {
    cancelDiscoverTimeout();
    ZREncounterUserViewController::releaseUI();
    ZREncounterUserViewController::releaseOthers();
}

std::shared_ptr<ZREncounterUserViewController> ZREncounterUserViewController::screenRef() const {
    return std::static_pointer_cast<ZREncounterUserViewController>(selfRef());
}

// ---- the search

void ZREncounterUserViewController::discover() {
    // One search at a time: a pending request makes a further call, such as a second tap on the
    // again button, do nothing.
    if (mDiscoverRequest) {
        return;
    }
    auto request = ZRPacketDiscoverUserSend::create();
    // Stored before a position is known, so that the request marks the search as running during
    // the wait as well. It also identifies this search: the position handler below compares it
    // with the member to notice that its search is over.
    mDiscoverRequest = request;
    // The last result and both outcome flags are cleared before the radar goes up. A leftover
    // mUser or mDiscoverTimeout would let the old card, or a new one too early, appear during this
    // search.
    mUser.reset();
    mDiscoverTimeout = false;
    mLocationOff = false;
    cancelDiscoverTimeout();
    if (mLocationOffView) {
        mLocationOffView->removeFromSuperview();
    }
    loadSeekingView();

    std::weak_ptr<ZREncounterUserViewController> weak = screenRef();
    auto answer = [weak, request](ZRCoordinate coordinate) {
        auto screen = weak.lock();
        // A search dropped meanwhile (the screen released its objects) is not sent.
        if (!screen || screen->mDiscoverRequest != request) {
            return;
        }
        // Somebody near nowhere is nobody: without a position there is nothing to search.
        if (!coordinate.isValid()) {
            screen->failWithoutPosition();
            return;
        }
        request->setCoordinate(coordinate);
        screen->sendDiscoverRequest(request);
    };
    // The handler may run later or at once. Without a position source it is called directly with
    // an invalid coordinate, which leads to the same tip as a failed lookup; the radar is already
    // up by then, so failWithoutPosition() finds it to take down.
    if (auto source = ZRCoreServices::positionSource()) {
        source->requestWithCompletionHandler(answer);
    } else {
        answer(ZRCoordinate::invalid());
    }
}

// Ends a search that was never sent. Dropping the request lets the again button start a new one,
// and mLocationOff makes loadView() bring the tip back if the views are rebuilt. The radar view is
// only detached here, so the next search can reuse it.
void ZREncounterUserViewController::failWithoutPosition() {
    mDiscoverRequest.reset();
    cancelDiscoverTimeout();
    mLocationOff = true;
    if (mSeekingEffectView) {
        mSeekingEffectView->stopAnimating();
        mSeekingEffectView->removeFromSuperview();
    }
    setTitle(pf::localizedString("HAVE_A_LOOK"));
    setRightItemEnabled(true);
    loadLocationOffView();
}

// Without a loaded page nothing is built; mLocationOff stays set and loadView() calls this again.
// The tip view is created once and then attached again after each further failure, until
// releaseUI() drops it.
void ZREncounterUserViewController::loadLocationOffView() {
    if (!mWrapperView) {
        return;
    }
    if (!mLocationOffView) {
        mLocationOffView = pf::UIView::create<pf::UIView>(bounds());
        mLocationOffView->setBackgroundColor(gColorClear);
        auto tip = KMEmptyTipView::create();
        tip->setFrame(pf::CGRectMake(0, kLocationOffTipY, gScreenBounds.size.width, tip->frame().size.height));
        tip->setText(pf::localizedString("ENABLE_LOCATION_TIP"));
        tip->tipLabel()->setTextColor(gColorWhite);
        mLocationOffView->addSubview(tip);

        // Centred at the card's width, directly below the tip: on a screen 320 wide, x is (320 -
        // 246) / 2 = 37, the card's own left edge.
        makeAgainButton(pf::CGRectMake((gScreenBounds.size.width - kCardWidth) / 2, pf::CGRectGetMaxY(tip->frame()),
                                       kCardWidth, 43),
                        mLocationOffView.get());
    }
    mWrapperView->addSubview(mLocationOffView);
}

// The delegate and the filter are set before the packet goes out. The filter is read at this
// moment, so a choice made in the menu counts from the next request on.
void ZREncounterUserViewController::sendDiscoverRequest(const std::shared_ptr<ZRPacketDiscoverUserSend>& request) {
    request->setDelegate(std::static_pointer_cast<ZRPacketSendDelegate>(screenRef()));
    request->setGender(*mGender);
    if (auto network = NFNetworkCenter::sharedCenter()) {
        network->sendPacket(request);
    }
    std::weak_ptr<ZREncounterUserViewController> weak = screenRef();
    // The minimum time runs from the sending of the request, not from the tap, so the wait for a
    // position is not part of it. It keeps a quick reply from cutting the radar short.
    mDiscoverTimer = pf::RunLoop::main()->performAfterDelay(
        [weak] {
            if (auto screen = weak.lock()) {
                // The handle is spent once the callback runs. Left set, it would make loadView()
                // take the search for a running one and show the radar again.
                screen->mDiscoverTimer = 0;
                screen->discoverTimeout();
            }
        },
        kMinimumSearchTime, {pf::kDefaultRunLoopMode}, this);
}

// 0 stands for no timer, so this may be called at any time and more than once.
void ZREncounterUserViewController::cancelDiscoverTimeout() {
    if (mDiscoverTimer != 0) {
        if (auto loop = pf::RunLoop::main()) {
            loop->cancelPerform(mDiscoverTimer);
        }
        mDiscoverTimer = 0;
    }
}

// The minimum time is over. If the reply has already brought a user, the card is shown now; if the
// request is still pending, the flag tells packetDidReceiveResponse() to show it on arrival.
void ZREncounterUserViewController::discoverTimeout() {
    mDiscoverTimeout = true;
    if (mUser && !mDiscoverRequest) {
        loadContentView();
    }
}

void ZREncounterUserViewController::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                                             const std::shared_ptr<ZRPacketRecvBase>& response) {
    // A reply to anything but the current request is ignored, including one that arrives after
    // releaseOthers() has dropped the request.
    if (!mDiscoverRequest || packet != mDiscoverRequest) {
        return;
    }
    // failSearch() may pop this screen, and the navigation controller may hold the last reference
    // to it. The local reference keeps the object alive until this method returns.
    auto keepAlive = screenRef();
    mDiscoverRequest->setDelegate(nullptr);
    // Cleared before the result is handled: discoverTimeout() and isShowingUser() both take a set
    // request to mean that the search is still running.
    mDiscoverRequest.reset();

    auto reply = std::dynamic_pointer_cast<ZRPacketDiscoverUserRecv>(response);
    // Status 0 is success. A null reply, a reply of another type, another status or a missing user
    // all end up as a null user here, so one test covers them.
    auto user = reply && reply->status() == 0 ? std::dynamic_pointer_cast<ZRUser>(reply->user()) : nullptr;
    // A refusal, and an answer that names nobody, both end the search: the radar would otherwise turn for good.
    if (!user) {
        failSearch();
        return;
    }
    mUser = user;
    // With the minimum time still running the user is only stored, and discoverTimeout() shows the
    // card. For a minimum of 3 seconds and a reply after 1, the card would wait the other 2.
    if (mDiscoverTimeout) {
        loadContentView();
    }
}

// The timer is cancelled so that it cannot fire for a search that has failed.
void ZREncounterUserViewController::failSearch() {
    cancelDiscoverTimeout();
    mDiscoverTimeout = false;
    if (mSeekingEffectView) {
        mSeekingEffectView->stopAnimating();
    }
    auto* navigation = navigationController();
    // Popping removes whatever screen is on top, so it is done only while that is this one;
    // otherwise a screen opened above it would be closed instead.
    if (navigation && navigation->topViewController() == this) {
        navigation->popViewControllerAnimated(true);
    }
}

// ---- views

void ZREncounterUserViewController::loadView() {
    ZRViewController::loadView();
    if (!mBackgroundView) {
        // From the top of the screen, under the bars, as the page's backdrop.
        mBackgroundView = pf::UIView::create<pf::UIImageView>(
            pf::CGRectMake(0, pageOffsetY() - kTopBarsHeight, gScreenBounds.size.width, gScreenBounds.size.height));
        // Drawn unscaled from the top edge, so the picture is not stretched to fit a different
        // screen height.
        mBackgroundView->setContentMode(pf::UIViewContentModeTop);
        mBackgroundView->setImage(pf::UIImage::imageNamed(kBackgroundImageName));
    }
    // Added first, so that whichever of the views below follows lies above it.
    mWrapperView->addSubview(mBackgroundView);
    // The order of the tests matters. A set timer counts as searching even when the reply has
    // already stored mUser, so a page rebuilt within the minimum time shows the radar and not the
    // card.
    if (mDiscoverRequest || mDiscoverTimer != 0) {
        loadSeekingView();
    } else if (mLocationOff) {
        loadLocationOffView();
    } else if (mUser) {
        // Views dropped while the card was out of sight: the card comes back with them.
        loadContentView();
    }
}

// The title and the bar button change even when no page is loaded; the radar then follows when
// loadView() calls this again. The old card is detached but kept, and loadContentView() fills it
// with the next user. The gender button is off while the search runs.
void ZREncounterUserViewController::loadSeekingView() {
    setTitle(pf::localizedString("SEEKING"));
    setRightItemEnabled(false);
    if (mContentView) {
        mContentView->removeFromSuperview();
    }
    if (mWrapperView) {
        if (!mSeekingEffectView) {
            mSeekingEffectView = ZRSeekingEffectView::create(bounds());
        }
        mWrapperView->addSubview(mSeekingEffectView);
        mSeekingEffectView->startAnimating();
    }
}

void ZREncounterUserViewController::setRightItemEnabled(bool enabled) {
    if (auto item = navigationItem().rightBarButtonItem()) {
        item->setEnabled(enabled);
    }
}

// Makes a button that calls the given method on touch up. A null parent means the card page, so
// mContentView must exist before such a call. The action holds the screen weakly, since the screen
// owns the button.
std::shared_ptr<pf::UIButton>
ZREncounterUserViewController::makeButton(pf::CGRect frame, void (ZREncounterUserViewController::*action)(),
                                          pf::UIView* parent) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setFrame(frame);
    button->titleLabel()->setFont(pf::UIFont::systemFontOfSize(13));
    button->setShowsTouchWhenHighlighted(false);
    std::weak_ptr<ZREncounterUserViewController> weak = screenRef();
    button->addTarget(
        weak,
        [weak, action](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                ((*screen).*action)();
            }
        },
        pf::UIControlEventTouchUpInside);
    (parent ? parent : mContentView.get())->addSubview(button);
    return button;
}

std::shared_ptr<pf::UIButton> ZREncounterUserViewController::makeAgainButton(pf::CGRect frame, pf::UIView* parent) {
    auto button = makeButton(frame, &ZREncounterUserViewController::onAgain, parent);
    button->setBackgroundImage(pf::UIImage::imageNamed(kAgainBackgroundImageName), pf::UIControlStateNormal);
    button->setTitle(pf::localizedString("START_AGAIN"), pf::UIControlStateNormal);
    // Replaces the size 13 that makeButton() gives its buttons.
    button->titleLabel()->setFont(pf::UIFont::systemFontOfSize(19));
    button->setTitleColor(gColorWhite, pf::UIControlStateNormal);
    return button;
}

// Builds the card page without any user data; loadContentView() fills it in. mContentView comes
// first because the makeButton() calls further down attach to it by default.
void ZREncounterUserViewController::buildContentView() {
    mContentView = pf::UIView::create<pf::UIView>(bounds());
    mContentView->setBackgroundColor(gColorClear);

    mForegroundView = pf::UIView::create<pf::UIView>(pf::CGRectMake(37, 36, kCardWidth, 284));
    mForegroundView->setBackgroundColor(gColorWhite);
    mForegroundView->layer()->setCornerRadius(4);
    mForegroundView->setClipsToBounds(true);
    mContentView->addSubview(mForegroundView);

    std::weak_ptr<ZREncounterUserViewController> weak = screenRef();
    auto parts = ZRUserVideoCardParts::addTo(*mForegroundView, weak, [weak] {
        if (auto screen = weak.lock()) {
            screen->onPlay();
        }
    });
    mAvatarView = parts.avatar;
    mNameLabel = parts.name;
    mCharmLabel = parts.charm;
    mSnapshotView = parts.snapshot;

    mLBSIconView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed(kLocationImageName));
    mLBSIconView->sizeToFit();
    mForegroundView->addSubview(mLBSIconView);

    mDistanceLabel = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
    mDistanceLabel->setBackgroundColor(gColorClear);
    mDistanceLabel->setTextColor(gColorTextGray);
    mDistanceLabel->setTextAlignment(pf::UITextAlignmentRight);
    mDistanceLabel->setFont(gFont13);
    mForegroundView->addSubview(mDistanceLabel);

    // On a tall screen the like and chat buttons stand below the card, which ends at 36 + 284 =
    // 320, and together span its width, from 37 to 168 + 115 = 283. On a short one they lie on the
    // card's lower edge, from 269 to 312, which is why they get a dark shade and white text there.
    // The buttons beneath then move up.
    const bool tall = gScreenBounds.size.height > kShortScreenHeight;
    const auto buttonBackground = pf::UIImage::imageNamed(kButtonBackgroundImageName);
    const auto shade = pf::UIColor::colorWithWhite(0, 0.65);
    // One pass for each button. The address of the member tells them apart, and the finished
    // button is stored through the same pointer at the end.
    for (auto* slot : {&mLikeButton, &mChatButton}) {
        const bool like = slot == &mLikeButton;
        auto button = like ? makeButton(tall ? pf::CGRectMake(37, 330, 115, 43) : pf::CGRectMake(45, 269, 115, 43),
                                        &ZREncounterUserViewController::onLike)
                           : makeButton(tall ? pf::CGRectMake(168, 330, 115, 43) : pf::CGRectMake(160, 269, 115, 43),
                                        &ZREncounterUserViewController::onChat);
        button->setImage(pf::UIImage::imageNamed(like ? kLikeImageName : kChatImageName), pf::UIControlStateNormal);
        button->setTitle(spaced(like ? "LIKE" : "CHAT"), pf::UIControlStateNormal);
        if (tall) {
            button->setBackgroundImage(buttonBackground, pf::UIControlStateNormal);
            button->setTitleColor(gColorPink, pf::UIControlStateNormal);
        } else {
            button->setBackgroundColor(shade);
            button->setTitleColor(gColorWhite, pf::UIControlStateNormal);
        }
        *slot = button;
    }

    mAgainButton =
        makeAgainButton(tall ? pf::CGRectMake(37, 383, kCardWidth, 43) : pf::CGRectMake(37, 330, kCardWidth, 43));

    mReportButton = makeButton(tall ? pf::CGRectMake(40, 436, 240, 43) : pf::CGRectMake(40, 383, 240, 34),
                               &ZREncounterUserViewController::onReport);
    mReportButton->setImage(pf::UIImage::imageNamed(kReportImageName), pf::UIControlStateNormal);
    mReportButton->setTitle(spaced("REPORT"), pf::UIControlStateNormal);
    mReportButton->setTitleColor(gColorTextGray, pf::UIControlStateNormal);
    mReportButton->setShowsTouchWhenHighlighted(true);
}

void ZREncounterUserViewController::loadContentView() {
    // The radar is stopped and released rather than just detached; the next search creates a new
    // one.
    if (mSeekingEffectView) {
        mSeekingEffectView->stopAnimating();
        mSeekingEffectView->removeFromSuperview();
        mSeekingEffectView.reset();
    }
    if (!mContentView) {
        buildContentView();
    }

    setTitle(pf::localizedString("ENCOUNTER_HIM"));
    setRightItemEnabled(true);
    // The card is reused from one search to the next, so the fields are all written each time. A
    // missing name is set as empty text, otherwise the previous user's name would remain.
    if (mUser) {
        UIImageView_WebCache::setImageWithURLString(*mAvatarView, mUser->avatarThumbnailURL().value_or(std::string()),
                                                    gDefaultAvatarImage);
        mNameLabel->setText(mUser->nickName().value_or(std::string()));
        const std::string& distance = mUser->distanceForDisplay();
        const pf::CGSize size = pf::UIStringDrawing::sizeWithFont(distance, mDistanceLabel->font());
        mDistanceLabel->setText(distance);
        // The label is cut to its text and ends at x = 238, 8 short of the card's right edge,
        // centred in a band 30 high that starts at 8. For a text of 40 by 16 that gives x = 198
        // and y = 8 + (30 - 16) / 2 = 15.
        mDistanceLabel->setFrame(pf::CGRectMake(238 - size.width, 8 + (30 - size.height) / 2, size.width, size.height));
        // The icon's centre stays 12 to the left of the text whatever its width: for a text 40
        // wide it is at 186, with the label starting at 198. 23 is the middle of the same band, 8
        // + 15.
        mLBSIconView->setCenter(pf::CGPointMake(226 - size.width, 23));
        mSnapshotView->setImageWithURLString(mUser->snapshotURLForSize(ZRUserVideoCardParts::kSnapshotSide).value_or(std::string()));
    }

    // Made transparent before it joins the page, so the card does not flash up before the fade
    // starts.
    mContentView->setAlpha(0);
    updateLikeButton();
    if (mWrapperView) {
        mWrapperView->addSubview(mContentView);
    }
    // The animation holds the view itself, so it stays valid if releaseUI() drops the member in
    // the meantime.
    auto content = mContentView;
    pf::UIView::animateWithDuration(kFadeInDuration, [content] { content->setAlpha(1); });
    mDiscoverTimeout = false;
}

// Brings the button and the charm count in line with mUser. It runs when the card is shown and
// after a like or its withdrawal is confirmed; without a card or a user it does nothing.
void ZREncounterUserViewController::updateLikeButton() {
    if (!mLikeButton || !mUser) {
        return;
    }
    const bool charmed = mUser->charmState() != 0;
    mLikeButton->setImage(pf::UIImage::imageNamed(charmed ? kLikedImageName : kLikeImageName),
                          pf::UIControlStateNormal);
    mLikeButton->setTitle(spaced(charmed ? "CANCEL" : "LIKE"), pf::UIControlStateNormal);
    // The earlier action goes first, including the onLike that buildContentView() set. Otherwise
    // the actions would pile up and one tap could both like and withdraw.
    mLikeButton->removeTarget(nullptr, pf::UIControlEventTouchUpInside);
    std::weak_ptr<ZREncounterUserViewController> weak = screenRef();
    // The action keeps the state the button was drawn with, so a tap does what the title says even
    // if the user's state has changed since the last refresh.
    mLikeButton->addTarget(
        weak,
        [weak, charmed](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                charmed ? screen->onDislike() : screen->onLike();
            }
        },
        pf::UIControlEventTouchUpInside);
    mCharmLabel->setText(std::to_string(mUser->charm()) + pf::localizedString("LIKE"));
}

// Drops the views but leaves mUser, mLocationOff and the search alone, which is what loadView()
// needs to rebuild the page. The radar is stopped before it is released.
void ZREncounterUserViewController::releaseUI() {
    ZRViewController::releaseUI();
    if (mSeekingEffectView) {
        mSeekingEffectView->stopAnimating();
    }
    mBackgroundView.reset();
    mContentView.reset();
    mForegroundView.reset();
    mAvatarView.reset();
    mLBSIconView.reset();
    mSnapshotView.reset();
    mNameLabel.reset();
    mCharmLabel.reset();
    mDistanceLabel.reset();
    mLikeButton.reset();
    mChatButton.reset();
    mAgainButton.reset();
    mReportButton.reset();
    mSeekingEffectView.reset();
    mLocationOffView.reset();
}

void ZREncounterUserViewController::releaseOthers() {
    ZRViewController::releaseOthers();
    // With the request gone, a position that arrives later no longer matches it and is not used.
    // Clearing the delegate detaches this screen from a packet already sent.
    if (mDiscoverRequest) {
        mDiscoverRequest->setDelegate(nullptr);
        mDiscoverRequest.reset();
    }
}

// A stored user is not enough: during the minimum search time mUser is set while the card is still
// off the page. The superview test covers that case, and the actions on the user rely on this
// check.
bool ZREncounterUserViewController::isShowingUser() const {
    return mUser && !mDiscoverRequest && mContentView && mContentView->superview();
}

// ---- notifications

void ZREncounterUserViewController::observe(const char* name,
                                            void (ZREncounterUserViewController::*handler)(const pf::Notification&)) {
    ZRObserveOnce(*this, name, handler);
}

void ZREncounterUserViewController::stopObserving(const char* name) {
    pf::NotificationCenter::defaultCenter().removeObserver(std::weak_ptr<const void>(selfRef()), name);
}

// ---- actions

void ZREncounterUserViewController::onLike() {
    if (!isShowingUser()) {
        return;
    }
    // Registered before the charm is sent, so that a quick confirmation is not missed. The button
    // changes only in onSendCharmOK(), not at the tap.
    observe(ZRNotificationName::kSendCharmOK, &ZREncounterUserViewController::onSendCharmOK);
    mUser->sendCharm();
}

void ZREncounterUserViewController::onDislike() {
    if (!isShowingUser()) {
        return;
    }
    observe(ZRNotificationName::kCancelCharmOK, &ZREncounterUserViewController::onCancelCharmOK);
    mUser->cancelCharm();
}

void ZREncounterUserViewController::onSendCharmOK(const pf::Notification&) {
    stopObserving(ZRNotificationName::kSendCharmOK);
    updateLikeButton();
}

void ZREncounterUserViewController::onCancelCharmOK(const pf::Notification&) {
    stopObserving(ZRNotificationName::kCancelCharmOK);
    updateLikeButton();
}

void ZREncounterUserViewController::onChat() {
    if (!isShowingUser()) {
        return;
    }
    auto chat = ChatViewController::createWithUser(mUser, true);
    auto* navigation = navigationController();
    // Checked together before anything is shown: a tap without a chat or a navigation controller
    // has no effect.
    if (!chat || !navigation) {
        return;
    }
    chat->setFirstChat(true);
    navigation->pushViewController(chat, true);
}

void ZREncounterUserViewController::onPlay() {
    if (!isShowingUser() || !mSnapshotView) {
        return;
    }
    // The snapshot view and its picture go along with the address, so the player has the place and
    // the image it was opened from.
    ZRFullScreenMovieView::playMovieWithURLString(mUser->videoURL().value_or(std::string()), mSnapshotView.get(),
                                                  mSnapshotView->image());
}

void ZREncounterUserViewController::onAgain() {
    discover();
}

void ZREncounterUserViewController::onReport() {
    if (!isShowingUser()) {
        return;
    }
    auto alert = pf::UIAlertView::createWithTitle(pf::localizedString("REPORT"), pf::localizedString("REPORT_PROMPT"),
                                                  std::static_pointer_cast<pf::UIAlertViewDelegate>(screenRef()),
                                                  pf::localizedString("CANCEL"), {pf::localizedString("OK")});
    if (alert) {
        // The tag lets the alert callback recognise this question.
        alert->setTag(kReportAlertTag);
        alert->show();
    }
}

void ZREncounterUserViewController::alertViewClickedButtonAtIndex(pf::UIAlertView& alertView, long buttonIndex) {
    // Button 0 is cancel and 1 is OK. mUser is tested again because it may have been cleared
    // between the question and the answer.
    if (alertView.tag() != kReportAlertTag || buttonIndex != 1 || !mUser) {
        return;
    }
    // Both outcomes are observed before the report goes out, and the waiting indicator starts
    // before it too, so either handler finds an indicator to stop.
    observe(ZRNotificationName::kReportOK, &ZREncounterUserViewController::onReportOK);
    observe(ZRNotificationName::kReportFailed, &ZREncounterUserViewController::onReportFailed);
    startWaiting();
    KXAPI::reportUser(static_cast<std::int32_t>(mUser->userId()));
}

void ZREncounterUserViewController::onReportOK(const pf::Notification& notification) {
    // No name is given, so the observation of the other outcome goes as well; it would otherwise
    // stay registered after the report has ended.
    pf::NotificationCenter::defaultCenter().removeObserver(std::weak_ptr<const void>(selfRef()));
    stopWaitingWithTitle(ZRResponseText(notification.object()));
}

void ZREncounterUserViewController::onReportFailed(const pf::Notification& notification) {
    pf::NotificationCenter::defaultCenter().removeObserver(std::weak_ptr<const void>(selfRef()));
    stopWaitingWithTitle(ZRFailureText(notification.object()));
}

// ---- the gender menu

void ZREncounterUserViewController::onGenderChanged(pf::UIControl& sender, pf::UIEvent*) {
    std::weak_ptr<ZREncounterUserViewController> weak = screenRef();
    // The menu gets the current value to start from and hands the choice back through the
    // callback, which holds the screen weakly in case it closes while the menu is open.
    ZRPresentGenderMenu(sender, *mGender, weak, [weak](unsigned gender) {
        if (auto screen = weak.lock()) {
            screen->setSelectedGender(gender);
        }
    });
}

// The filter values are 0 for everyone, 1 for male and 2 for female.
void ZREncounterUserViewController::onAllGenders() {
    setSelectedGender(0);
}

void ZREncounterUserViewController::onMale() {
    setSelectedGender(1);
}

void ZREncounterUserViewController::onFemale() {
    setSelectedGender(2);
}

// Writes through the shared pointer and starts no search: a card on the page stays until the user
// searches again.
void ZREncounterUserViewController::setSelectedGender(unsigned gender) {
    *mGender = gender;
}
