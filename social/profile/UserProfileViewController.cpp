/*
 * Fills and rearranges a one-user card from network replies, working on a private user record made
 * in initWithUser. Init registers the notification handlers, and loadView then builds empty views
 * and requests the profile. Both the name search answer and the profile answer end in
 * updateUserInfo, which merges the values into mUser and lays the page out again from top to
 * bottom. Taps on the follow button only send a request; the reply handlers change the relation
 * and redraw the button. Replies may arrive while no views exist, so mPageView serves as the sign
 * that the views are there.
 */
#include "social/profile/UserProfileViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketRelationChangeRecv.h"
#include "core/commands/ZRPacketSearchByNameRecv.h"
#include "core/commands/ZRPacketSearchByNameSend.h"
#include "core/commands/ZRPacketUserProfileRecv.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "core/services/ZRCoreServices.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/av/ui/MPMoviePlayerViewController.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URL.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIMenuController.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/chat/ChatViewController.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRPhotoView.h"

namespace {

// The strip spans x 10 to 310. The panels below use the same left edge and width, so a change here
// has to be repeated in buildViews.
constexpr pf::CGFloat kStripX = 10;
constexpr pf::CGFloat kStripY = 10;
constexpr pf::CGFloat kStripWidth = 300;
constexpr pf::CGFloat kSignatureMaxHeight = 100;

std::shared_ptr<const pf::UIImage> picture(const char* name) {
    return pf::UIImage::imageNamed(name);
}

// Uses one cap for both directions, so `cap` points at the left and top keep their shape while the
// middle stretches. A missing picture gives null instead of a call on a null image.
std::shared_ptr<const pf::UIImage> stretched(const char* name, int cap) {
    auto image = picture(name);
    return image ? image->stretchableImageWithLeftCapWidth(cap, cap) : nullptr;
}

// The picture decides the height of the view that shows it; a missing picture gives a height of 0,
// not a failure.
pf::CGFloat heightOf(const char* name) {
    auto image = picture(name);
    return image ? image->size().height : 0;
}

pf::CGSize sizeOf(const char* name) {
    auto image = picture(name);
    return image ? image->size() : pf::CGSizeZero;
}

// Maps 0 to 255 onto the 0 to 1 white scale, fully opaque: 102 gives 0.4.
pf::UIColor grey(int value) {
    return pf::UIColor::colorWithWhite(static_cast<pf::CGFloat>(value) / 255.0f, 1);
}

// The age and distance lines: 12 points high around their text, or the text's line height where that is taller
// (so no descender is cut), about the same middle.
constexpr pf::CGFloat kSmallTextHeight = 12;

// Measures "Ag" because it has both a tall letter and a descender. The callers place lines by the
// nominal 12 points and correct with smallTextInset.
pf::CGFloat smallTextHeight() {
    const pf::CGFloat line = pf::UIStringDrawing::sizeWithFont("Ag", pf::UIFont::systemFontOfSize(12)).height;
    return std::max(kSmallTextHeight, line);
}

// How far a line has to start above its nominal y to keep its middle when it is taller than 12
// points. With a line height of 15 this is floor(3 / 2) = 1, with 12 it is 0; the floor keeps the
// offset a whole number.
pf::CGFloat smallTextInset() {
    return std::floor((smallTextHeight() - kSmallTextHeight) / 2);
}

std::shared_ptr<pf::UILabel> makeLabel(pf::CGRect frame, const std::string& text, pf::UITextAlignment alignment,
                                       const pf::UIFont& font, const pf::UIColor& colour) {
    return AppUtils::createLabel(frame, text, alignment, font, colour, gColorClear);
}

// Keeps a setting that was never stored apart from a stored empty text: the first becomes nullopt,
// the second an empty string.
std::optional<std::string> textOf(const pf::Id& value) {
    if (!value) {
        return std::nullopt;
    }
    return pf::stringValue(value);
}

// The reply of a follow or unfollow that names this user; null for any other.
std::shared_ptr<ZRPacketRelationChangeRecv> relationReply(const pf::Notification& notification, const ZRUser& user) {
    // The cast gives null both for a notification without an object and for one carrying another
    // packet type, so the handlers need just the one null test.
    auto reply = std::dynamic_pointer_cast<ZRPacketRelationChangeRecv>(notification.object());
    if (!reply || reply->friendId() != user.userId()) {
        return nullptr;
    }
    return reply;
}

} // namespace

std::shared_ptr<UserProfileViewController>
UserProfileViewController::createWithUser(const std::shared_ptr<ZRUser>& user) {
    // The screen is owned by a shared_ptr before init runs, because init takes weak references to
    // it through me() for the observers and the bar button.
    auto screen = std::make_shared<UserProfileViewController>();
    if (!screen->initWithUser(user)) {
        return nullptr;
    }
    return screen;
}

UserProfileViewController::UserProfileViewController() = default;

UserProfileViewController::~UserProfileViewController() {
    // The qualified name says openly what a virtual call in a destructor does anyway: it runs this
    // class's version. It stops image loads that still target the card's views.
    UserProfileViewController::releaseUI();
}

// The cast is unchecked; it holds because selfRef refers to this very object.
std::shared_ptr<UserProfileViewController> UserProfileViewController::me() const {
    return std::static_pointer_cast<UserProfileViewController>(selfRef());
}

void UserProfileViewController::observe(const char* name,
                                        void (UserProfileViewController::*handler)(const pf::Notification&)) {
    // The handler holds the screen weakly, so a registration can't keep a closed card alive. The
    // lock inside the callback keeps the screen alive while the handler runs.
    std::weak_ptr<UserProfileViewController> weak = me();
    pf::NotificationCenter::defaultCenter().addObserver(std::weak_ptr<const void>(selfRef()), name, nullptr,
                                                        [weak, handler](const pf::Notification& notification) {
                                                            if (auto screen = weak.lock()) {
                                                                ((*screen).*handler)(notification);
                                                            }
                                                        });
}

// Returns false before any observer is registered, so a refused user leaves no handler behind. The
// order inside matters: the user record comes first, as the title, the search and the button state
// all read it.
bool UserProfileViewController::initWithUser(const std::shared_ptr<ZRUser>& user) {
    if (!user || !ZRViewController::init()) {
        return false;
    }
    // A separate record, so that merging replies into the card's user doesn't write through the
    // caller's pointer.
    mUser = ZRUser::initWithUser(user);
    // The card starts from what the app knows of the user.
    mUser->registerRecord();
    // Without an id no profile can be requested, so the nick name is the only way to find the
    // user. With neither, there is nothing to show and init fails.
    if (mUser->userId() == 0) {
        const std::string nickName = mUser->nickName().value_or(std::string());
        if (nickName.empty()) {
            mUser.reset();
            return false;
        }
        // Registered before the request is sent, so the answer can't slip past. Only a card that
        // starts without an id listens for search answers.
        observe(ZRNotificationName::kSearchByNameOK, &UserProfileViewController::onSearchUserByNameOK);
        auto request = ZRPacketSearchByNameSend::create();
        request->setNickName(nickName);
        // The position is optional: without a defaults manager the request goes out with just the
        // nick name.
        if (auto defaults = ZRUserDefaultsManager::sharedInstance()) {
            request->setLatitude(textOf(defaults->latitude()));
            request->setLongitude(textOf(defaults->longitude()));
        }
        if (auto center = NFNetworkCenter::sharedCenter()) {
            center->sendPacket(request);
        }
    }
    setHidesBottomBarWhenPushed(true);
    setTitle(mUser->nickName().value_or(std::string()));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    std::weak_ptr<UserProfileViewController> weak = me();
    // The bar button belongs to the navigation item, not to the page, so it is made here once and
    // releaseUI leaves it in place.
    mRightItem = AppUtils::createBarButtonItemWithImage(picture("buttons/user.png"), nullptr, std::nullopt, weak,
                                                        [weak](pf::UIControl&, pf::UIEvent*) {
                                                            if (auto screen = weak.lock()) {
                                                                screen->onRightBtnPress();
                                                            }
                                                        });
    navigationItem().setRightBarButtonItem(mRightItem);
    // Stays disabled while the id is unknown; applyIdentity turns it on when an answer brings one.
    mRightItem->setEnabled(mUser->userId() != 0);

    // These notifications are not tied to one card, so each handler compares the user id in the
    // reply with that of mUser before it acts.
    observe(ZRNotificationName::kAddFollowOK, &UserProfileViewController::onAddFollowOK);
    observe(ZRNotificationName::kAddFollowFail, &UserProfileViewController::onAddFollowFail);
    observe(ZRNotificationName::kCancelFollowOK, &UserProfileViewController::onCancelFollowOK);
    observe(ZRNotificationName::kCancelFollowFail, &UserProfileViewController::onCancelFollowFail);
    observe(ZRNotificationName::kGetUserInfoOK, &UserProfileViewController::onGetUserInfoOK);
    return true;
}

// The test for 0 keeps a user still being looked up from matching a current user whose id is also
// 0.
bool UserProfileViewController::isMyUser(std::uint32_t userId) const {
    auto current = ZRCoreServices::currentUser();
    return current && userId != 0 && current->userId() == userId;
}

// ---- views

void UserProfileViewController::loadView() {
    // Runs first because buildViews adds the page to mWrapperView, which this class doesn't create
    // itself.
    ZRViewController::loadView();
    // releaseUI clears mPageView, so a card whose views were dropped builds them again here, while
    // a repeated load keeps the existing ones.
    if (!mPageView) {
        buildViews();
    }
    // The request also follows a rebuild, since buildViews leaves the labels empty and the reply
    // is what fills them again. A card without an id waits for the search answer instead.
    if (mUser && mUser->userId() != 0) {
        KXAPI::getUserInfo(mUser->userId());
    }
}

// Creates the views at their one-row positions with empty texts; updateUserInfo later sets the
// texts and moves everything below the strip. The callbacks hold the screen weakly, because the
// screen owns the buttons and a strong capture would form a cycle.
void UserProfileViewController::buildViews() {
    std::weak_ptr<UserProfileViewController> weak = me();
    const pf::CGFloat width = gScreenBounds.size.width;
    // The content lies on the page, below the navigation bar.
    mPageView = pf::UIView::create(bounds());
    mPageView->setBackgroundColor(gColorLightGray);
    mWrapperView->addSubview(mPageView);

    mVideoLayoutView =
        pf::UIView::create<pf::UIImageView>(pf::CGRectMake(kStripX, kStripY, kStripWidth, kStripHeightOneRow));
    mVideoLayoutView->setImage(stretched("EditDialog.png", 20));
    // Hides the second row while the strip is one row high: that row starts at y 8 + 88 = 96,
    // exactly the height of the one-row strip.
    mVideoLayoutView->setClipsToBounds(true);
    // An image view ignores touches by default in UIKit, and its subviews then get none either;
    // the play buttons and the arrow need this.
    mVideoLayoutView->setUserInteractionEnabled(true);
    mPageView->addSubview(mVideoLayoutView);
    for (int i = 0; i < kVideoSlots; ++i) {
        // Three columns 86 points apart and rows 88 apart. Slot 4 is column 1 of row 1, so its
        // frame starts at (94, 96). The third column ends at 260, just before the arrow at 264.
        // Two rows end at 176, which with the margin of 8 makes the two-row height of 184.
        const pf::CGRect frame = pf::CGRectMake(8 + 86 * (i % 3), 8 + 88 * (i / 3), 80, 80);
        auto snapshot = pf::UIView::create<pf::UIImageView>(frame);
        snapshot->setImage(picture("VideoListDef.png"));
        snapshot->setClipsToBounds(true);
        snapshot->setContentMode(pf::UIViewContentModeScaleAspectFill);
        mVideoLayoutView->addSubview(snapshot);
        mSnapshotViews[i] = snapshot;

        auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        button->setFrame(frame);
        button->setImage(picture("Player.png"), pf::UIControlStateNormal);
        button->setImage(picture("Player_dark.png"), pf::UIControlStateHighlighted);
        // onPlayVideo finds the video by this tag, so it has to equal the slot number used in
        // updateUserInfo.
        button->setTag(i);
        // Without a video there is nothing to play; updateUserInfo shows the button once its slot
        // has one.
        button->setHidden(true);
        button->addTarget(
            weak,
            [weak](pf::UIControl& sender, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    // The cast is sound because this callback is attached to buttons only.
                    screen->onPlayVideo(static_cast<pf::UIButton&>(sender));
                }
            },
            pf::UIControlEventTouchUpInside);
        mVideoLayoutView->addSubview(button);
        mVideoButtons[i] = button;
    }
    mBtnArrow = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    // Sits on the right side of the strip at full height; updateUserInfo resizes it together with
    // the strip.
    mBtnArrow->setFrame(pf::CGRectMake(264, 0, 35, kStripHeightOneRow));
    mBtnArrow->setImage(picture("DlgArrow1.png"), pf::UIControlStateNormal);
    mBtnArrow->setImage(picture("DlgArrow1H.png"), pf::UIControlStateHighlighted);
    mBtnArrow->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onRightBtnPress();
            }
        },
        pf::UIControlEventTouchUpInside);
    mVideoLayoutView->addSubview(mBtnArrow);

    // The offsets from here on are repeated in updateUserInfo relative to the strip height, so the
    // two places have to change together. With one row this is 106, which puts the gender picture
    // at y 121.
    const pf::CGFloat stripBottom = kStripY + kStripHeightOneRow;
    const pf::CGSize genderSize = sizeOf("Male.png");
    mGenderView =
        pf::UIView::create<pf::UIImageView>(pf::CGRectMake(10, stripBottom + 15, genderSize.width, genderSize.height));
    // Gender 2 shows the female picture; any other value, or a missing user, shows the male one.
    mGenderView->setImage(picture(mUser && mUser->gender() == 2 ? "Female.png" : "Male.png"));
    mPageView->addSubview(mGenderView);
    const pf::UIFont system12 = pf::UIFont::systemFontOfSize(12);
    mAgeLabel = makeLabel(pf::CGRectMake(mGenderView->frame().origin.x + mGenderView->frame().size.width + 8,
                                         stripBottom + 17 - smallTextInset(), 50, smallTextHeight()),
                          std::string(), pf::UITextAlignmentLeft, system12, gColorBlack);
    mPageView->addSubview(mAgeLabel);
    // Ends 10 points before the right screen edge: 100 + (320 - 110) = 310 on a screen 320 points
    // wide, in line with the strip.
    mDistanceLabel = makeLabel(pf::CGRectMake(100, stripBottom + 17 - smallTextInset(), width - 110, smallTextHeight()),
                               std::string(), pf::UITextAlignmentRight, system12, gColorBlack);
    mPageView->addSubview(mDistanceLabel);

    // The upper panel: avatar, user number, fans and praises.
    const pf::UIFont bold14 = pf::UIFont::boldSystemFontOfSize(14);
    const pf::UIFont system14 = pf::UIFont::systemFontOfSize(14);
    const pf::UIColor valueColour = grey(102);
    mGroupTopDlgView =
        pf::UIView::create<pf::UIImageView>(pf::CGRectMake(10, stripBottom + 33, 300, heightOf("GroupTop.png")));
    mGroupTopDlgView->setImage(picture("GroupTop.png"));
    mGroupTopDlgView->setUserInteractionEnabled(true);
    mPageView->addSubview(mGroupTopDlgView);
    mUserAvatar = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(9, 9, 42, 42));
    mUserAvatar->setImage(gDefaultAvatarImage);
    mGroupTopDlgView->addSubview(mUserAvatar);
    mGroupTopDlgView->addSubview(makeLabel(pf::CGRectMake(57, 10, 60, 14), pf::localizedString("IDNUMBER"),
                                           pf::UITextAlignmentLeft, bold14, gColorBlack));
    // Taller than its caption to give the tap more room, yet about the same middle: 5 + 24 / 2 and
    // 10 + 14 / 2 are both 17.
    mLabelAccount =
        makeLabel(pf::CGRectMake(92, 5, 100, 24), std::string(), pf::UITextAlignmentLeft, system14, valueColour);
    mLabelAccount->addGestureRecognizer(pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
        if (auto screen = weak.lock()) {
            screen->onAccountTap();
        }
    }));
    mGroupTopDlgView->addSubview(mLabelAccount);
    mGroupTopDlgView->addSubview(makeLabel(pf::CGRectMake(57, 35, 60, 14), pf::localizedString("FANS"),
                                           pf::UITextAlignmentLeft, bold14, gColorBlack));
    mLabelFans =
        makeLabel(pf::CGRectMake(92, 35, 100, 14), std::string(), pf::UITextAlignmentLeft, system14, valueColour);
    mGroupTopDlgView->addSubview(mLabelFans);
    mGroupTopDlgView->addSubview(makeLabel(pf::CGRectMake(203, 35, 60, 14), pf::localizedString("PRAISE"),
                                           pf::UITextAlignmentLeft, bold14, gColorBlack));
    mLabelPraises =
        makeLabel(pf::CGRectMake(238, 35, 100, 14), std::string(), pf::UITextAlignmentLeft, system14, valueColour);
    mGroupTopDlgView->addSubview(mLabelPraises);

    // The lower panel: the signature.
    const pf::CGRect top = mGroupTopDlgView->frame();
    // Starts where the upper panel ends so that the two pictures join into one box. The height is
    // provisional, as updateUserInfo sets it from the signature.
    mGroupBottomDlgView = pf::UIView::create<pf::UIImageView>(
        pf::CGRectMake(10, std::floor(top.origin.y + top.size.height), 300, heightOf("GroupBottom.png")));
    mGroupBottomDlgView->setImage(stretched("GroupBottom.png", 10));
    mPageView->addSubview(mGroupBottomDlgView);
    mGroupBottomDlgView->addSubview(makeLabel(pf::CGRectMake(10, 7, 60, 14), pf::localizedString("SIGNATURE"),
                                              pf::UITextAlignmentLeft, bold14, gColorBlack));
    mLabelSign =
        makeLabel(pf::CGRectMake(10, 27, 280, 40), std::string(), pf::UITextAlignmentLeft, system14, valueColour);
    mLabelSign->setNumberOfLines(10);
    // Wraps between words; only a word longer than the line breaks inside it.
    mLabelSign->setLineBreakMode(pf::UILineBreakModeWordWrap);
    mGroupBottomDlgView->addSubview(mLabelSign);

    // The two bottom buttons.
    const pf::CGFloat buttonY = gScreenBounds.size.height - 124;
    mBtnSendMsg = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mBtnSendMsg->setFrame(pf::CGRectMake(10, buttonY, 140, heightOf("SendMsgBtn.png")));
    mBtnSendMsg->setBackgroundImage(stretched("SendMsgBtn.png", 10), pf::UIControlStateNormal);
    mBtnSendMsg->setTitle(pf::localizedString("SENDMSG"), pf::UIControlStateNormal);
    mBtnSendMsg->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onSendMsg();
            }
        },
        pf::UIControlEventTouchUpInside);
    mPageView->addSubview(mBtnSendMsg);
    mBtnConcern = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mBtnConcern->setFrame(pf::CGRectMake(170, buttonY, 140, heightOf("ConcernBtn.png")));
    mBtnConcern->setBackgroundImage(stretched("ConcernBtn.png", 10), pf::UIControlStateNormal);
    mBtnConcern->setTitle(pf::localizedString("ADDCONCERN"), pf::UIControlStateNormal);
    mBtnConcern->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onConcern();
            }
        },
        pf::UIControlEventTouchUpInside);
    mPageView->addSubview(mBtnConcern);

    // Nobody messages or follows themselves. Hiding is decided by ownership and enabling by
    // whether the id is known, so the two states are set separately.
    const bool mine = mUser && isMyUser(mUser->userId());
    mBtnSendMsg->setHidden(mine);
    mBtnConcern->setHidden(mine);
    // Comes last because applyIdentity hides the subviews of both panels, which have to exist by
    // then.
    if (!mUser || mUser->userId() == 0) {
        applyIdentity(false);
    }
}

// Needs no views: a search answer that arrives before the page is built still enables the bar
// button. After that test the page's views are used unchecked, since buildViews creates them and
// releaseUI drops them together.
void UserProfileViewController::applyIdentity(bool known) {
    if (mRightItem) {
        mRightItem->setEnabled(known);
    }
    if (!mPageView) {
        return;
    }
    mBtnArrow->setEnabled(known);
    mBtnConcern->setEnabled(known);
    mBtnSendMsg->setEnabled(known);
    mUserAvatar->setUserInteractionEnabled(known);
    mBtnArrow->setHidden(!known);
    mGenderView->setHidden(!known);
    // Sets all direct subviews alike, so a subview of these panels can't keep a hidden state of
    // its own across an update.
    setSubviewsHiddenForView(!known, *mGroupTopDlgView);
    setSubviewsHiddenForView(!known, *mGroupBottomDlgView);
    // The avatar is a subview of the upper panel: hidden and shown with it.
}

void UserProfileViewController::setSubviewsHiddenForView(bool hidden, pf::UIView& view) {
    for (const auto& subview : view.subviews()) {
        subview->setHidden(hidden);
    }
}

// Can run repeatedly and before the views exist, as it tests each view before cancelling and
// resets empty pointers harmlessly. Loads are cancelled while the views are still reachable. mUser
// and mRightItem survive, so loadView can build the card again.
void UserProfileViewController::releaseUI() {
    if (mUserAvatar) {
        UIImageView_WebCache::cancelCurrentImageLoad(*mUserAvatar);
    }
    for (auto& snapshot : mSnapshotViews) {
        if (snapshot) {
            UIImageView_WebCache::cancelCurrentImageLoad(*snapshot);
        }
        snapshot.reset();
    }
    for (auto& button : mVideoButtons) {
        button.reset();
    }
    mVideoLayoutView.reset();
    mBtnArrow.reset();
    mGenderView.reset();
    mAgeLabel.reset();
    mDistanceLabel.reset();
    mGroupTopDlgView.reset();
    mUserAvatar.reset();
    mLabelAccount.reset();
    mLabelFans.reset();
    mLabelPraises.reset();
    mGroupBottomDlgView.reset();
    mLabelSign.reset();
    mBtnSendMsg.reset();
    mBtnConcern.reset();
    mPageView.reset();
    ZRViewController::releaseUI();
}

// ---- the user

void UserProfileViewController::onSearchUserByNameOK(const pf::Notification& notification) {
    auto reply = std::dynamic_pointer_cast<ZRPacketSearchByNameRecv>(notification.object());
    // Covers three cases at once: a wrong packet type, an answer without a user, and a user object
    // of another class all leave `found` null.
    auto found = reply ? std::dynamic_pointer_cast<ZRUser>(reply->userInfo()) : nullptr;
    if (!found || found->userId() == 0) {
        return;
    }
    updateUserInfo(found);
}

void UserProfileViewController::onGetUserInfoOK(const pf::Notification& notification) {
    auto reply = std::dynamic_pointer_cast<ZRPacketUserProfileRecv>(notification.object());
    // A card without an id is left out here, because the id comparison below would otherwise
    // accept a reply whose user id is 0 too.
    if (!reply || !reply->userInfo() || !mUser || mUser->userId() == 0) {
        return;
    }
    auto user = ZRUser::initWithDictionary(reply->userInfo());
    if (!user || user->userId() != mUser->userId()) {
        return;
    }
    updateUserInfo(user);
}

// Merges the values first, then updates what works without views, and lays out the page last. The
// layout runs downwards because each position depends on the height above it.
void UserProfileViewController::updateUserInfo(const std::shared_ptr<ZRUser>& user) {
    if (!user || !mUser) {
        return;
    }
    // Changes the record in place, so holders of the same pointer, such as a chat opened from this
    // card, see the new values.
    mUser->updateValuesFromUser(user);
    const bool known = mUser->userId() != 0;
    // Ownership can change here: a card opened by nick name learns its id with this answer, and it
    // may be the current user's.
    if (mPageView) {
        const bool mine = isMyUser(mUser->userId());
        mBtnSendMsg->setHidden(mine);
        mBtnConcern->setHidden(mine);
    }
    // Enables the follow button without looking at the black list; updateBtnConcernState at the
    // end makes the final decision, so it has to stay after this call.
    applyIdentity(known);
    setTitle(mUser->nickName().value_or(std::string()));
    if (!mPageView) {
        return;
    }

    // The strip: up to six snapshots, two rows from the fourth video on.
    const auto& videos = mUser->aryVideos();
    for (int i = 0; i < kVideoSlots; ++i) {
        auto& snapshot = *mSnapshotViews[i];
        // An empty entry in the list is treated like a missing video but keeps its place, so slot
        // numbers and list positions stay equal for onPlayVideo.
        if (static_cast<std::size_t>(i) < videos.size() && videos[i]) {
            const auto url = videos[i]->snapshotURLForSize(80);
            if (url && !url->empty()) {
                UIImageView_WebCache::setImageWithURLString(snapshot, *url, picture("VideoListDef.png"));
            } else {
                // An earlier update may have started a load for this slot. Without the cancel its
                // picture could arrive late and replace the placeholder.
                UIImageView_WebCache::cancelCurrentImageLoad(snapshot);
                snapshot.setImage(picture("VideoListDef.png"));
            }
            mVideoButtons[i]->setHidden(false);
        } else {
            UIImageView_WebCache::cancelCurrentImageLoad(snapshot);
            snapshot.setImage(picture("VideoListDef.png"));
            mVideoButtons[i]->setHidden(true);
        }
    }
    // Three videos give 96 points, four give 184. Videos beyond the sixth have no slot and change
    // nothing.
    const pf::CGFloat h = videos.size() < 4 ? kStripHeightOneRow : kStripHeightTwoRows;
    mVideoLayoutView->setFrame(pf::CGRectMake(kStripX, kStripY, kStripWidth, h));
    mBtnArrow->setFrame(pf::CGRectMake(264, 0, 35, h));

    // The strip's y of 10 plus the gap of 15 used in buildViews. One row gives 96 + 25 = 121 and
    // puts the upper panel at 139; two rows give 209 and 227.
    const pf::CGFloat t = h + 25;
    auto moveTo = [](pf::UIView& view, pf::CGFloat y) {
        pf::CGRect frame = view.frame();
        frame.origin.y = y;
        view.setFrame(frame);
    };
    moveTo(*mGenderView, t);
    moveTo(*mAgeLabel, t + 2 - smallTextInset());
    moveTo(*mDistanceLabel, t + 2 - smallTextInset());
    moveTo(*mGroupTopDlgView, t + 18);

    mGenderView->setImage(picture(mUser->gender() == 2 ? "Female.png" : "Male.png"));
    mAgeLabel->setText(mUser->ageForDisplay());
    mDistanceLabel->setText(mUser->distanceForDisplay() + "/" + mUser->dateForDisplay());
    const auto avatar = mUser->avatarThumbnailURL();
    if (avatar && !avatar->empty()) {
        UIImageView_WebCache::setImageWithURLString(*mUserAvatar, *avatar, gDefaultAvatarImage);
    } else {
        // Stops a load of the previous avatar so that it can't replace the default picture.
        UIImageView_WebCache::cancelCurrentImageLoad(*mUserAvatar);
        mUserAvatar->setImage(gDefaultAvatarImage);
    }

    mLabelFans->setText(std::to_string(static_cast<unsigned long>(mUser->fansCount())));
    mLabelPraises->setText(std::to_string(static_cast<unsigned long>(mUser->praiseCount())));
    mLabelAccount->setText(std::to_string(static_cast<unsigned long>(mUser->userId())));
    // Labels ignore touches by default in UIKit, so the tap recognizer added in buildViews depends
    // on this. Without an id there is no number worth copying.
    mLabelAccount->setUserInteractionEnabled(known);

    // The signature grows the lower panel, up to 100 points of text.
    const std::string signature = mUser->signature().value_or(std::string());
    mLabelSign->setText(signature.empty() ? pf::localizedString("SIGNATURETIPS") : signature);
    const pf::CGRect signFrame = mLabelSign->frame();
    // Measures with the label's own font, width and wrapping, so the result matches what the label
    // draws.
    pf::CGFloat textHeight =
        pf::UIStringDrawing::sizeWithFont(mLabelSign->text(), mLabelSign->font(),
                                          pf::CGSizeMake(signFrame.size.width, kSignatureMaxHeight),
                                          mLabelSign->lineBreakMode())
            .height;
    // A text that measures as nothing still gets a line's room: 20 makes the label 30 and the
    // panel 60 points high.
    if (textHeight <= 0) {
        textHeight = 20;
    }
    mLabelSign->setFrame(pf::CGRectMake(signFrame.origin.x, signFrame.origin.y, signFrame.size.width, textHeight + 10));
    // Read after moveTo has placed the upper panel; an earlier read would put the lower panel at
    // the old position. A text 34 points high gives a label from 27 to 71 and a panel of 74, and
    // the limit of 100 gives a panel of 140.
    const pf::CGRect top = mGroupTopDlgView->frame();
    const pf::CGRect bottom = mGroupBottomDlgView->frame();
    mGroupBottomDlgView->setFrame(
        pf::CGRectMake(bottom.origin.x, top.origin.y + top.size.height, bottom.size.width, textHeight + 40));

    updateBtnConcernState();
}

// ---- follow

void UserProfileViewController::updateBtnConcernState() {
    if (!mBtnConcern || !mUser) {
        return;
    }
    // A relation of 1 means this user is followed and the button offers to undo it; every other
    // value offers to follow.
    if (mUser->relation() == 1) {
        mBtnConcern->setBackgroundImage(stretched("ConcernBtn1.png", 10), pf::UIControlStateNormal);
        mBtnConcern->setTitleColor(gColorBlack, pf::UIControlStateNormal);
        mBtnConcern->setTitle(pf::localizedString("CANCELCONCERN"), pf::UIControlStateNormal);
    } else {
        mBtnConcern->setBackgroundImage(stretched("ConcernBtn.png", 10), pf::UIControlStateNormal);
        mBtnConcern->setTitleColor(gColorWhite, pf::UIControlStateNormal);
        mBtnConcern->setTitle(pf::localizedString("CONCERN"), pf::UIControlStateNormal);
    }
    // Nobody on the black list is followed; a follow is always undone.
    mBtnConcern->setEnabled(mUser->userId() != 0 && (mUser->relation() == 1 || !mUser->isblack()));
}

void UserProfileViewController::onConcern() {
    // Repeats the rule behind the enabled state, so a call that doesn't come from the button obeys
    // it too. A black-listed user with relation 1 passes, one with relation 0 doesn't.
    if (!mUser || mUser->userId() == 0 || (mUser->relation() != 1 && mUser->isblack())) {
        return;
    }
    // The replies change the relation.
    if (mUser->relation() == 1) {
        KXAPI::cancelFollow(mUser->userId());
    } else {
        KXAPI::addFollow(mUser->userId());
    }
}

void UserProfileViewController::onAddFollowOK(const pf::Notification& notification) {
    if (!mUser) {
        return;
    }
    if (auto reply = relationReply(notification, *mUser)) {
        // Takes the relation from the reply and doesn't assume 1, so the button shows what the
        // server answered.
        mUser->setRelation(reply->relation());
        // Every record of the user shows the answer.
        mUser->shareRelation();
        updateBtnConcernState();
    }
}

void UserProfileViewController::onCancelFollowOK(const pf::Notification& notification) {
    if (!mUser) {
        return;
    }
    if (auto reply = relationReply(notification, *mUser)) {
        mUser->setRelation(reply->relation());
        // Every record of the user shows the answer.
        mUser->shareRelation();
        updateBtnConcernState();
        KXToastView::sharedInstance()->showTitleWithTimeLen(pf::localizedString("CANCELFOLLOWSUCCESS"), kToastSeconds);
    }
}

void UserProfileViewController::onAddFollowFail(const pf::Notification& notification) {
    if (!mUser) {
        return;
    }
    auto reply = relationReply(notification, *mUser);
    const std::string info = reply ? pf::stringValue(reply->responseInfo()) : std::string();
    // A failure without a text is dropped entirely, and the relation stays as it was. With a text,
    // the reply's relation is taken over before the text is shown.
    if (!reply || info.empty()) {
        return;
    }
    mUser->setRelation(reply->relation());
    updateBtnConcernState();
    KXToastView::sharedInstance()->showTitleWithTimeLen(info, kToastSeconds);
}

void UserProfileViewController::onCancelFollowFail(const pf::Notification& notification) {
    if (!mUser) {
        return;
    }
    auto reply = relationReply(notification, *mUser);
    // The text only decides whether the reply counts; it is not shown, unlike after a failed
    // follow.
    if (!reply || pf::stringValue(reply->responseInfo()).empty()) {
        return;
    }
    mUser->setRelation(reply->relation());
    updateBtnConcernState();
}

// ---- the other actions

void UserProfileViewController::onPlayVideo(pf::UIButton& button) {
    // A negative tag has to be refused before the cast below, which would turn it into a huge
    // index.
    if (!mUser || button.tag() < 0) {
        return;
    }
    const auto& videos = mUser->aryVideos();
    const auto index = static_cast<std::size_t>(button.tag());
    // The list may have changed since the button was shown, so the index and the entry are tested
    // again.
    if (index >= videos.size() || !videos[index]) {
        return;
    }
    const auto url = videos[index]->videoUrl();
    auto contentURL = url && !url->empty() ? pf::URL::create(*url) : nullptr;
    if (!contentURL) {
        return;
    }
    pf::presentMoviePlayerViewControllerAnimated(*this,
                                                 pf::MPMoviePlayerViewController::createWithContentURL(contentURL));
}

void UserProfileViewController::onSendMsg() {
    auto* navigation = navigationController();
    if (!navigation || !mUser) {
        return;
    }
    // The chat is already below this card on the navigation stack, so going back reaches it;
    // pushing would stack a second one for the same user.
    if (mIsFromChatView) {
        navigation->popViewControllerAnimated(true);
        return;
    }
    if (auto chat = ChatViewController::createWithUser(mUser, false)) {
        navigation->pushViewController(chat, true);
    }
}

// Shared by the bar button and the arrow in the strip, both of which applyIdentity disables while
// the id is unknown.
void UserProfileViewController::onRightBtnPress() {
    if (mUser) {
        navigateToUserCenterWithUserId(mUser->userId());
    }
}

void UserProfileViewController::onLeftBtnPress() {
    if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void UserProfileViewController::MyUIIMageTouch(pf::UITouch*, pf::UIView*) {
    if (!mUser || !mUserAvatar) {
        return;
    }
    // Opens avatarURL, while the card itself shows the smaller avatarThumbnailURL.
    ZRPhotoView::showPhotoWithURLString(mUser->avatarURL().value_or(std::string()), mUserAvatar.get());
}

// ---- copying the user number

void UserProfileViewController::onAccountTap() {
    if (!mLabelAccount || !mGroupTopDlgView) {
        return;
    }
    // In UIKit the edit menu looks for its actions from the first responder on, so the screen
    // takes that role before the menu appears. This works because canBecomeFirstResponder returns
    // true.
    becomeFirstResponder();
    auto& menu = pf::UIMenuController::sharedMenuController();
    menu.setMenuItems({{pf::localizedString("COPY"), kCopyAccountAction}});
    // The label's frame is in the coordinates of its parent, so the upper panel is passed as the
    // view, not the label.
    menu.setTargetRect(mLabelAccount->frame(), mGroupTopDlgView);
    menu.setMenuVisible(true, true);
}

void UserProfileViewController::onCopyAccount(const pf::Id&) {
    // Gives back the role taken in onAccountTap, whether or not the label still exists.
    resignFirstResponder();
    if (mLabelAccount) {
        pf::Pasteboard::generalPasteboard()->setString(mLabelAccount->text());
    }
}

bool UserProfileViewController::canPerformAction(const std::string& action, const pf::Id&) const {
    // Accepting nothing else keeps other edit actions, such as paste, from being offered for this
    // screen.
    return action == kCopyAccountAction;
}

bool UserProfileViewController::performAction(const std::string& action, const pf::Id& sender) {
    // Compares the same constant that onAccountTap puts into the menu item; names it doesn't know
    // go on to the base class.
    if (action == kCopyAccountAction) {
        onCopyAccount(sender);
        return true;
    }
    return ZRViewController::performAction(action, sender);
}
