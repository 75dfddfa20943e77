#include "social/conversations/LatestMsgCell.h"

#include <cmath>
#include <cstdio>

#include "app/globals/ZRGlobals.h"
#include "core/chat/ZRMessage.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRRecordValues.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/CustomBadge.h"
#include "widgets/util/UtilFunctions.h"

namespace {

// The invitation row's light yellow.
const pf::UIColor kInvitationColour = pf::UIColor::colorWithRed(255 / 255.0f, 255 / 255.0f, 219 / 255.0f, 1);
constexpr pf::CGFloat kTimeRight = 310;
constexpr pf::CGFloat kNameRoom = 235;
constexpr pf::CGFloat kContentX = 65;
constexpr pf::CGFloat kRightMargin = 10;
// The failed mark before the text: the chat's, at the text's height, and the room it takes.
constexpr pf::CGFloat kFailedMarkSide = 16;
constexpr pf::CGFloat kFailedMarkRoom = kFailedMarkSide + 4;

std::shared_ptr<pf::UILabel> makeLabel(pf::CGRect frame, const pf::UIFont& font, const pf::UIColor& colour,
                                       pf::UITextAlignment alignment) {
    auto label = pf::UIView::create<pf::UILabel>(frame);
    label->setTextAlignment(alignment);
    label->setFont(font);
    label->setTextColor(colour);
    label->setBackgroundColor(gColorClear);
    return label;
}

bool isVideoKind(std::uint32_t type) {
    return type == 1 || type == 3 || type == 4;
}

} // namespace

std::string LatestMsgCell::avatarURLOfRow(const std::string& avatar) {
    return avatar.empty() ? std::string()
                          : ZRRecordValues::imageViewURL(avatar, static_cast<int>(std::lround(kAvatarSide * gScreenScale)));
}

std::shared_ptr<LatestMsgCell> LatestMsgCell::create(const std::string& reuseIdentifier) {
    auto cell = std::make_shared<LatestMsgCell>();
    if (!cell->initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyleDefault, reuseIdentifier, true)) {
        return nullptr;
    }
    return cell;
}

LatestMsgCell::~LatestMsgCell() {
    if (mPeerUser) {
        // This cell's entry has lapsed with it: detaching null drops it.
        mPeerUser->detachDelegate(nullptr);
    }
}

bool LatestMsgCell::initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style,
                                                           const std::string& reuseIdentifier, bool plain) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifierPlainStyle(style, reuseIdentifier, plain)) {
        return false;
    }
    setSelectionStyle(pf::UITableViewCellSelectionStyleGray);
    setTintColor(gColorBackground);
    pf::UIView* content = contentView();

    mAvatar = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(10, 10, kAvatarSide, kAvatarSide));
    mAvatar->setImage(gDefaultAvatarImage);
    mAvatar->layer()->setCornerRadius(22.5);
    mAvatar->layer()->setMasksToBounds(true);
    mAvatar->setUserInteractionEnabled(true);
    content->addSubview(mAvatar);

    mBadge = CustomBadge::customBadgeWithString("", pf::CGRectMake(35, 3, 16, 16));
    mBadge->setBackgroundColor(gColorClear);
    content->addSubview(mBadge);

    mNameLabel = makeLabel(pf::CGRectMake(65, 15, 150, 20), gBoldFont16, gColorWhite, pf::UITextAlignmentLeft);
    content->addSubview(mNameLabel);

    mLabelTime = makeLabel(pf::CGRectMake(220, 17, 90, 18), gFont14, gColorTextLightGray, pf::UITextAlignmentRight);
    addSubview(mLabelTime);

    mLabelContent =
        makeLabel(pf::CGRectMake(kContentX, 36, 245, 18), gFont14, gColorTextLightGray, pf::UITextAlignmentLeft);
    content->addSubview(mLabelContent);

    mFailedMark = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(kContentX, 37, kFailedMarkSide, kFailedMarkSide));
    mFailedMark->setImage(pf::UIImage::imageNamed("talk_icon_failure_2.png"));
    mFailedMark->setHidden(true);
    content->addSubview(mFailedMark);

    mLine = pf::UIView::create(pf::CGRectMake(0, 64, gScreenBounds.size.width, 1));
    mLine->setBackgroundColor(gColorTint);
    addSubview(mLine);
    return true;
}

void LatestMsgCell::setRowColour(const pf::UIColor& colour) {
    setBackgroundColor(colour);
    auto background = pf::UIView::create(bounds());
    background->setBackgroundColor(colour);
    setBackgroundView(background);
}

void LatestMsgCell::setPeerUser(const std::shared_ptr<ZRUser>& user) {
    if (mPeerUser == user) {
        return;
    }
    auto self = std::dynamic_pointer_cast<ZRRecordDelegate>(shared_from_this());
    if (mPeerUser) {
        mPeerUser->detachDelegate(self);
    }
    mPeerUser = user;
    if (mPeerUser) {
        mPeerUser->attachDelegate(self);
    }
}

void LatestMsgCell::setMessageInfo(const std::shared_ptr<ZRMessage>& message) {
    mLabelTime->setHidden(false);
    setRowColour(gColorWhite);
    setAccessoryType(pf::UITableViewCellAccessoryNone);
    mMessage = message;
    setPeerUser(message ? message->peerUser() : nullptr);
    updateUserData();

    // A row without a creation time shows none, rather than the time of the row this cell showed before.
    const std::string created = message ? message->createTime().value_or(std::string()) : std::string();
    mLabelTime->setText(created.size() > 9 ? relativeTimeStringFromDateText(created) : std::string());

    pf::CGRect contentFrame = mLabelContent->frame();
    contentFrame.origin.x = kContentX + (mFailedMark->isHidden() ? 0 : kFailedMarkRoom);
    contentFrame.size.width = gScreenBounds.size.width - kRightMargin - contentFrame.origin.x;
    mLabelContent->setFrame(contentFrame);

    const std::uint32_t unread = message ? message->unreadCount() : 0;
    if (unread != 0) {
        char text[24];
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(unread));
        mBadge->autoBadgeSizeWithString(text);
        mBadge->setHidden(false);
    } else {
        mBadge->setHidden(true);
    }
    setNeedsLayout();
}

void LatestMsgCell::updateUserData() {
    mFailedMark->setHidden(!mMessage || mMessage->state() != ZRMessage::kStateFailed);
    if (!mMessage) {
        mAvatar->setImage(gDefaultAvatarImage);
        mNameLabel->setText(std::string());
        mLabelContent->setText(std::string());
        return;
    }
    const std::string avatar = mPeerUser ? mPeerUser->avatarURL().value_or(std::string()) : std::string();
    UIImageView_WebCache::setImageWithURLString(*mAvatar, avatarURLOfRow(avatar), gDefaultAvatarImage);
    std::string name = mPeerUser ? mPeerUser->nickName().value_or(std::string()) : std::string();
    // A peer the app has no record of, while the server cannot be asked: the row says why no name shows (the list
    // asks again once signed in).
    if (name.empty()) {
        auto signedIn = ZRCoreServices::currentUser();
        if (!signedIn || !signedIn->isAuthorized()) {
            name = pf::localizedString("NOT_CONNECTED_TITLE");
        }
    }
    mNameLabel->setText(name);
    mLabelContent->setText(isVideoKind(mMessage->msgType()) ? pf::localizedString("VIDEO")
                                                            : mMessage->content().value_or(std::string()));
    setNeedsLayout();
}

void LatestMsgCell::recordDidUpdate(const std::shared_ptr<ZRRecord>& record) {
    if (record && record == mPeerUser) {
        updateUserData();
    }
}

void LatestMsgCell::setFindInfoWithUnreadCount(unsigned count) {
    setRowColour(kInvitationColour);
    setAccessoryType(pf::UITableViewCellAccessoryDisclosureIndicator);
    mMessage.reset();
    setPeerUser(nullptr);
    mFailedMark->setHidden(true);
    mAvatar->setImage(pf::UIImage::imageNamed("change_icon_avatar.png"));
    if (count == 0) {
        mBadge->setHidden(true);
    } else {
        mBadge->autoBadgeSizeWithString(count > 99 ? std::string("99+") : std::to_string(count));
        mBadge->setHidden(false);
    }
    mLabelTime->setHidden(true);
    mNameLabel->setText(pf::localizedString("HAVE_A_LOOK"));
    mLabelContent->setText(pf::localizedString("CLICK_TO_FIND_MORE_FRIENDS"));
    setNeedsLayout();
}

void LatestMsgCell::setNoticeBadgeHidden(bool hidden) {
    mBadge->setHidden(hidden);
}

void LatestMsgCell::layoutSubviews() {
    ZRTableViewCell::layoutSubviews();
    pf::CGRect contentFrame = mLabelContent->frame();
    contentFrame.origin.x = kContentX + (mFailedMark->isHidden() ? 0 : kFailedMarkRoom);
    contentFrame.size.width = contentView()->bounds().size.width - kRightMargin - contentFrame.origin.x;
    mLabelContent->setFrame(contentFrame);

    const pf::CGFloat timeWidth = pf::UIStringDrawing::sizeWithFont(
                                      mLabelTime->text(), gFont14, pf::CGSizeMake(200, 18), pf::UILineBreakModeWordWrap)
                                      .width;
    mLabelTime->setFrame(pf::CGRectMake(kTimeRight - timeWidth, 17, timeWidth, 18));
    mNameLabel->setFrame(pf::CGRectMake(kContentX, 15, kNameRoom - timeWidth, 20));
}
