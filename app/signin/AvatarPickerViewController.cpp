/*
 * Lets a new user choose a picture, uploads it and then signs up with the resulting address. A
 * picked image is prepared on a background queue and shown on the main one, its path held in a
 * static that outlives the screen. The done button starts the upload, a successful upload starts
 * the sign-up, and the sign-up's notification either loads the app's main UI or reports the
 * failure. mUploader marks an attempt in progress: while it is set further taps are ignored, so a
 * failure has to release it before the user can try again.
 */
#include "app/signin/AvatarPickerViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/signin/ZRAppRootLoader.h"
#include "core/chat/ZRChatServices.h"
#include "core/client/ZRClient.h"
#include "media/transfer/CirroSimpleUploader.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImagePickerController.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/util/UtilFunctions.h"
#include "app/signin/LoginViewController.h"

namespace {

constexpr const char* kRegisterEvent = "REGISTER";

// Kept outside the screen, so a picker opened again in the same run starts with the picture chosen
// before.
std::optional<std::string>& heldAvatarPath() {
    static std::optional<std::string> path;
    return path;
}

} // namespace

// Runs on a background queue, so it works from its arguments and constants and touches no screen
// state.
AvatarPickerViewController::Prepared AvatarPickerViewController::preparePicture(
    const std::shared_ptr<pf::Dictionary>& info, const std::string& path) {
    return ZRPickedPhoto::prepare(info, path, kMinPictureSide, kMaxPictureSide, kScreenCopySide);
}

std::string AvatarPickerViewController::photoPath() {
    // A fixed path: each pick is prepared with the same file name, so the held path stays equal
    // from one picture to the next.
    return pf::Paths::homeDirectory() + "/tmp/photo.jpg";
}

const std::optional<std::string>& AvatarPickerViewController::avatarPath() {
    return heldAvatarPath();
}

void AvatarPickerViewController::resetAvatarPathForTesting() {
    heldAvatarPath().reset();
}

std::shared_ptr<AvatarPickerViewController> AvatarPickerViewController::create() {
    return pf::UIViewController::create<AvatarPickerViewController>();
}

bool AvatarPickerViewController::init() {
    // The base has to come first because it makes the title view; before that setTitle() does
    // nothing.
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("AVATAR_SETTING_PAGE"));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    return true;
}

AvatarPickerViewController::~AvatarPickerViewController() {
    // The upload may still hold the uploader after this screen is gone, so it must not keep a
    // delegate that no longer exists.
    if (mUploader) {
        mUploader->setDelegate(nullptr);
    }
}

void AvatarPickerViewController::loadView() {
    ZRViewController::loadView();
    // releaseUI() drops the content together with the wrapper, so after a memory warning both are
    // built again here.
    if (!mContentView) {
        // The screen owns the buttons and the buttons own their handlers, so a strong reference in
        // a handler would form a cycle and keep the screen alive for good.
        std::weak_ptr<AvatarPickerViewController> weak =
            std::static_pointer_cast<AvatarPickerViewController>(selfRef());
        // Turns a method without arguments into a button handler that does nothing once the screen
        // has gone.
        auto action = [weak](void (AvatarPickerViewController::*method)()) {
            return [weak, method](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    (screen.get()->*method)();
                }
            };
        };
        // The page frame starts at y = 64 in the wrapper, and positions below count from there: a
        // view at y = 15 sits 79 points from the wrapper's top.
        mContentView = pf::UIView::create(bounds());
        mContentView->setBackgroundColor(gColorBackground);

        auto frame = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(15, 15, 145, 145));
        frame->setBackgroundColor(gColorTint);
        frame->setContentMode(pf::UIViewContentModeBottom);
        frame->setImage(pf::UIImage::imageNamed("sign/login_pic_head.png"));
        auto prompt = pf::UIView::create<pf::UILabel>(pf::CGRectMake(10, 10, 125, 16));
        prompt->setBackgroundColor(gColorClear);
        prompt->setTextAlignment(pf::UITextAlignmentCenter);
        prompt->setFont(pf::UIFont::systemFontOfSize(12));
        prompt->setNumberOfLines(0);
        prompt->setTextColor(gColorTextLightGray);
        prompt->setText(pf::localizedString("AVATAR_PROMPT"));
        frame->addSubview(prompt);
        mContentView->addSubview(frame);

        // Has the same frame as the placeholder and is added after it, so the prompt shows through
        // until a picture covers it.
        mAvatarView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(15, 15, 145, 145));
        // Read back from the file because the image itself goes with the views. If the file can't
        // be read the view stays empty and the prompt remains visible.
        if (const auto& path = heldAvatarPath()) {
            if (auto data = pf::FileUtil::readFile(*path)) {
                mAvatarView->setImage(pf::UIImage::imageWithData(
                    reinterpret_cast<const std::uint8_t*>(data->data()), data->size()));
            }
        }
        mContentView->addSubview(mAvatarView);

        // The two buttons line up with the 145-point picture: the first spans 15 to 80, the second
        // 95 to 160, where the picture ends too. Across, 175 + 130 = 305 leaves 15 points on a
        // 320-point screen.
        auto sideButton = [&](pf::CGFloat y, const char* image, const char* title) {
            auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
            button->setFrame(pf::CGRectMake(175, y, 130, 65));
            button->setBackgroundColor(gColorTint);
            button->setBackgroundImage(nullptr, pf::UIControlStateNormal);
            button->setImage(pf::UIImage::imageNamed(image), pf::UIControlStateNormal);
            // The leading space holds the title off the icon.
            button->setTitle(" " + pf::localizedString(title), pf::UIControlStateNormal);
            button->titleLabel()->setFont(gFont16);
            button->setTitleColor(gColorWhite, pf::UIControlStateNormal);
            button->setTitleColor(gColorTextLightGray, pf::UIControlStateHighlighted);
            return button;
        };
        mTakePhotoButton = sideButton(15, "sign/login_icon_shoot.png", "TAKE_PHOTO_FOR_AVATAR");
        mTakePhotoButton->addTarget(weak, action(&AvatarPickerViewController::onTakePhoto),
                                    pf::UIControlEventTouchUpInside);
        mContentView->addSubview(mTakePhotoButton);
        mPhotoLibraryButton = sideButton(95, "sign/login_icon_photo.png", "PICK_FROM_LIBRARY_FOR_AVATAR");
        mPhotoLibraryButton->addTarget(weak, action(&AvatarPickerViewController::onPickFromLibrary),
                                       pf::UIControlEventTouchUpInside);
        mContentView->addSubview(mPhotoLibraryButton);

        mDoneButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        mDoneButton->setFrame(pf::CGRectMake(15, 180, 290, 43));
        if (auto background = pf::UIImage::imageNamed("sign/login_btn_blue_1.png")) {
            // The caps stay unstretched: of the 290 x 43 button, 290 - 2 x 61 = 168 by 43 - 2 x 20
            // = 3 points in the middle take up the difference in size.
            mDoneButton->setBackgroundImage(
                background->resizableImageWithCapInsets(pf::UIEdgeInsetsMake(20, 61, 20, 61)), pf::UIControlStateNormal);
        }
        mDoneButton->setTitle(pf::localizedString("DONE"), pf::UIControlStateNormal);
        mDoneButton->titleLabel()->setFont(pf::UIFont::systemFontOfSize(19));
        mDoneButton->setTitleColor(gColorWhite, pf::UIControlStateNormal);
        mDoneButton->setShowsTouchWhenHighlighted(false);
        mDoneButton->addTarget(weak, action(&AvatarPickerViewController::onRegister), pf::UIControlEventTouchUpInside);
        mContentView->addSubview(mDoneButton);
    }
    mWrapperView->addSubview(mContentView);
}

void AvatarPickerViewController::releaseUI() {
    ZRViewController::releaseUI();
    mContentView.reset();
    mAvatarView.reset();
    mTakePhotoButton.reset();
    mPhotoLibraryButton.reset();
    mDoneButton.reset();
}

void AvatarPickerViewController::releaseOthers() {
    ZRViewController::releaseOthers();
    releaseUploader();
    mAccount.reset();
    mPassword.reset();
    mNickName.reset();
}

void AvatarPickerViewController::releaseUploader() {
    // The member is emptied before the delegate is detached, so a late success call finds no
    // uploader and returns, while the local keeps the object alive until the end of the block.
    if (auto uploader = std::move(mUploader)) {
        mUploader.reset();
        uploader->setDelegate(nullptr);
    }
}

void AvatarPickerViewController::onTakePhoto() {
    showImagePickerWithType(pf::UIImagePickerControllerSourceTypeCamera);
}

void AvatarPickerViewController::onPickFromLibrary() {
    showImagePickerWithType(pf::UIImagePickerControllerSourceTypePhotoLibrary);
}

void AvatarPickerViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    pf::UIImagePickerController& picker, const std::shared_ptr<pf::Dictionary>& info) {
    // Weak references let the user leave while the picture is being prepared; the queued work then
    // finishes without keeping the screen or the picker alive.
    std::weak_ptr<AvatarPickerViewController> weak = std::static_pointer_cast<AvatarPickerViewController>(selfRef());
    std::weak_ptr<pf::UIViewController> weakPicker =
        std::static_pointer_cast<pf::UIViewController>(picker.selfRef());
    const std::string path = photoPath();
    pf::DispatchQueue::global()->async([weak, weakPicker, info, path] {
        // Held by a shared pointer so the result passes to the main-queue block without copying
        // the prepared data.
        auto prepared = std::make_shared<Prepared>(preparePicture(info, path));
        pf::DispatchQueue::main()->async([weak, weakPicker, prepared] {
            if (auto screen = weak.lock()) {
                screen->showPrepared(*prepared);
            }
            // Apart from the screen's own test, so the picker is dismissed even when the screen
            // has gone.
            if (auto shownPicker = weakPicker.lock()) {
                shownPicker->dismissViewControllerAnimated(true);
            }
        });
    });
}

void AvatarPickerViewController::showPrepared(const Prepared& prepared) {
    // Both parts are needed: the copy to show and the path to upload. A refused picture leaves the
    // held path as it was.
    if (prepared.screenCopy && !prepared.path.empty()) {
        // The views may have been dropped by a memory warning while the picker covered the screen;
        // the path is held all the same, and loadView() reads the picture from it.
        if (mAvatarView) {
            mAvatarView->setImage(prepared.screenCopy);
        }
        heldAvatarPath() = prepared.path;
    } else {
        alertWithTitle(pf::localizedString("TINY_PHOTO_PROMPT"));
    }
}

void AvatarPickerViewController::onRegister() {
    if (mUploader) {
        return;
    }
    const auto& path = heldAvatarPath();
    // A held path does not prove the file is still there, since the system may empty the temporary
    // directory. Both early returns come before startWaiting(), so they leave no indicator behind.
    if (!path || !pf::FileUtil::isRegularFile(*path)) {
        alertWithTitle(pf::localizedString("AVATAR_WARNING"));
        return;
    }
    startWaiting();
    auto uploader = CirroSimpleUploader::initForPublic();
    // Stored before the upload starts, because uploadSucceededHash() ignores a result that arrives
    // while mUploader is empty.
    mUploader = uploader;
    uploader->setDelegate(std::static_pointer_cast<AvatarPickerViewController>(selfRef()));
    // A failure inside the call releases mUploader; the local reference keeps the uploader alive until it returns.
    uploader->uploadFile(*path, newUserBoundObjectKey(), nullptr);
}

void AvatarPickerViewController::uploadSucceededHash(const std::string&, const std::string&) {
    if (!mUploader) {
        return;
    }
    // The address comes from the object key, not from the reported hash. The two parts are joined
    // without a separator, so any slash between them has to be in the configured base or the key.
    const std::string avatarURL =
        pf::Bundle::main()->infoString(ZRChatServices::kPublicBucketBaseKey) + mUploader->key();
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<AvatarPickerViewController> weak = std::static_pointer_cast<AvatarPickerViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    // Clears what an earlier attempt may have left, so that one reply does not run a handler
    // twice. Both observers are in place before the sign-up is sent and so can't miss its reply.
    stopObserving();
    center.addObserver(observer, "kRegisterOK", nullptr, [weak](const pf::Notification& notification) {
        if (auto screen = weak.lock()) {
            screen->onRegisterSuccess(notification);
        }
    });
    center.addObserver(observer, "kRegisterFail", nullptr, [weak](const pf::Notification& notification) {
        if (auto screen = weak.lock()) {
            screen->onRegisterFail(notification);
        }
    });
    TVStat::beginEvent(kRegisterEvent);
    if (!ZRClient::sharedClient()->signUpWithAccount(mAccount, mPassword, mGender, mNickName, avatarURL)) {
        // A sign-in is held: no reply will come. The next tap uploads and registers again.
        stopObserving();
        TVStat::endEvent(kRegisterEvent);
        releaseUploader();
        stopWaitingWithTitle(pf::localizedString("REGISTER_FAILED"));
    }
}

void AvatarPickerViewController::uploadFailedError(const std::string&, const std::shared_ptr<pf::Error>&) {
    // The upload fails before any sign-up observer is added or the analytics event begins, so the
    // uploader and the indicator are all there is to undo.
    releaseUploader();
    stopWaiting();
}

void AvatarPickerViewController::stopObserving() {
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    // Removed by name, which leaves this screen's observers of other notifications in place.
    center.removeObserver(observer, "kRegisterOK");
    center.removeObserver(observer, "kRegisterFail");
}

// mUploader is not released here, so another tap on the done button starts nothing while the main
// UI takes over.
void AvatarPickerViewController::onRegisterSuccess(const pf::Notification&) {
    stopObserving();
    TVStat::endEvent(kRegisterEvent);
    stopWaiting();
    if (auto* roots = ZRAppRootLoader::current()) {
        roots->loadUI();
    }
}

void AvatarPickerViewController::onRegisterFail(const pf::Notification& notification) {
    stopObserving();
    releaseUploader();
    // signUpWithAccount() refuses while a sign-in is held, so the failed attempt is signed out to
    // let the next tap register again.
    ZRClient::sharedClient()->signOut();
    alertWithTitle(pf::localizedString("REGISTER_FAILED"), LoginViewController::responseInfoOf(notification));
    stopWaiting();
}
