/*
 * Shows three switches in a table and saves what the user changed in them through up to two
 * independent requests. The signed-in user's stored flags set the switches when the view loads,
 * and a later change compares switches and flags again to enable or disable the save item. A save
 * notes the values it sends, and an accepted reply writes those noted values to the user. The last
 * reply to arrive decides what follows: the screen pops, or it stays and shows the first refusal.
 */
#include "social/settings/PrivacyViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRLeaveQuestion.h"
#include "core/client/ZRClient.h"
#include "core/commands/ZRPacketBlockStrangerMsgSend.h"
#include "core/commands/ZRPacketSetPrivacySend.h"
#include "core/model/ZRClientUser.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/String.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UISwitch.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"

namespace {

// The index is the table row, so this order has to match the choice of switch in
// tableViewCellForRowAtIndexPath; a swap here alone would put a title beside the wrong switch.
constexpr const char* kRowTitles[3] = {"ACCEPT_STRANGER_MESSAGE", "SHOW_ME_IN_NEARBY", "SHOW_MY_MOVIE_IN_NEARBY"};

// The server's message of a reply, when it has a non-empty text.
std::optional<std::string> responseInfoOf(const std::shared_ptr<ZRPacketRecvBase>& response) {
    if (!response || !response->responseInfo()) {
        return std::nullopt;
    }
    std::string text = pf::stringValue(response->responseInfo());
    // An empty text counts as no message, so the caller's value_or shows the localized "ERROR"
    // instead of an alert without words.
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::shared_ptr<PrivacyViewController> PrivacyViewController::create() {
    return pf::UIViewController::create<PrivacyViewController>();
}

bool PrivacyViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("PRIVACY_SETTINGS"));
    setHidesBottomBarWhenPushed(true);
    auto self = std::static_pointer_cast<PrivacyViewController>(selfRef());
    // The handlers hold the screen weakly: the screen owns the save item, so a strong reference in
    // its handler would keep both alive. Once the screen is gone, lock() gives null and a tap does
    // nothing.
    std::weak_ptr<PrivacyViewController> weak = self;
    UIViewController_ZR::loadBackBarButtonItem(*this, [weak] {
        if (auto screen = weak.lock()) {
            screen->onBack();
        }
    });
    mLeaveQuestion = ZRMakeLeaveQuestion(self, &PrivacyViewController::onSave);
    mSaveItem = AppUtils::createDefaultBarButtonItemWithTitle(pf::localizedString("SAVE"), weak,
                                                              [weak](pf::UIControl&, pf::UIEvent*) {
                                                                  if (auto screen = weak.lock()) {
                                                                      screen->onSave();
                                                                  }
                                                              });
    // The switches are not built yet, so there is nothing to save; viewDidLoad works out the state
    // after loadView has made them.
    setSaveEnabled(false);
    navigationItem().setRightBarButtonItem(mSaveItem);
    return true;
}

PrivacyViewController::~PrivacyViewController() {
    // A request still under way must not call back into a destroyed screen. If releaseOthers ran
    // before, both pointers are null and this does nothing.
    releaseRequests();
}

// One handler serves all three switches. onValueChanged ignores the sender and compares the whole
// set, so turning a switch back to its stored position disables "SAVE" again.
std::shared_ptr<pf::UISwitch> PrivacyViewController::makeSwitch() {
    auto control = pf::UIView::create<pf::UISwitch>(pf::CGRectMake(0, 0, 80, 40));
    std::weak_ptr<PrivacyViewController> weak = std::static_pointer_cast<PrivacyViewController>(selfRef());
    control->addTarget(
        weak,
        [weak](pf::UIControl& sender, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onValueChanged(sender);
            }
        },
        pf::UIControlEventValueChanged);
    return control;
}

void PrivacyViewController::loadView() {
    ZRViewController::loadView();
    // The table and the switches are made together here and dropped together in releaseUI, which
    // is why other methods test only mAcceptStrangerSwitch before they use all three.
    if (!mTableView) {
        auto self = std::static_pointer_cast<PrivacyViewController>(selfRef());
        mTableView = ZRTableView::create(bounds(), pf::UITableViewStyleGrouped);
        mTableView->setRowHeight(kRowHeight);
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
        mTableView->setSeparatorColor(gColorSeparator);
        mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
        mAcceptStrangerSwitch = makeSwitch();
        mPrivacySwitch = makeSwitch();
        mMoviePrivacySwitch = makeSwitch();
    }
    mWrapperView->addSubview(mTableView);
}

void PrivacyViewController::viewDidLoad() {
    ZRViewController::viewDidLoad();
    setSwitchesFromStoredState();
    updateSaveItem();
}

void PrivacyViewController::layoutSubviews() {
    if (mTableView) {
        mTableView->setFrame(bounds());
    }
}

void PrivacyViewController::releaseUI() {
    mTableView.reset();
    mAcceptStrangerSwitch.reset();
    mPrivacySwitch.reset();
    mMoviePrivacySwitch.reset();
    ZRViewController::releaseUI();
}

void PrivacyViewController::releaseOthers() {
    releaseRequests();
    ZRViewController::releaseOthers();
}

void PrivacyViewController::releaseRequests() {
    if (mPrivacyRequest) {
        // The delegate is cleared before the reference is dropped, so a request still held
        // elsewhere has no screen to report to.
        mPrivacyRequest->setDelegate(nullptr);
        mPrivacyRequest.reset();
    }
    if (mBlockRequest) {
        mBlockRequest->setDelegate(nullptr);
        mBlockRequest.reset();
    }
}

// ---- the switches

void PrivacyViewController::setSwitchesFromStoredState() {
    auto user = ZRCoreServices::currentUser();
    if (!user || !mAcceptStrangerSwitch) {
        return;
    }
    // The stored stranger flag means "block" while the switch means "accept", hence the negation.
    // The other two flags count 0 as shown, so a stored 1 turns the switch off.
    mAcceptStrangerSwitch->setOn(!user->blockStrangerMessage());
    mPrivacySwitch->setOn(user->privacy() == 0);
    mMoviePrivacySwitch->setOn(user->moviePrivacy() == 0);
}

bool PrivacyViewController::differsFromStoredState() const {
    auto user = ZRCoreServices::currentUser();
    if (!user || !mAcceptStrangerSwitch) {
        return false;
    }
    return blockDiffers(*user) || privacyDiffers(*user);
}

bool PrivacyViewController::privacyDiffers(const ZRClientUser& user) const {
    // Any non-zero flag counts as off. With a stored 1 and the switch off the test is false !=
    // false, no change; turning the switch on makes it true != false.
    return mPrivacySwitch->isOn() != (user.privacy() == 0) || mMoviePrivacySwitch->isOn() != (user.moviePrivacy() == 0);
}

bool PrivacyViewController::blockDiffers(const ZRClientUser& user) const {
    // Equal values mean a difference, because the two have opposite senses: switch on with a
    // stored block of true is a change, switch on with false is not.
    return mAcceptStrangerSwitch->isOn() == user.blockStrangerMessage();
}

void PrivacyViewController::setSaveEnabled(bool enabled) {
    if (!mSaveItem) {
        return;
    }
    mSaveItem->setEnabled(enabled);
    // The item's button is its custom view: it takes the state too (and its disabled look).
    if (auto* button = dynamic_cast<pf::UIControl*>(mSaveItem->customView().get())) {
        button->setEnabled(enabled);
    }
}

void PrivacyViewController::updateSaveItem() {
    setSaveEnabled(differsFromStoredState());
}

void PrivacyViewController::onValueChanged(pf::UIControl&) {
    updateSaveItem();
}

// ---- saving

void PrivacyViewController::onSave() {
    auto user = ZRCoreServices::currentUser();
    auto center = NFNetworkCenter::sharedCenter();
    if (!user || !mAcceptStrangerSwitch || !center) {
        return;
    }
    auto delegate = std::static_pointer_cast<PrivacyViewController>(selfRef());
    // A save that starts with nothing pending clears the last outcome. While one request is out,
    // this call may add the other to the same save, so the results so far have to be kept.
    if (!mPrivacyRequest && !mBlockRequest) {
        mSavedAny = false;
        mFailureInfo.reset();
    }
    // The request carries both nearby flags even if one changed: turning off only the movie switch
    // from 0 and 0 sends 0 and 1. The pending check keeps a repeated tap from sending it twice.
    if (!mPrivacyRequest && privacyDiffers(*user)) {
        // The sent values are kept apart from the switches, which can move again before the reply
        // arrives.
        mUploadingPrivacy = mPrivacySwitch->isOn() ? 0 : 1;
        mUploadingMoviePrivacy = mMoviePrivacySwitch->isOn() ? 0 : 1;
        mPrivacyRequest = ZRPacketSetPrivacySend::create();
        mPrivacyRequest->setPrivacy(static_cast<std::uint32_t>(mUploadingPrivacy));
        mPrivacyRequest->setMoviePrivacy(static_cast<std::uint32_t>(mUploadingMoviePrivacy));
        mPrivacyRequest->setDelegate(delegate);
        center->sendPacket(mPrivacyRequest);
    }
    if (!mBlockRequest && blockDiffers(*user)) {
        mUploadingBlockState = !mAcceptStrangerSwitch->isOn();
        mBlockRequest = ZRPacketBlockStrangerMsgSend::create();
        mBlockRequest->setBlock(mUploadingBlockState);
        mBlockRequest->setDelegate(delegate);
        center->sendPacket(mBlockRequest);
    }
}

void PrivacyViewController::onBack() {
    // A save under way pops the screen by itself once it is answered.
    mLeaveQuestion->back(!isWaiting() && differsFromStoredState(), pf::localizedString("PRIVACY_SAVE_PROMPT"),
                         pf::localizedString("DONT_SAVE"), pf::localizedString("SAVE"));
}

void PrivacyViewController::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                                     const std::shared_ptr<ZRPacketRecvBase>& response) {
    // An unreadable reply (none) is a refusal like a non-zero status.
    const bool accepted = response && response->status() == 0;
    auto user = ZRCoreServices::currentUser();
    if (packet && packet == mPrivacyRequest) {
        if (accepted && user) {
            user->setPrivacy(static_cast<std::uint8_t>(mUploadingPrivacy));
            user->setMoviePrivacy(static_cast<std::uint8_t>(mUploadingMoviePrivacy));
        }
        // Dropping the request is what marks it as answered: isWaiting and the check further down
        // read only these pointers.
        mPrivacyRequest->setDelegate(nullptr);
        mPrivacyRequest.reset();
    } else if (packet && packet == mBlockRequest) {
        if (accepted && user) {
            user->setBlockStrangerMessage(mUploadingBlockState);
        }
        mBlockRequest->setDelegate(nullptr);
        mBlockRequest.reset();
    } else {
        return;
    }
    if (accepted) {
        mSavedAny = true;
    } else if (!mFailureInfo) {
        // Only the first refusal is kept, so when both requests fail the second message does not
        // replace it.
        mFailureInfo = responseInfoOf(response).value_or(pf::localizedString("ERROR"));
    }
    // The other request is still out; its reply will run the rest for both.
    if (mPrivacyRequest || mBlockRequest) {
        return;
    }
    // This comes before the failure branch so that a partly accepted save is stored too. If the
    // privacy request gets status 0 and the block request 5, the privacy flags are stored, the
    // block request's message is shown and, with the switches unmoved, only the stranger switch
    // still differs.
    if (mSavedAny) {
        ZRClient::sharedClient()->save();
    }
    if (mFailureInfo) {
        // What the server refused stays to be saved again.
        const std::string info = *mFailureInfo;
        mFailureInfo.reset();
        updateSaveItem();
        alertWithTitle(info);
        return;
    }
    if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// ---- the rows

long PrivacyViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return 3;
}

std::shared_ptr<pf::UITableViewCell>
PrivacyViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZRTableViewCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) {
        cell = ZRTableViewCell::create(pf::UITableViewCellStyleDefault, "Cell");
        cell->setTintColor(gColorTint);
        cell->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
        cell->textLabel()->setFont(gFont16);
        cell->textLabel()->setTextColor(gColorWhite);
        cell->textLabel()->setBackgroundColor(gColorClear);
    }
    const long row = indexPath.row;
    // Title and switch are set on every call, since a reused cell may come from another row. A row
    // outside 0 to 2 gets an empty title and no accessory.
    cell->textLabel()->setText(row >= 0 && row < 3 ? pf::localizedString(kRowTitles[row]) : std::string());
    std::shared_ptr<pf::UISwitch> control = row == 0   ? mAcceptStrangerSwitch
                                            : row == 1 ? mPrivacySwitch
                                            : row == 2 ? mMoviePrivacySwitch
                                                       : nullptr;
    cell->setAccessoryView(control);
    return cell;
}

std::optional<pf::CGFloat> PrivacyViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                   const pf::NSIndexPath&) {
    return kRowHeight;
}
