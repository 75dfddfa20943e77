/*
 * Keeps a two-button bottom bar in step with one user record and turns touches on it into chat and
 * follow requests. State flows one way: replies and black-list changes are written to mUser, then
 * updateFollowButtonState and setFollowEnabled redraw the bar from it. Touches arrive through
 * catcher views lying over the buttons, and a delayed block passes them to resetStateForButton,
 * which starts the action. A follow request registers its pair of reply handlers before it is
 * sent, and the reply that belongs to this user removes both. The bar, its buttons and its
 * catchers are made together in loadView and dropped together in releaseUI, so the code checks one
 * of them to know about the others.
 */
#include "social/usercenter/OtherUserCenterViewController.h"

#include <cstdint>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRObserveOnce.h"
#include "core/packets/ZRResponseText.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketRelationChangeRecv.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/chat/ChatViewController.h"
#include "social/usercenter/ZROtherUserCenterHeaderView.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/UtilFunctions+Views.h"
#include "widgets/controls/ZRToolbarButton.h"
#include "widgets/views/ZRDetectingView.h"

namespace {

void makeBarButton(ZRToolbarButton& button) {
    auto pressed = pf::UIImage::imageNamed("user_center/pic_bg_2d.png");
    // The 1-point left cap lets the picture stretch to the button's width. If the picture cannot
    // be loaded, the highlighted background is simply null.
    button.setBackgroundImage(pressed ? pressed->stretchableImageWithLeftCapWidth(1, 0) : nullptr,
                              pf::UIControlStateHighlighted);
    button.setTitleColor(gColorWhite, pf::UIControlStateNormal);
    button.setTitleColor(gColorAccentDark, pf::UIControlStateHighlighted);
    // A button that takes no touches (before the record is valid, or follow while blocked) shows so.
    button.setTitleColor(gColorTextGray, pf::UIControlStateDisabled);
    button.titleLabel()->setFont(gFont14);
    // Starts without touches; recordDidUpdate enables the button once the record allows it.
    button.setEnabled(false);
}

} // namespace

OtherUserCenterViewController::~OtherUserCenterViewController() {
    // Delayed touch endings are filed under this screen's address. They hold the screen weakly and
    // would do nothing now, but without the cancel they would stay queued under the address of a
    // destroyed object.
    if (auto loop = pf::RunLoop::main()) {
        loop->cancelPreviousPerformRequests(this);
    }
    OtherUserCenterViewController::releaseUI();
}

std::shared_ptr<OtherUserCenterViewController> OtherUserCenterViewController::screenRef() const {
    return std::static_pointer_cast<OtherUserCenterViewController>(selfRef());
}

std::shared_ptr<ZRDetectingViewDelegate> OtherUserCenterViewController::asCatcherDelegate() const {
    // Goes through this class because it inherits both the screen base and the delegate interface.
    // The result shares ownership with the screen.
    return std::static_pointer_cast<ZRDetectingViewDelegate>(screenRef());
}

void OtherUserCenterViewController::observe(const char* name,
                                            void (OtherUserCenterViewController::*handler)(const pf::Notification&)) {
    ZRObserveOnce(*this, name, handler);
}

void OtherUserCenterViewController::stopObserving(const char* ok, const char* failed) {
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    // Whichever of the two replies came, both names go, so the unused handler does not stay behind
    // for a later request. The "userIsblack" observer has another name and is not touched.
    center.removeObserver(observer, ok);
    center.removeObserver(observer, failed);
}

bool OtherUserCenterViewController::initWithUser(const std::shared_ptr<ZRUser>& user) {
    // The base goes first because setUpOther reads mUser.
    if (!BaseUserCenterViewController::initWithUser(user)) {
        return false;
    }
    setUpOther();
    observe(kUserIsblackNotification, &OtherUserCenterViewController::getBlackState);
    return true;
}

bool OtherUserCenterViewController::initWithModel(const std::shared_ptr<ZRUserCenterModel>& model) {
    if (!BaseUserCenterViewController::initWithModel(model)) {
        return false;
    }
    setUpOther();
    return true;
}

void OtherUserCenterViewController::setUpOther() {
    if (mUser) {
        std::weak_ptr<OtherUserCenterViewController> screen = screenRef();
        // The sheet's callback ignores its flag and has the bar read the state from the record
        // again. It holds the screen weakly, as the screen owns the sheet.
        mBlackListSheet = ZRBlackListSheet::create(screenRef(), mUser, [screen](bool) {
            if (auto me = screen.lock()) {
                me->blackListDidChange();
            }
        });
    }
    auto current = ZRCoreServices::currentUser();
    // With nobody signed in the id is 0, so a user with id 9 still gets the "more" button. With 9
    // signed in, the centre of user 9 gets none, and that of user 7 does.
    const std::uint32_t signedInId = current ? current->userId() : 0;
    if (mUser && mUser->userId() != signedInId) {
        std::weak_ptr<OtherUserCenterViewController> weak = screenRef();
        mRightItem = barButtonItemWithImages(kMoreImageName, std::string(kMoreHighlightedImageName), weak,
                                             [weak](pf::UIControl&, pf::UIEvent*) {
                                                 if (auto screen = weak.lock()) {
                                                     screen->onBlockUser();
                                                 }
                                             });
        if (mRightItem) {
            // The record may not be valid yet; recordDidUpdate sets this again whenever the record
            // changes.
            mRightItem->setEnabled(mUser->isValid());
            navigationItem().setRightBarButtonItem(mRightItem);
        }
    }
    mHeaderViewClass = &ZRUserCenterHeaderView::create<ZROtherUserCenterHeaderView>;
    mUserCenterViewClass = &ZRUserCenterView::create<ZRUserCenterView>;
}

// ---- views

void OtherUserCenterViewController::loadView() {
    // The base goes first: the tip view, the page bounds and the wrapper view used below are its
    // parts.
    BaseUserCenterViewController::loadView();
    if (mTipView) {
        mTipView->setText(pf::localizedString("USER_ACTIVITY_EMPTY_TIP"));
    }
    if (!mFakeToolbar) {
        std::weak_ptr<OtherUserCenterViewController> weak = screenRef();
        const pf::CGRect page = bounds();
        const pf::CGFloat width = gScreenBounds.size.width;
        // The bar begins where the page ends: a page from 0 with a height of 455 puts it at 455 to
        // 504. Its 320 points are shared by two buttons of 160.
        mFakeToolbar = pf::UIView::create(pf::CGRectMake(0, page.origin.y + page.size.height, 320, kToolbarHeight));
        mFakeToolbar->setBackgroundColor(gColorBackground);

        mMessageButton = pf::UIView::create<ZRToolbarButton>(pf::CGRectMake(0, 0, 160, kToolbarHeight));
        makeBarButton(*mMessageButton);
        auto send = pf::UIImage::imageNamed("user_center/me_icon_send_2.png");
        mMessageButton->setImage(send, pf::UIControlStateNormal);
        mMessageButton->setImage(send, pf::UIControlStateHighlighted);
        mMessageButton->setTitle(pf::localizedString("SENDMSG"), pf::UIControlStateNormal);
        mMessageButton->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    screen->onSendMessage();
                }
            },
            pf::UIControlEventTouchUpInside);
        mFakeToolbar->addSubview(mMessageButton);

        mFollowButton = pf::UIView::create<ZRToolbarButton>(pf::CGRectMake(160, 0, 160, kToolbarHeight));
        makeBarButton(*mFollowButton);
        mFollowButton->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    screen->onFollow();
                }
            },
            pf::UIControlEventTouchUpInside);
        mFakeToolbar->addSubview(mFollowButton);

        // Added after the buttons, so it is drawn over the left edge of the follow button.
        auto divider = pf::UIView::create(pf::CGRectMake(160, 0, 1, kToolbarHeight));
        divider->setBackgroundColor(gColorSeparator);
        mFakeToolbar->addSubview(divider);
        auto topLine = pf::UIView::create(pf::CGRectMake(0, 0, width, 1));
        topLine->setBackgroundColor(gColorSeparator);
        mFakeToolbar->addSubview(topLine);

        // The catchers copy the button frames, so the buttons must exist first. Being added last,
        // they lie on top and get the touches before the buttons do. They have no delegate until
        // recordDidUpdate gives them one.
        mMessageDetectingView = pf::UIView::create<ZRDetectingView>(mMessageButton->frame());
        mFakeToolbar->addSubview(mMessageDetectingView);
        mFollowDetectingView = pf::UIView::create<ZRDetectingView>(mFollowButton->frame());
        mFakeToolbar->addSubview(mFollowDetectingView);
        updateFollowButtonState();
    }
    // Outside the block above, so a bar kept from an earlier load is attached to the wrapper view
    // again.
    mWrapperView->addSubview(mFakeToolbar);
    // Applies the record as it stands now, since it may have become valid before there was a bar
    // to show it.
    if (mUser) {
        recordDidUpdate(mUser);
    }
}

void OtherUserCenterViewController::releaseUI() {
    BaseUserCenterViewController::releaseUI();
    // The superview holds its own reference to the bar, so resetting the members alone would leave
    // it on the page. With mFakeToolbar null, the next loadView builds a new one.
    if (mFakeToolbar) {
        mFakeToolbar->removeFromSuperview();
    }
    mMessageDetectingView.reset();
    mFollowDetectingView.reset();
    mMessageButton.reset();
    mFollowButton.reset();
    mFakeToolbar.reset();
}

void OtherUserCenterViewController::releaseOthers() {
    BaseUserCenterViewController::releaseOthers();
    mRightItem.reset();
}

// ---- the user record

void OtherUserCenterViewController::recordDidUpdate(const std::shared_ptr<ZRRecord>&) {
    // The state is read from mUser; the record passed in is not used.
    if (!mUser) {
        return;
    }
    updateFollowButtonState();
    const bool valid = mUser->isValid();
    if (mRightItem) {
        mRightItem->setEnabled(valid);
    }
    // Before loadView and after releaseUI only the "more" button can follow the record. Past this
    // point both buttons and both catchers exist, which is why they are used without checks.
    if (!mFakeToolbar) {
        return;
    }
    mMessageButton->setEnabled(valid);
    // Without a delegate the message catcher has nobody to report to, so a touch has no effect.
    // The message button depends on validity alone, not on the black list.
    auto delegate = valid ? asCatcherDelegate() : nullptr;
    mMessageDetectingView->setDelegate(delegate);
    setFollowEnabled(followButtonUsable());
}

bool OtherUserCenterViewController::followButtonUsable() const {
    // For a valid user: relation 0 and not on the black list gives true, relation 0 and on it
    // gives false, and any other relation gives true either way.
    return mUser && mUser->isValid() && (mUser->relation() != 0 || !mUser->isblack());
}

void OtherUserCenterViewController::updateFollowButtonState() {
    if (!mFollowButton || !mUser) {
        return;
    }
    // Any relation other than 0 counts as followed, so the button offers the unfollow. Only its
    // look changes here; whether it takes touches is decided in setFollowEnabled.
    if (mUser->relation() != 0) {
        mFollowButton->setImage(pf::UIImage::imageNamed("user_center/me_icon_unfollow_1.png"),
                                pf::UIControlStateNormal);
        mFollowButton->setImage(pf::UIImage::imageNamed("user_center/me_icon_unfollow_2.png"),
                                pf::UIControlStateHighlighted);
        mFollowButton->setTitle(pf::localizedString("CANCELCONCERN"), pf::UIControlStateNormal);
    } else {
        auto follow = pf::UIImage::imageNamed("user_center/me_icon_follow_2.png");
        mFollowButton->setImage(follow, pf::UIControlStateNormal);
        mFollowButton->setImage(follow, pf::UIControlStateHighlighted);
        mFollowButton->setTitle(pf::localizedString("ADDCONCERN"), pf::UIControlStateNormal);
    }
}

void OtherUserCenterViewController::setFollowEnabled(bool enabled) {
    if (!mFollowButton) {
        return;
    }
    mFollowButton->setEnabled(enabled);
    // A greyed follow button of a valid user still hears its touches: a touch says why it does not follow.
    mFollowDetectingView->setDelegate(mUser && mUser->isValid() ? asCatcherDelegate() : nullptr);
}

// ---- the catchers

void OtherUserCenterViewController::detectingViewDidTouchDown(ZRDetectingView& view) {
    // The message button needs no enabled check, because its catcher has a delegate only while the
    // button is enabled. The follow catcher also reports for a greyed button, which must not light
    // up.
    if (&view == mMessageDetectingView.get() && mMessageButton) {
        mMessageButton->setHighlighted(true);
    } else if (&view == mFollowDetectingView.get() && mFollowButton && mFollowButton->isEnabled()) {
        mFollowButton->setHighlighted(true);
    }
}

void OtherUserCenterViewController::detectingViewDidTouchUpInside(ZRDetectingView& view) {
    std::shared_ptr<pf::UIButton> button;
    if (&view == mMessageDetectingView.get()) {
        button = mMessageButton;
    } else if (&view == mFollowDetectingView.get()) {
        button = mFollowButton;
    }
    if (!button) {
        return;
    }
    std::weak_ptr<OtherUserCenterViewController> weak = screenRef();
    std::weak_ptr<pf::UIButton> weakButton = button;
    // The highlight stays for the delay, then resetStateForButton removes it and starts the
    // action. Filing the block under this screen lets the destructor cancel it, and it runs only
    // while the main loop is in its default mode.
    pf::RunLoop::main()->performAfterDelay(
        [weak, weakButton] {
            auto screen = weak.lock();
            auto pressed = weakButton.lock();
            if (screen && pressed) {
                screen->resetStateForButton(*pressed);
            }
        },
        kTouchUpInsideDelay, {pf::kDefaultRunLoopMode}, this);
}

void OtherUserCenterViewController::detectingViewDidTouchUpOutside(ZRDetectingView& view) {
    std::shared_ptr<pf::UIButton> button;
    if (&view == mMessageDetectingView.get()) {
        button = mMessageButton;
    } else if (&view == mFollowDetectingView.get()) {
        button = mFollowButton;
    }
    if (!button) {
        return;
    }
    std::weak_ptr<OtherUserCenterViewController> weak = screenRef();
    // releaseUI may drop the button before the delay ends; the block then finds nothing and no
    // action runs.
    std::weak_ptr<pf::UIButton> weakButton = button;
    // An end outside the button runs the action too; only the delay differs from an end inside.
    pf::RunLoop::main()->performAfterDelay(
        [weak, weakButton] {
            auto screen = weak.lock();
            auto pressed = weakButton.lock();
            if (screen && pressed) {
                screen->resetStateForButton(*pressed);
            }
        },
        kTouchUpOutsideDelay, {pf::kDefaultRunLoopMode}, this);
}

void OtherUserCenterViewController::resetStateForButton(pf::UIButton& button) {
    // The action is called directly rather than through the button, so a greyed follow button gets
    // here too and onFollow has to make its own check. A button that is no longer one of the
    // current two only loses its highlight.
    button.setHighlighted(false);
    if (&button == mMessageButton.get()) {
        onSendMessage();
    } else if (&button == mFollowButton.get()) {
        onFollow();
    }
}

// ---- actions

void OtherUserCenterViewController::onSendMessage() {
    auto* navigation = navigationController();
    if (!navigation || !mUser) {
        return;
    }
    auto stack = navigation->viewControllers();
    // If this screen is not on the stack, the value stays at the stack's size and every entry is
    // searched. For a stack of root, chat, centre it becomes 2, and the loop below visits 1 and
    // then 0.
    std::size_t below = stack.size();
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (stack[i].get() == this) {
            below = i;
        }
    }
    // From the screen below this one down to the root: an ordinary chat with the user.
    for (std::size_t i = below; i-- > 0;) {
        auto* chat = dynamic_cast<ChatViewController*>(stack[i].get());
        if (chat && !chat->windowState() && chat->userInfo() && chat->userInfo()->userId() == mUser->userId()) {
            // Cuts off everything above the chat found: with a match at 1 in root, chat, centre,
            // the size becomes 2. This centre leaves the stack as well, so nothing more is done
            // after the call.
            stack.resize(i + 1);
            navigation->setViewControllers(std::move(stack), true);
            return;
        }
    }
    // Reached when no chat with this user lies lower on the stack.
    if (auto chat = ChatViewController::createWithUser(mUser, false)) {
        navigation->pushViewController(chat, true);
    }
}

void OtherUserCenterViewController::onFollow() {
    if (!mUser) {
        return;
    }
    // Nobody on the black list is followed (a follow is always undone): the greyed button says why.
    if (const std::string why = mUser->whyNotFollowable(); !why.empty()) {
        KXToastView::sharedInstance()->showTitle(why);
        return;
    }
    // Closed by the reply handler that accepts the answer. A reply naming another user leaves the
    // indicator up and the handlers in place.
    startWaiting();
    // The same test picks the button's title in updateFollowButtonState, so a touch sends the
    // request the title announces. The handlers are registered first so that a quick reply is not
    // missed.
    if (mUser->relation() != 0) {
        observe(ZRNotificationName::kCancelFollowOK, &OtherUserCenterViewController::onCancelFollowOK);
        observe(ZRNotificationName::kCancelFollowFail, &OtherUserCenterViewController::onCancelFollowFail);
        mUser->cancelFollowing();
    } else {
        observe(ZRNotificationName::kAddFollowOK, &OtherUserCenterViewController::onAddFollowOK);
        observe(ZRNotificationName::kAddFollowFail, &OtherUserCenterViewController::onAddFollowFail);
        mUser->addFollowing();
    }
}

void OtherUserCenterViewController::onBlockUser() {
    // The sheet exists only if there was a user at set-up. Its outcome comes back through the
    // callback given there, which ends in blackListDidChange.
    if (mUser && mBlackListSheet) {
        mBlackListSheet->show();
    }
}

void OtherUserCenterViewController::doAddToBlackList() {
    if (mBlackListSheet) {
        mBlackListSheet->addToBlackList();
    }
}

void OtherUserCenterViewController::doRemoveFromBlackList() {
    if (mBlackListSheet) {
        mBlackListSheet->removeFromBlackList();
    }
}

void OtherUserCenterViewController::doReport() {
    if (mBlackListSheet) {
        mBlackListSheet->report();
    }
}

// ---- replies

namespace {

// The follow reply names another user: an answer to someone else's request.
bool namesAnotherUser(const ZRPacketRelationChangeRecv& reply, const ZRUser& user) {
    // An id of 0 names nobody and does not count as someone else. For user 7, a reply with 9 gives
    // true, while 7 and 0 give false.
    return reply.friendId() != 0 && reply.friendId() != user.userId();
}

} // namespace

void OtherUserCenterViewController::onAddFollowOK(const pf::Notification& notification) {
    auto reply = std::dynamic_pointer_cast<ZRPacketRelationChangeRecv>(notification.object());
    // A success must be a relation packet with exactly this user's id, since its relation is
    // written to the record. Unlike in the failure handlers, a reply without an id is not
    // accepted.
    if (!mUser || !reply || reply->friendId() != mUser->userId()) {
        return;
    }
    // The relation is taken from the reply rather than assumed, and it must be set before the
    // button is redrawn from it.
    mUser->setRelation(reply->relation());
    updateFollowButtonState();
    stopObserving(ZRNotificationName::kAddFollowOK, ZRNotificationName::kAddFollowFail);
    stopWaitingWithTitle(pf::localizedString("ADDFOLLOWSUCCESS"));
}

void OtherUserCenterViewController::onCancelFollowOK(const pf::Notification& notification) {
    auto reply = std::dynamic_pointer_cast<ZRPacketRelationChangeRecv>(notification.object());
    if (!mUser || !reply || reply->friendId() != mUser->userId()) {
        return;
    }
    // Here too the reply decides the relation, so the button shows what the server answered even
    // if that is not 0.
    mUser->setRelation(reply->relation());
    updateFollowButtonState();
    stopObserving(ZRNotificationName::kCancelFollowOK, ZRNotificationName::kCancelFollowFail);
    stopWaitingWithTitle(pf::localizedString("CANCELFOLLOWSUCCESS"));
}

void OtherUserCenterViewController::onAddFollowFail(const pf::Notification& notification) {
    auto reply = std::dynamic_pointer_cast<ZRPacketRelationChangeRecv>(notification.object());
    // Only a reply that clearly names someone else is passed over. An object of another type makes
    // the cast null and counts as this request's failure; otherwise the indicator would stay up.
    if (mUser && reply && namesAnotherUser(*reply, *mUser)) {
        return;
    }
    stopObserving(ZRNotificationName::kAddFollowOK, ZRNotificationName::kAddFollowFail);
    stopWaitingWithTitle(ZRFailureText(notification.object()));
}

void OtherUserCenterViewController::onCancelFollowFail(const pf::Notification& notification) {
    auto reply = std::dynamic_pointer_cast<ZRPacketRelationChangeRecv>(notification.object());
    if (mUser && reply && namesAnotherUser(*reply, *mUser)) {
        return;
    }
    // The record is left as it was, so the button still offers the unfollow and the request can be
    // made again.
    stopObserving(ZRNotificationName::kCancelFollowOK, ZRNotificationName::kCancelFollowFail);
    stopWaitingWithTitle(ZRFailureText(notification.object()));
}

// Both the sheet's callback and getBlackState end here.
void OtherUserCenterViewController::blackListDidChange() {
    // The record took the state (and ended a follow) on every screen: the bar shows it.
    updateFollowButtonState();
    setFollowEnabled(followButtonUsable());
}

void OtherUserCenterViewController::getBlackState(const pf::Notification& notification) {
    if (!mUser) {
        return;
    }
    // Only the state of this centre's user.
    const auto named = ZRBlackListSheet::namedUserId(notification);
    // A notification without an id is applied to this user, whoever it was meant for.
    if (named && *named != mUser->userId()) {
        return;
    }
    const bool black = pf::boolValue(notification.object());
    // Written only when it differs, so a state the record already has is not set a second time.
    if (mUser->isblack() != black) {
        mUser->setBlackListed(black);
    }
    // Runs even when the record already had the state: it may have been changed elsewhere while
    // this bar still shows the old one.
    blackListDidChange();
}
