#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "core/model/ZRRecord.h"
#include "feed/lists/share/ZRSocialShareMenu.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/UIAlertView.h"
#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/text/RTRichTextLabel.h"

namespace pf {
class Notification;
class Timer;
class UIButton;
class UIGestureRecognizer;
class UIImageView;
class UILabel;
class UIView;
} // namespace pf
class ZRLiteLabel;
class ZRMovie;
class ZRSnapshotView;
class ZRUser;
class ZRViewController;

// The list cell of one published video: the author's row (avatar, name, gender, time, distance, follow state), the
// snapshot with its play button, the rich-text title, the comment, praise and more buttons and a strip of up to six
// praisers. It observes its user and its video and shows them again whenever they change.
//
// Lists set the user first and the video second and give the row the user's `height`: 446 points plus the title
// height, plus 39 when the video has praisers (390 for a user without a video). The host screen is not retained; it
// serves navigation and the shared waiting indicator. Main thread only.
class ZRActivityCell : public ZRTableViewCell,
                       public ZRRecordDelegate,
                       public ZRSocialShareMenuDelegate,
                       public RTRichTextLabelDelegate,
                       public pf::UIAlertViewDelegate,
                       public pf::CAAnimationDelegate {
public:
    // The praisers the strip shows at most.
    static constexpr std::size_t kPraiserViewCount = 6;

    // A cell of the class T (null when it declines) made with initWithReuseIdentifier.
    template <class T = ZRActivityCell>
    static std::shared_ptr<T> create(const std::string& reuseIdentifier,
                                     const std::shared_ptr<ZRViewController>& viewController) {
        auto cell = std::make_shared<T>();
        if (!cell->initWithReuseIdentifier(reuseIdentifier, viewController)) {
            return nullptr;
        }
        return cell;
    }

    ZRActivityCell();
    // Detaches from its records and stops observing notifications.
    ~ZRActivityCell() override;

    // Builds the cell in the default style.
    virtual bool initWithReuseIdentifier(const std::string& reuseIdentifier,
                                         const std::shared_ptr<ZRViewController>& viewController);

    // Observes the user instead of the old one and shows it.
    void setUser(const std::shared_ptr<ZRUser>& user);
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    // Observes the video instead of the old one and shows it, unless the praise animation runs (it shows it when it
    // ends).
    void setMovie(const std::shared_ptr<ZRMovie>& movie);
    const std::shared_ptr<ZRMovie>& movie() const { return mMovie; }
    // Removes the follow button and the followed label for the cell's life (lists of followed users only).
    void setHidesFollowing();
    bool hidesFollowing() const { return mHidesFollowing; }
    ZRSnapshotView* snapshotView() const { return mSnapshotView.get(); }
    ZRViewController* viewController() const;

    // ---- the inline player stays with the row that shows its video: it follows the cell when the cell moves or
    // shows that video in another row, and leaves the cell that stops showing it
    void setFrame(pf::CGRect frame) override;
    void willMoveToSuperview(pf::UIView* newSuperview) override;
    void didMoveToSuperview() override;

    // ---- record observation: the user part for the cell's user, the video part for its video
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;

    // ---- the share menu: share to the chosen platform, or ask to report or delete
    void socialShareMenuDidSelectIndex(ZRSocialShareMenu& menu, unsigned index) override;
    void socialShareMenuDidClickAccessoryButton(ZRSocialShareMenu& menu) override;
    void socialShareMenuDidDismiss(ZRSocialShareMenu& menu) override;

    // The confirmation of report or delete ("OK" is index 1).
    void alertViewClickedButtonAtIndex(pf::UIAlertView& alertView, long buttonIndex) override;
    // "@name" opens that user's centre.
    void richTextLabelDidClickLink(RTRichTextLabel& label, const std::string& link) override;
    // The end of the praise animation.
    void animationDidStop(pf::CAAnimation* animation, bool finished) override;

    // ---- actions
    void onUserCenter();
    void onFollow();
    void onPlay();
    void onComment();
    void onSendPraise();
    void onOther();
    void onShowLikes();
    // The tap's x in the praiser strip picks the praiser: nothing at 18 or less, else praiser (x - 4.5) / 39 when the
    // video has that many (the strip's end past the sixth avatar picks the seventh).
    void onPraiserTap(pf::UIGestureRecognizer& recognizer);
    void onPraiserTapAtX(pf::CGFloat x);
    // The show-praises button's title ("9 Like") and visibility from the video's praise count and praisers.
    void updatePraiseCount();

    bool isAnimating() const { return mAnimating; }

    // While the row is in a window its relative time ("4 min ago") is shown again every minute, so it keeps up with
    // the clock; out of a window nothing runs.
    static constexpr double kRelativeTimeRefresh = 60;
    void didMoveToWindow() override;
    void refreshRelativeTime();

    // ---- the views, read-only
    pf::UIView* separatorView() const { return mSeparatorView.get(); }
    pf::UIImageView* avatarView() const { return mAvatarView.get(); }
    ZRLiteLabel* nameLabel() const { return mNameLabel.get(); }
    ZRLiteLabel* distanceLabel() const { return mDistanceLabel.get(); }
    ZRLiteLabel* timeLabel() const { return mTimeLabel.get(); }
    pf::UIImageView* genderView() const { return mGenderView.get(); }
    // Null once following is hidden.
    pf::UIButton* followButton() const { return mFollowButton.get(); }
    pf::UILabel* followedLabel() const { return mFollowedLabel.get(); }
    RTRichTextLabel* activityLabel() const { return mActivityLabel.get(); }
    pf::UIButton* replyButton() const { return mReplyButton.get(); }
    pf::UIButton* praiseButton() const { return mPraiseButton.get(); }
    pf::UIButton* otherButton() const { return mOtherButton.get(); }
    pf::UIView* praiserLayoutView() const { return mPraiserLayoutView.get(); }
    pf::UIImageView* praiserView(std::size_t index) const {
        return index < mPraiserViews.size() ? mPraiserViews[index].get() : nullptr;
    }
    pf::UIButton* showPraisesButton() const { return mShowPraisesButton.get(); }

    const char* className() const override { return "ZRActivityCell"; }

protected:
    // The user part and the video part (nothing without a record).
    void updateUserPart();
    void updateMoviePart();

    std::weak_ptr<ZRViewController> mViewController;
    std::shared_ptr<pf::UIView> mSeparatorView;
    std::shared_ptr<pf::UIImageView> mAvatarView;
    std::shared_ptr<ZRLiteLabel> mNameLabel;
    std::shared_ptr<ZRLiteLabel> mDistanceLabel;
    std::shared_ptr<ZRLiteLabel> mTimeLabel;
    std::shared_ptr<pf::UIImageView> mGenderView;
    std::shared_ptr<pf::UIButton> mFollowButton;
    std::shared_ptr<pf::UIGestureRecognizer> mGreyedFollowTap; // on the follow button, heard while it is greyed
    std::shared_ptr<pf::UILabel> mFollowedLabel;
    std::shared_ptr<ZRSnapshotView> mSnapshotView;
    std::shared_ptr<RTRichTextLabel> mActivityLabel;
    std::shared_ptr<pf::UIButton> mReplyButton;
    std::shared_ptr<pf::UIButton> mPraiseButton;
    std::shared_ptr<pf::UIButton> mOtherButton;
    std::shared_ptr<pf::UIView> mPraiserLayoutView;
    std::array<std::shared_ptr<pf::UIImageView>, kPraiserViewCount> mPraiserViews;
    std::shared_ptr<pf::UIButton> mShowPraisesButton;
    std::shared_ptr<ZRUser> mUser;
    std::shared_ptr<ZRMovie> mMovie;
    bool mAnimating = false;
    bool mHidesFollowing = false;
    bool mObservesTakenBack = false;

private:
    // Whether the author is the signed-in user (delete rather than report).
    bool isOwnMovie() const;
    // Observes the two replies of a report (or of a delete) until the first of them.
    void observeReplies(bool report);
    void stopObservingReplies();
    void onReply(const pf::Notification& notification, bool report);
    // A like or a follow of this cell's video or author that was put back: says why while the cell is on screen.
    // Observed from the cell's first like or follow on.
    void observeTakenBack();
    void onTakenBack(const pf::Notification& notification);

    std::shared_ptr<pf::Timer> mClockTimer;
};
