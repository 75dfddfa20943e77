#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/ZRViewController.h"
#include "core/packets/ZRPacketSendDelegate.h"
#include "platform/ui/kit/UITableView.h"

class ZRClientUser;
class ZRLeaveQuestion;
class ZRPacketBlockStrangerMsgSend;
class ZRPacketSetPrivacySend;
class ZRTableView;
namespace pf {
class UIBarButtonItem;
class UIControl;
class UISwitch;
} // namespace pf

// The privacy switches of the signed-in user: messages from strangers (command 81), the user and the user's videos
// in the nearby lists (command 34). A switch is on while its stored flag is 0; "SAVE" is enabled while a switch
// differs from the stored state and sends what changed. Once every answer is in, a request that succeeded gives the
// user its values and the client stores the user; when all succeeded the screen pops, otherwise it stays with
// "SAVE" enabled and shows the server's message. Back with a switch changed and not saved asks whether to save
// ("SAVE" saves as the button does, "DONT_SAVE" leaves, "CANCEL" and Escape stay with the switches as they are).
// Main thread.
class PrivacyViewController : public ZRViewController,
                              public pf::UITableViewDataSource,
                              public pf::UITableViewDelegate,
                              public ZRPacketSendDelegate {
public:
    static constexpr pf::CGFloat kRowHeight = 44;

    static std::shared_ptr<PrivacyViewController> create();

    bool init() override;
    ~PrivacyViewController() override;
    void loadView() override;
    void viewDidLoad() override;
    void layoutSubviews() override;
    void releaseUI() override;
    void releaseOthers() override;

    void onValueChanged(pf::UIControl& control);
    void onSave();
    // The back button: leaves, or first asks whether to save a change.
    void onBack();
    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& response) override;

    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;

    pf::UISwitch* acceptStrangerSwitch() const { return mAcceptStrangerSwitch.get(); }
    pf::UISwitch* privacySwitch() const { return mPrivacySwitch.get(); }
    pf::UISwitch* moviePrivacySwitch() const { return mMoviePrivacySwitch.get(); }
    pf::UIBarButtonItem* saveItem() const { return mSaveItem.get(); }
    bool isWaiting() const { return mPrivacyRequest || mBlockRequest; }
    const char* className() const override { return "PrivacyViewController"; }

private:
    // Whether any switch differs from the signed-in user's stored state.
    bool differsFromStoredState() const;
    // Whether the switches differ from the user's stored privacy (the two nearby switches) or stranger-message
    // block.
    bool privacyDiffers(const ZRClientUser& user) const;
    bool blockDiffers(const ZRClientUser& user) const;
    void updateSaveItem();
    void setSaveEnabled(bool enabled);
    void setSwitchesFromStoredState();
    void releaseRequests();
    std::shared_ptr<pf::UISwitch> makeSwitch();

    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<pf::UISwitch> mAcceptStrangerSwitch;
    std::shared_ptr<pf::UISwitch> mPrivacySwitch;
    std::shared_ptr<pf::UISwitch> mMoviePrivacySwitch;
    std::shared_ptr<pf::UIBarButtonItem> mSaveItem;
    std::shared_ptr<ZRLeaveQuestion> mLeaveQuestion;

    std::shared_ptr<ZRPacketSetPrivacySend> mPrivacyRequest;
    int mUploadingPrivacy = 0;
    int mUploadingMoviePrivacy = 0;
    std::shared_ptr<ZRPacketBlockStrangerMsgSend> mBlockRequest;
    bool mUploadingBlockState = false;
    // Since the last save: whether a request succeeded, and the message of the first refusal.
    bool mSavedAny = false;
    std::optional<std::string> mFailureInfo;
};
