#pragma once

#include <memory>
#include <string>

#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/text/RTRichTextLabel.h"

class ZRNotice;
class ZRViewController;

namespace pf {
class UIButton;
class UIImage;
class UIImageView;
class UILabel;
class UIView;
} // namespace pf

// The row of one notice (notice centre and reply screens): the sender's round avatar and bold name, the notice's
// text below the name, its relative time under the text, and on the right the video's snapshot with a play button
// (not for a follow notice). A follow (1), a praise (2) and a dislike (4) read as the texts of "NOTICE_FOLLOW_YOU",
// "NOTICE_SEND_FLOWER" and "NOTICE_SEND_SHIT"; any other type is a comment: its content as rich text, with the
// "COMMENT_PROMPT" after the name. A video without picture shows "notice/removed_video.png".
//
// A tap on the avatar or the name opens the sender's centre through the owning screen (not retained), a tap on an
// "@" mention the centre of the user it names, the play button the video's comment screen. While the delete button
// shows, the snapshot and the play button are hidden. Main thread only.
class NoticeCell : public ZRTableViewCell, public RTRichTextLabelDelegate {
public:
    static constexpr const char* kDefaultVideoImageName = "notice/default_video.png";
    static constexpr const char* kRemovedVideoImageName = "notice/removed_video.png";
    static constexpr const char* kPlayImageName = "notice/video_btn_smallplay_1.png";

    // A cell made with initWithReuseIdentifier (null when it declines).
    static std::shared_ptr<NoticeCell> create(const std::string& reuseIdentifier,
                                              const std::shared_ptr<ZRViewController>& viewController);

    virtual bool initWithReuseIdentifier(const std::string& reuseIdentifier,
                                         const std::shared_ptr<ZRViewController>& viewController);

    // The reuse identifier every notice list gives its rows.
    static constexpr const char* kReuseIdentifier = "CellIdentifier";
    // A row of the table showing the notice (null empties it): a reused one when the table has one, else a new
    // one owned by the view controller.
    static std::shared_ptr<NoticeCell> dequeue(pf::UITableView& table,
                                               const std::shared_ptr<ZRViewController>& viewController,
                                               const std::shared_ptr<ZRNotice>& notice);

    // Fills the row from the notice (null empties it).
    void setNotice(const std::shared_ptr<ZRNotice>& notice);
    const std::shared_ptr<ZRNotice>& notice() const { return mNotice; }
    std::shared_ptr<ZRViewController> viewController() const { return mViewController.lock(); }

    // ---- actions
    // Pushes the comment screen of the notice's video on the owning screen's navigation controller.
    void onPlay();
    // The sender's centre.
    void onGoToUserCenter();
    void richTextLabelDidClickLink(RTRichTextLabel& label, const std::string& link) override;

    // ---- edit states
    void willTransitionToState(unsigned state) override;
    void didTransitionToState(unsigned state) override;

    void layoutSubviews() override;

    // ---- parts
    pf::UIImageView* avatarView() const { return mAvatarView.get(); }
    pf::UILabel* nameLabel() const { return mNameLabel.get(); }
    pf::UILabel* sayLabel() const { return mSayLabel.get(); }
    RTRichTextLabel* contentLabel() const { return mContentLabel.get(); }
    pf::UILabel* timeLabel() const { return mTimeLabel.get(); }
    pf::UIImageView* snapshotView() const { return mSnapshotView.get(); }
    pf::UIButton* playButton() const { return mPlayButton.get(); }
    pf::UIView* lineView() const { return mLineView.get(); }

    // The pictures of a video still loading and of one removed (loaded once).
    static std::shared_ptr<const pf::UIImage> defaultVideoImage();
    static std::shared_ptr<const pf::UIImage> removedVideoImage();

    const char* className() const override { return "NoticeCell"; }

private:
    void showVideo(bool shown);

    std::shared_ptr<ZRNotice> mNotice;
    std::weak_ptr<ZRViewController> mViewController;
    std::shared_ptr<pf::UIImageView> mAvatarView;
    std::shared_ptr<pf::UILabel> mNameLabel;
    std::shared_ptr<pf::UILabel> mSayLabel;
    std::shared_ptr<RTRichTextLabel> mContentLabel;
    std::shared_ptr<pf::UILabel> mTimeLabel;
    std::shared_ptr<pf::UIImageView> mSnapshotView;
    std::shared_ptr<pf::UIButton> mPlayButton;
    std::shared_ptr<pf::UIView> mLineView;
};
