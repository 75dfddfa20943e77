/*
 * Carries a theme-picture change through a chain of callbacks and leaves most of the page to the
 * base class. Three members hold the state: mUploader for the transfer, mThemeImage for the
 * picture, and mThemeURL from the moment the new URL is sent until its answer. The preparation
 * runs on the global queue and hops back to the main queue before it touches the screen. init
 * registers the observer that finishes the chain, and releaseOthers empties all three members.
 */
#include "social/usercenter/MyUserCenterViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRDraftViewController.h"
#include "app/shell/ZRPickedPhoto.h"
#include "core/chat/ZRChatServices.h"
#include "core/client/ZRClient.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUserCenterModel.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/services/ZRCoreServices.h"
#include "media/transfer/CirroSimpleUploader.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITabBarController.h"
#include "social/profile/UserSettingsViewController.h"
#include "social/settings/SystemSettingViewController.h"
#include "social/usercenter/ZRMyUserCenterHeaderView.h"
#include "social/usercenter/ZRMyUserCenterView.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/UtilFunctions+Views.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/util/UtilFunctions.h"

namespace {
constexpr unsigned long kMineTabIndex = 1;
} // namespace

std::shared_ptr<MyUserCenterViewController> MyUserCenterViewController::create() {
    return pf::UIViewController::create<MyUserCenterViewController>();
}

// The qualified call reaches this class's version, which takes the screen off the uploader as
// delegate before the members are destroyed.
MyUserCenterViewController::~MyUserCenterViewController() {
    MyUserCenterViewController::releaseOthers();
}

std::string MyUserCenterViewController::themePhotoPath() {
    return pf::Paths::homeDirectory() + "/tmp/photo.jpg";
}

bool MyUserCenterViewController::init() {
    auto client = ZRCoreServices::client();
    // A missing client and a model of another type both become null here. When the base's
    // initializer then answers false, init leaves before a button or observer is set up.
    auto model = client ? std::dynamic_pointer_cast<ZRUserCenterModel>(client->currentUserCenterModel()) : nullptr;
    if (!initWithModel(model)) {
        return false;
    }
    setPageHeight(gScreenBounds.size.height - kNavigationBarPageInset);
    // The handlers hold the screen weakly: the bar button belongs to the screen's own navigation
    // item, so a strong reference in its handler would keep the screen alive.
    std::weak_ptr<MyUserCenterViewController> weak = std::static_pointer_cast<MyUserCenterViewController>(selfRef());
    navigationItem().setRightBarButtonItem(barButtonItemWithImages("user_center/nav_btn_editor_1.png",
                                                                   std::string("user_center/nav_btn_editor_2.png"),
                                                                   weak, [weak](pf::UIControl&, pf::UIEvent*) {
                                                                       if (auto screen = weak.lock()) {
                                                                           screen->onEdit();
                                                                       }
                                                                   }));
    // Only the factories are stored here; init makes neither view.
    mHeaderViewClass = &ZRUserCenterHeaderView::create<ZRMyUserCenterHeaderView>;
    mUserCenterViewClass = &ZRUserCenterView::create<ZRMyUserCenterView>;
    // For the screen's whole life: the base's teardown removes it.
    std::weak_ptr<const void> observer = selfRef();
    pf::NotificationCenter::defaultCenter().addObserver(observer, ZRNotificationName::kModifyInfoResult, nullptr,
                                                        [weak](const pf::Notification& notification) {
                                                            if (auto screen = weak.lock()) {
                                                                screen->onUserInfoModifiedNotification(notification);
                                                            }
                                                        });
    return true;
}

void MyUserCenterViewController::loadView() {
    BaseUserCenterViewController::loadView();
    if (mTipView) {
        mTipView->setText(pf::localizedString("MY_ACTIVITY_EMPTY_TIP"));
    }
}

void MyUserCenterViewController::releaseOthers() {
    releaseUploader();
    // With no URL waiting, onUserInfoModifiedNotification ignores an answer that still comes in.
    mThemeURL.reset();
    mThemeImage.reset();
    BaseUserCenterViewController::releaseOthers();
}

void MyUserCenterViewController::releaseUploader() {
    // The member is empty before the delegate is taken away, and the local keeps the uploader
    // alive for that call. If something else still holds the uploader, it can no longer report to
    // this screen.
    if (auto uploader = std::move(mUploader)) {
        uploader->setDelegate(nullptr);
    }
}

void MyUserCenterViewController::endThemeChange() {
    mThemeURL.reset();
    mThemeImage.reset();
}

// ---- other screens

void MyUserCenterViewController::onEdit() {
    if (auto* navigation = navigationController()) {
        if (auto editor = UserSettingsViewController::create()) {
            navigation->pushViewController(editor, true);
        }
    }
}

void MyUserCenterViewController::onDraft() {
    if (auto* navigation = navigationController()) {
        if (auto drafts = ZRDraftViewController::create()) {
            navigation->pushViewController(drafts, true);
        }
    }
}

void MyUserCenterViewController::onSystem() {
    if (auto* navigation = navigationController()) {
        if (auto settings = SystemSettingViewController::create()) {
            navigation->pushViewController(settings, true);
        }
    }
}

void MyUserCenterViewController::onMyVideoPublished() {
    // The y offset is the screen's width: at 320 points wide, the list is scrolled 320 points into
    // its content. Without a table only the tab changes.
    if (mUserCenterView && mUserCenterView->tableView()) {
        mUserCenterView->tableView()->setContentOffset(pf::CGPointMake(0, gScreenBounds.size.width));
    }
    if (auto* tabs = tabBarController()) {
        tabs->setSelectedIndex(kMineTabIndex);
    }
}

// ---- the theme picture

void MyUserCenterViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    pf::UIImagePickerController& picker, const std::shared_ptr<pf::Dictionary>& info) {
    // The indicator stays up across the queues and the network. It is closed by a refusal in
    // didPrepareTheme, by an upload callback that ends the change, or by the answer to the new
    // URL.
    startWaiting();
    std::weak_ptr<MyUserCenterViewController> weak = std::static_pointer_cast<MyUserCenterViewController>(selfRef());
    std::weak_ptr<pf::UIViewController> weakPicker = std::static_pointer_cast<pf::UIViewController>(picker.selfRef());
    const std::string path = themePhotoPath();
    // The block shares the info dictionary and has its own copy of the path, but holds the screen
    // and the picker weakly, so either may go away while the picture is prepared.
    pf::DispatchQueue::global()->async([weak, weakPicker, info, path] {
        // No copy for the screen: the picture is not shown.
        const ZRPickedPhoto prepared = ZRPickedPhoto::prepare(info, path, kMinThemeSide, kMaxThemeSide, 0);
        auto picture = prepared.written;
        auto written = prepared.path;
        pf::DispatchQueue::main()->async([weak, weakPicker, picture, written] {
            if (auto screen = weak.lock()) {
                screen->didPrepareTheme(picture, written);
            }
            // The picker is dismissed whether the picture was accepted or not, and even when the
            // screen is already gone.
            if (auto shownPicker = weakPicker.lock()) {
                shownPicker->dismissViewControllerAnimated(true);
            }
        });
    });
}

void MyUserCenterViewController::didPrepareTheme(const std::shared_ptr<const pf::UIImage>& picture,
                                                 const std::string& path) {
    if (path.empty() || !picture) {
        stopWaiting();
        alertWithTitle(pf::localizedString("TINY_PHOTO_PROMPT"));
        return;
    }
    // An uploader still here belongs to an earlier pick and is used again, which lets uploadFile
    // cancel that transfer. After a finished or failed upload the member is empty and a new one is
    // made.
    if (!mUploader) {
        mUploader = CirroSimpleUploader::initForPublic();
    }
    mThemeImage = picture;
    auto uploader = mUploader;
    if (!uploader) {
        stopWaitingWithTitle(pf::localizedString("UPDATE_THEME_FAILED"));
        return;
    }
    // Set before uploadFile, because a failure inside that call is reported through the delegate.
    uploader->setDelegate(std::static_pointer_cast<MyUserCenterViewController>(selfRef()));
    // A running upload is cancelled first; a file that cannot be read fails inside the call, and the local reference
    // keeps the uploader until it returns.
    uploader->uploadFile(path, newUserBoundObjectKey(), nullptr);
}

void MyUserCenterViewController::uploadSucceededHash(const std::string&, const std::string&) {
    pf::FileUtil::remove(themePhotoPath());
    // The key must be read before releaseUploader empties the member; the callback's own arguments
    // are not used.
    const std::string key = mUploader ? mUploader->key() : std::string();
    releaseUploader();
    // Without a key the URL would be the bare download base, so this counts as a failure and
    // nothing is sent.
    if (key.empty()) {
        endThemeChange();
        stopWaitingWithTitle(pf::localizedString("UPDATE_THEME_FAILED"));
        return;
    }
    // Set before the command goes out, since an answer is ignored while no URL waits. Base and key
    // are joined without a separator: "base/" and "k1" give "base/k1".
    mThemeURL = pf::Bundle::main()->infoString(ZRChatServices::kPublicBucketBaseKey) + key;
    KXAPI::modifyThemeURL(mThemeURL);
}

// mThemeURL is left alone: it is set only after a successful upload, so a value found here belongs
// to an earlier change still waiting for its answer.
void MyUserCenterViewController::uploadFailedError(const std::string&, const std::shared_ptr<pf::Error>&) {
    releaseUploader();
    mThemeImage.reset();
    stopWaitingWithTitle(pf::localizedString("UPDATE_THEME_FAILED"));
}

void MyUserCenterViewController::onUserInfoModifiedNotification(const pf::Notification& notification) {
    if (!mThemeURL) {
        return;
    }
    // Copied first, because endThemeChange clears the member. Ending the change before looking at
    // the reply means success and failure both leave no URL waiting.
    const std::string themeURL = *mThemeURL;
    endThemeChange();
    auto reply = std::dynamic_pointer_cast<ZRPacketRecvBase>(notification.object());
    // An object that is not a received packet counts as a failure, just like a status other than
    // 0.
    if (!reply || reply->status() != 0) {
        stopWaitingWithTitle(pf::localizedString("UPDATE_THEME_FAILED"));
        return;
    }
    // The user takes the URL before the client saves and the header reloads, so both work with the
    // new value.
    if (auto user = ZRCoreServices::currentUser()) {
        user->setThemeURL(themeURL);
    }
    if (auto client = ZRCoreServices::client()) {
        client->save();
    }
    if (mHeaderView) {
        mHeaderView->reloadData();
    }
    stopWaitingWithTitle(pf::localizedString("UPDATE_THEME_SUCCEEDED"));
}
