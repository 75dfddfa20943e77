#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/model/ZRRecord.h"
#include "widgets/controls/ZRTableViewCell.h"

class CustomBadge;
class ZRMessage;
class ZRUser;
namespace pf {
class UIImageView;
class UILabel;
class UIView;
} // namespace pf

// The row of a conversation list (65 points high): the peer's round avatar with the unread count as a badge on it,
// the peer's nick name, the latest message's relative time and its text ("VIDEO" for the video kinds 1, 3 and 4),
// after the chat's red failed mark when it is the user's own message that was not sent.
// The row follows its peer: it is one of the peer record's delegates while it shows that conversation, and a change
// of the record refills the name and the avatar. Main thread only.
class LatestMsgCell : public ZRTableViewCell, public ZRRecordDelegate {
public:
    static constexpr pf::CGFloat kRowHeight = 65;
    // The avatar's side in points; its picture is asked for at this size times the screen scale.
    static constexpr int kAvatarSide = 45;

    // The URL of the row's picture of an avatar (its size in pixels asked of the picture service); empty for none.
    static std::string avatarURLOfRow(const std::string& avatar);
    // A plain cell of the default style (null when it declines).
    static std::shared_ptr<LatestMsgCell> create(const std::string& reuseIdentifier);
    ~LatestMsgCell() override;

    bool initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style, const std::string& reuseIdentifier,
                                                bool plain) override;

    // Shows the conversation row: leaves the previous peer's delegates, joins the message's peer's, fills the row.
    void setMessageInfo(const std::shared_ptr<ZRMessage>& message);
    // The avatar, the nick name and the text from the message and its peer.
    void updateUserData();
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;
    // Turns the row into the invitation to the stranger list: a light yellow row with a disclosure indicator, its
    // own avatar picture, "HAVE_A_LOOK" over "CLICK_TO_FIND_MORE_FRIENDS", no time and the count as badge ("99+"
    // above 99, none at 0).
    void setFindInfoWithUnreadCount(unsigned count);
    void setNoticeBadgeHidden(bool hidden);

    void layoutSubviews() override;

    const std::shared_ptr<ZRMessage>& message() const { return mMessage; }
    const std::shared_ptr<ZRUser>& peerUser() const { return mPeerUser; }
    pf::UIImageView* avatarView() const { return mAvatar.get(); }
    pf::UILabel* nameLabel() const { return mNameLabel.get(); }
    pf::UILabel* timeLabel() const { return mLabelTime.get(); }
    pf::UILabel* contentLabel() const { return mLabelContent.get(); }
    pf::UIImageView* failedMark() const { return mFailedMark.get(); }
    CustomBadge* badge() const { return mBadge.get(); }

    const char* className() const override { return "LatestMsgCell"; }

private:
    void setPeerUser(const std::shared_ptr<ZRUser>& user);
    void setRowColour(const pf::UIColor& colour);

    std::shared_ptr<ZRMessage> mMessage;
    std::shared_ptr<ZRUser> mPeerUser;
    std::shared_ptr<pf::UIImageView> mAvatar;
    std::shared_ptr<pf::UILabel> mNameLabel;
    std::shared_ptr<pf::UILabel> mLabelTime;
    std::shared_ptr<pf::UILabel> mLabelContent;
    std::shared_ptr<pf::UIImageView> mFailedMark;
    std::shared_ptr<CustomBadge> mBadge;
    std::shared_ptr<pf::UIView> mLine;
};
