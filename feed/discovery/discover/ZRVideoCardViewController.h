#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/ZRViewController.h"
#include "core/chat/ZRChatServices.h"
#include "core/packets/ZRPacketSendDelegate.h"
#include "platform/ui/kit/UIActionSheet.h"
#include "platform/ui/kit/UIAlertView.h"

namespace pf {
class Dictionary;
class Notification;
class UIButton;
class UIControl;
class UIEvent;
class UIImageView;
class UILabel;
class UIWindow;
} // namespace pf
class MMRadialProgressView;
class UIRightIconButton;
class ZRPacketDeletePersonalVideoSend;
class ZRPacketGetCharmSend;
class ZRPacketUploadPersonalVideoSend;
class ZRSnapshotView;
class ZRVideoTransferItem;

// The signed-in user's personal video card, and the way into the encounter game. Main thread only.
//
// Without a personal video the page shows a big add button and a prompt; with one, a card (avatar, nick name,
// charm, the video's snapshot with a play button, change and delete buttons). A video chosen from the pick list
// becomes the personal video (command 66); a recording handed over by the video picker is first uploaded to the
// private bucket under a radial progress view, the buttons disabled meanwhile. Deletion asks first (command 68).
// The charm is asked for at creation (command 78). The seek button opens the encounter game with the gender
// filter this screen keeps and shares. A two-page help overlay explains the page once to a user without a video;
// the first page not yet seen is kept under "ZRDiscoverUserHelpPage" (2: done).
class ZRVideoCardViewController : public ZRViewController,
                                  public pf::UIActionSheetDelegate,
                                  public pf::UIAlertViewDelegate,
                                  public ZRVideoPickerControllerDelegate,
                                  public ZRVideoTransferItemDelegate,
                                  public ZRPacketSendDelegate {
public:
    static constexpr const char* kHelpPageKey = "ZRDiscoverUserHelpPage";
    static constexpr int kHelpPageCount = 2;
    static constexpr float kHelpAlpha = 0.65f;
    static constexpr double kHelpFadeDuration = 0.5;

    ZRVideoCardViewController();
    ~ZRVideoCardViewController() override;

    // Page below the bars, titled "HAVE_A_LOOK", the back and gender buttons in the bar; asks for the charm.
    bool init() override;
    // The background, the seek button, the card or the add button, then the help overlay when it is due.
    void loadView() override;
    // Rebuilds the page; fades the help in.
    void viewWillAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // The card with a personal video, else the add button; the progress view while an upload runs.
    void reloadViews();
    // The add, change, delete and play buttons work exactly while no upload runs.
    void updateButtonStates();

    // ---- actions
    void onAdd();
    void onUpdate();
    void onDelete();
    void onPlay();
    void onSeek();
    void onGenderChanged(pf::UIControl& sender, pf::UIEvent* event);
    void onAllGenders() { setSelectedGender(0); }
    void onMale() { setSelectedGender(1); }
    void onFemale() { setSelectedGender(2); }
    // Only stores the filter: the next encounter search uses it.
    void setSelectedGender(unsigned gender) { *mGender = gender; }
    void onNextHelp();

    // ---- the personal video
    // "kMyPersonalVideoDidSelect": the chosen movie becomes the personal video.
    void myPersonalVideoDidSelect(const pf::Notification& notification);
    // Nothing while an upload request is pending; else the indicator "UPDATING" and command 66.
    void sendUploadRequestWithURLString(const std::string& URLString, std::uint32_t frame);

    void actionSheetClickedButtonAtIndex(pf::UIActionSheet& sheet, long index) override;
    void alertViewClickedButtonAtIndex(pf::UIAlertView& alert, long index) override;

    bool respondsToDidFinishPickingVideoWithInfo() const override { return true; }
    void videoPickerControllerDidFinishPickingVideoWithInfo(ZRVideoPickerController& picker,
                                                            const std::shared_ptr<pf::Dictionary>& info) override;
    bool respondsToDidCancel() const override { return true; }
    void videoPickerControllerDidCancel(ZRVideoPickerController&) override {}

    void transferItemDidUploadFile(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferItemDidFail(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferItemDidUpdate(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;

    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& response) override;

    // The encounter game's gender filter, shared with the encounter screens this one opens.
    const std::shared_ptr<unsigned>& gender() const { return mGender; }

    // ---- parts
    pf::UIImageView* backgroundView() const { return mBackgroundView.get(); }
    pf::UIImageView* foregroundView() const { return mForegroundView.get(); }
    pf::UIImageView* avatarView() const { return mAvatarView.get(); }
    ZRSnapshotView* snapshotView() const { return mSnapshotView.get(); }
    MMRadialProgressView* progressView() const { return mProgressView.get(); }
    pf::UILabel* promptLabel() const { return mPromptLabel.get(); }
    pf::UIButton* addButton() const { return mAddButton.get(); }
    pf::UIButton* updateButton() const { return mUpdateButton.get(); }
    pf::UIButton* deleteButton() const { return mDeleteButton.get(); }
    UIRightIconButton* seekButton() const { return mSeekButton.get(); }
    pf::UIWindow* helpWindow() const { return mHelpWindow.get(); }
    pf::UIImageView* helpView() const { return mHelpView.get(); }
    pf::UILabel* nameLabel() const { return mNameLabel.get(); }
    pf::UILabel* charmLabel() const { return mCharmLabel.get(); }
    std::int32_t currentHelpPage() const { return mCurrentHelpPage; }
    const std::shared_ptr<ZRVideoTransferItem>& transferItem() const { return mTransferItem; }
    bool isUploadRequestPending() const { return mUploadRequest != nullptr; }
    bool isDeleteRequestPending() const { return mDeleteRequest != nullptr; }
    bool isCharmRequestPending() const { return mGetCharmRequest != nullptr; }

    const char* className() const override { return "ZRVideoCardViewController"; }

private:
    std::shared_ptr<ZRVideoCardViewController> me() const;
    void loadHelpView();
    // The help picture of the page (0 or 1) for this screen's height.
    static std::string helpImageName(std::int32_t page);
    void showCard();
    void showAddButton();
    void removeCard();
    void removeAddButton();
    void showVideoSheet(const std::string& title);
    void closeHelp();
    void stopTransfer();

    std::shared_ptr<pf::UIImageView> mBackgroundView;
    std::shared_ptr<pf::UIImageView> mForegroundView;
    std::shared_ptr<pf::UIImageView> mAvatarView;
    std::shared_ptr<ZRSnapshotView> mSnapshotView;
    std::shared_ptr<MMRadialProgressView> mProgressView;
    std::shared_ptr<pf::UILabel> mPromptLabel;
    std::shared_ptr<pf::UIButton> mAddButton;
    std::shared_ptr<pf::UIButton> mUpdateButton;
    std::shared_ptr<pf::UIButton> mDeleteButton;
    std::shared_ptr<UIRightIconButton> mSeekButton;
    std::shared_ptr<pf::UIWindow> mHelpWindow;
    std::shared_ptr<pf::UIImageView> mHelpView;
    std::shared_ptr<pf::UILabel> mNameLabel;
    std::shared_ptr<pf::UILabel> mCharmLabel;
    std::int32_t mCurrentHelpPage = 0;
    std::shared_ptr<ZRVideoTransferItem> mTransferItem;
    std::shared_ptr<pf::Dictionary> mTransferingInfo;
    std::shared_ptr<unsigned> mGender = std::make_shared<unsigned>(0);
    std::shared_ptr<ZRPacketUploadPersonalVideoSend> mUploadRequest;
    std::shared_ptr<ZRPacketDeletePersonalVideoSend> mDeleteRequest;
    std::shared_ptr<ZRPacketGetCharmSend> mGetCharmRequest;
};
