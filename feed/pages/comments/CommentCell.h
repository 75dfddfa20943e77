#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/text/RTRichTextLabel.h"

class ZRComment;
class ZRViewController;

namespace pf {
class UILabel;
} // namespace pf

// What a comment row tells its screen besides opening the author's centre.
class CommentCellDelegate {
public:
    virtual ~CommentCellDelegate() = default;
    // The author's avatar or name was tapped (after the row opened the author's centre).
    virtual void avatarDidClickWithUserId(std::uint32_t userId) = 0;
};

// The row of one comment on the comment screen: the author's round avatar (45 points) and bold name on the left,
// the relative time on the right, the content as rich text below the name (245 wide, mentions and links in the link
// blue). A tap on the avatar or the name opens the author's centre through the screen, a tap on an "@" mention the
// centre of the user it names. The screen (a ZRViewController that adopts CommentCellDelegate) is not retained.
// Main thread only.
class CommentCell : public ZRTableViewCell, public RTRichTextLabelDelegate {
public:
    static constexpr pf::CGFloat kAvatarSize = 45;
    static constexpr pf::CGFloat kContentWidth = 245;

    // A cell made with initWithReuseIdentifier (null when it declines).
    static std::shared_ptr<CommentCell> create(const std::string& reuseIdentifier);

    // The default-style cell on the page background with its name, time and content views.
    virtual bool initWithReuseIdentifier(const std::string& reuseIdentifier);

    // Fills the row from the comment; the comment already shown changes nothing.
    void setCommentInfo(const std::shared_ptr<ZRComment>& comment);
    const std::shared_ptr<ZRComment>& commentInfo() const { return mCommentInfo; }

    // The screen: a ZRViewController; it is told avatarDidClickWithUserId when it adopts CommentCellDelegate.
    void setDelegate(const std::shared_ptr<ZRViewController>& delegate) { mDelegate = delegate; }
    std::shared_ptr<ZRViewController> delegate() const { return mDelegate.lock(); }

    // A tap on the avatar or the name: the author's centre, then avatarDidClickWithUserId.
    void onAvatarTap();
    // A mention ("@" and a name) opens the centre of the user it names; other links do nothing.
    void richTextLabelDidClickLink(RTRichTextLabel& label, const std::string& link) override;

    void layoutSubviews() override;

    pf::UILabel* nameLabel() const { return mNameLabel.get(); }
    pf::UILabel* timeLabel() const { return mTimeLabel.get(); }
    RTRichTextLabel* contentLabel() const { return mContentLabel.get(); }

    const char* className() const override { return "CommentCell"; }

private:
    std::shared_ptr<ZRComment> mCommentInfo;
    std::weak_ptr<ZRViewController> mDelegate;
    std::shared_ptr<pf::UILabel> mNameLabel;
    std::shared_ptr<pf::UILabel> mTimeLabel;
    std::shared_ptr<RTRichTextLabel> mContentLabel;
};
