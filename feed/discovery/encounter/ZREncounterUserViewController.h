#pragma once

#include <cstdint>
#include <memory>

#include "app/shell/ZRViewController.h"
#include "core/packets/ZRPacketSendDelegate.h"
#include "platform/ui/kit/UIAlertView.h"

namespace pf {
class Notification;
class UIButton;
class UIControl;
class UIEvent;
class UIImageView;
class UILabel;
} // namespace pf
class ZRPacketDiscoverUserSend;
class ZRSeekingEffectView;
class ZRSnapshotView;
class ZRUser;

// The encounter game: one user near the device, of the chosen gender, found by the server and shown on a card.
// The gender filter is shared with the screen that opened this one. Main thread only.
//
// A search (command 69 with the gender and the device position) shows the radar for at least two seconds; the card
// (avatar, nick name, charm count, distance, the user's video) shows once both the user and the two seconds have
// come. A refused search, or an answer without a user, stops the radar and pops the screen. The card's buttons give
// or withdraw a charm, open a first encounter chat, search again and report the user. Without a device position
// (location refused, or none known) nothing is searched: the page says that location is off ("ENABLE_LOCATION_TIP")
// above a "START_AGAIN" button that asks for the position again.
class ZREncounterUserViewController : public ZRViewController,
                                      public ZRPacketSendDelegate,
                                      public pf::UIAlertViewDelegate {
public:
    // The shortest search the radar shows, in seconds.
    static constexpr double kMinimumSearchTime = 2;
    static constexpr double kFadeInDuration = 0.25;
    static constexpr long kReportAlertTag = 1;
    static constexpr const char* kMoreImageName = "buttons/nav_btn_more_1.png";
    static constexpr const char* kMoreHighlightedImageName = "buttons/nav_btn_more_2.png";
    static constexpr const char* kBackgroundImageName = "discovering/find_bg.png";
    static constexpr const char* kLocationImageName = "discovering/find_icon_smalllbs_1.png";
    static constexpr const char* kLikeImageName = "discovering/find_icon_like_1.png";
    static constexpr const char* kLikedImageName = "discovering/find_icon_like_2.png";
    static constexpr const char* kChatImageName = "discovering/find_icon_talk_1.png";
    static constexpr const char* kReportImageName = "discovering/find_icon_report_1.png";
    static constexpr const char* kButtonBackgroundImageName = "discovering/find_btn_bg_1.png";
    static constexpr const char* kAgainBackgroundImageName = "discovering/find_btn_blue_1.png";

    // The gender filter (0 everybody, 1 boys, 2 girls) is read and changed through the shared value.
    static std::shared_ptr<ZREncounterUserViewController> createWithGender(std::shared_ptr<unsigned> gender);
    virtual bool initWithGender(std::shared_ptr<unsigned> gender);
    ~ZREncounterUserViewController() override;

    // Starts a search; callers push the screen first. Nothing while a search is out.
    void discover();

    const std::shared_ptr<unsigned>& gender() const { return mGender; }

    // ---- views
    void loadView() override;
    // The radar in place of the card: title "SEEKING", the gender menu disabled.
    void loadSeekingView();
    // The card of the user found, faded in.
    void loadContentView();
    // In place of the radar and the card: location is off, and the button that searches again.
    void loadLocationOffView();
    // Charm icon, title and action by the user's charm state; the charm count.
    void updateLikeButton();
    void releaseUI() override;
    void releaseOthers() override;

    // ---- the search
    // The two seconds of the current search have passed: the card shows when its user has come.
    void discoverTimeout();
    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& response) override;

    // ---- actions (each needs a user on the card)
    void onLike();
    void onDislike();
    void onChat();
    void onPlay();
    void onAgain();
    void onReport();
    void alertViewClickedButtonAtIndex(pf::UIAlertView& alertView, long buttonIndex) override;
    void onSendCharmOK(const pf::Notification& notification);
    void onCancelCharmOK(const pf::Notification& notification);
    void onReportOK(const pf::Notification& notification);
    void onReportFailed(const pf::Notification& notification);

    // ---- the gender menu
    void onGenderChanged(pf::UIControl& sender, pf::UIEvent* event);
    void onAllGenders();
    void onMale();
    void onFemale();
    // Writes the shared value, read by the next search.
    void setSelectedGender(unsigned gender);

    // ---- state
    bool isDiscovering() const { return mDiscoverRequest != nullptr; }
    const std::shared_ptr<ZRPacketDiscoverUserSend>& discoverRequest() const { return mDiscoverRequest; }
    bool discoverTimedOut() const { return mDiscoverTimeout; }
    // The last search found no position to search from.
    bool isLocationOff() const { return mLocationOff; }
    pf::UIView* locationOffView() const { return mLocationOffView.get(); }
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    // A user on a card that is on screen.
    bool isShowingUser() const;

    pf::UIImageView* backgroundView() const { return mBackgroundView.get(); }
    pf::UIView* contentView() const { return mContentView.get(); }
    pf::UIView* foregroundView() const { return mForegroundView.get(); }
    pf::UIImageView* avatarView() const { return mAvatarView.get(); }
    pf::UIImageView* lbsIconView() const { return mLBSIconView.get(); }
    ZRSnapshotView* snapshotView() const { return mSnapshotView.get(); }
    pf::UILabel* nameLabel() const { return mNameLabel.get(); }
    pf::UILabel* charmLabel() const { return mCharmLabel.get(); }
    pf::UILabel* distanceLabel() const { return mDistanceLabel.get(); }
    pf::UIButton* likeButton() const { return mLikeButton.get(); }
    pf::UIButton* chatButton() const { return mChatButton.get(); }
    pf::UIButton* againButton() const { return mAgainButton.get(); }
    pf::UIButton* reportButton() const { return mReportButton.get(); }
    ZRSeekingEffectView* seekingEffectView() const { return mSeekingEffectView.get(); }

    const char* className() const override { return "ZREncounterUserViewController"; }

private:
    std::shared_ptr<ZREncounterUserViewController> screenRef() const;
    void sendDiscoverRequest(const std::shared_ptr<ZRPacketDiscoverUserSend>& request);
    // The search found no position: the radar stops and the location-off view shows.
    void failWithoutPosition();
    // A refused search: the radar stops and the screen leaves.
    void failSearch();
    void buildContentView();
    // A button calling the action, added to the parent (the card's content view when none is given).
    std::shared_ptr<pf::UIButton> makeButton(pf::CGRect frame, void (ZREncounterUserViewController::*action)(),
                                             pf::UIView* parent = nullptr);
    // The blue "START_AGAIN" button that searches again.
    std::shared_ptr<pf::UIButton> makeAgainButton(pf::CGRect frame, pf::UIView* parent = nullptr);
    void observe(const char* name, void (ZREncounterUserViewController::*handler)(const pf::Notification&));
    void stopObserving(const char* name);
    void cancelDiscoverTimeout();
    void setRightItemEnabled(bool enabled);

    std::shared_ptr<pf::UIImageView> mBackgroundView;
    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<pf::UIView> mForegroundView;
    std::shared_ptr<pf::UIImageView> mAvatarView;
    std::shared_ptr<pf::UIImageView> mLBSIconView;
    std::shared_ptr<ZRSnapshotView> mSnapshotView;
    std::shared_ptr<pf::UILabel> mNameLabel;
    std::shared_ptr<pf::UILabel> mCharmLabel;
    std::shared_ptr<pf::UILabel> mDistanceLabel;
    std::shared_ptr<pf::UIButton> mLikeButton;
    std::shared_ptr<pf::UIButton> mChatButton;
    std::shared_ptr<pf::UIButton> mAgainButton;
    std::shared_ptr<pf::UIButton> mReportButton;
    std::shared_ptr<unsigned> mGender;
    bool mDiscoverTimeout = false;
    std::shared_ptr<ZRUser> mUser;
    std::shared_ptr<ZRSeekingEffectView> mSeekingEffectView;
    std::shared_ptr<pf::UIView> mLocationOffView;
    bool mLocationOff = false;
    std::shared_ptr<ZRPacketDiscoverUserSend> mDiscoverRequest;
    // The pending two-second mark of the current search; 0 when none.
    std::uint64_t mDiscoverTimer = 0;
};
