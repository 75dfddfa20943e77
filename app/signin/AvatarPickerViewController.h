#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/shell/ZRPickedPhoto.h"
#include "app/shell/ZRViewController.h"
#include "media/transfer/CirroUploadDelegate.h"

class CirroSimpleUploader;
namespace pf {
class Dictionary;
class Notification;
class UIImageView;
} // namespace pf

// The second step of a registration: a picture, taken or picked, is made square (at most 2048 points a side),
// written as "tmp/photo.jpg" in the home directory, uploaded to the public bucket, and the account registered with
// its address. The path of the picture prepared last is kept for the whole run, so the step opened again shows it.
// A refused registration, or one the client cannot start, lets the next tap upload and register again. Main thread.
class AvatarPickerViewController : public ZRViewController, public CirroUploadDelegate {
public:
    static constexpr double kMinPictureSide = 320;
    static constexpr double kMaxPictureSide = 2048;
    static constexpr double kScreenCopySide = 260;

    // What the preparation of a picked picture yields: the picture written and its copy for the screen; both
    // empty when the picture is refused (smaller than 320 points a side) or could not be written.
    using Prepared = ZRPickedPhoto;
    // Prepares the picker's pictures (any thread): the edited one, cropped to its centred square when its sides
    // differ, scaled down to 2048 x 2048 when wider, written as JPEG to the path.
    static Prepared preparePicture(const std::shared_ptr<pf::Dictionary>& info, const std::string& path);
    // Where pictures are written: "tmp/photo.jpg" in the home directory.
    static std::string photoPath();
    // The path of the picture prepared last in this run; none at first.
    static const std::optional<std::string>& avatarPath();
    static void resetAvatarPathForTesting();

    static std::shared_ptr<AvatarPickerViewController> create();

    bool init() override;
    ~AvatarPickerViewController() override;

    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;

    void onTakePhoto();
    void onPickFromLibrary();
    // Prepares the picture on the background queue, then shows it (or alerts a tiny picture) and dismisses the
    // picker.
    void imagePickerControllerDidFinishPickingMediaWithInfo(pf::UIImagePickerController& picker,
                                                            const std::shared_ptr<pf::Dictionary>& info) override;
    // Uploads the picture prepared, unless an upload is under way or done.
    void onRegister();
    void uploadSucceededHash(const std::string& key, const std::string& hash) override;
    void uploadFailedError(const std::string& key, const std::shared_ptr<pf::Error>& error) override;
    void onRegisterSuccess(const pf::Notification& notification);
    void onRegisterFail(const pf::Notification& notification);

    const std::optional<std::string>& account() const { return mAccount; }
    void setAccount(std::optional<std::string> account) { mAccount = std::move(account); }
    // The MD5 text of the password.
    const std::optional<std::string>& password() const { return mPassword; }
    void setPassword(std::optional<std::string> password) { mPassword = std::move(password); }
    const std::optional<std::string>& nickName() const { return mNickName; }
    void setNickName(std::optional<std::string> nickName) { mNickName = std::move(nickName); }
    // 1 male, 2 female.
    int gender() const { return mGender; }
    void setGender(int gender) { mGender = gender; }

    pf::UIImageView* avatarView() const { return mAvatarView.get(); }
    pf::UIButton* takePhotoButton() const { return mTakePhotoButton.get(); }
    pf::UIButton* photoLibraryButton() const { return mPhotoLibraryButton.get(); }
    pf::UIButton* doneButton() const { return mDoneButton.get(); }
    const std::shared_ptr<CirroSimpleUploader>& uploader() const { return mUploader; }

    const char* className() const override { return "AvatarPickerViewController"; }

private:
    void stopObserving();
    void releaseUploader();
    void showPrepared(const Prepared& prepared);

    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<pf::UIImageView> mAvatarView;
    std::shared_ptr<pf::UIButton> mTakePhotoButton;
    std::shared_ptr<pf::UIButton> mPhotoLibraryButton;
    std::shared_ptr<pf::UIButton> mDoneButton;
    std::shared_ptr<CirroSimpleUploader> mUploader;
    std::optional<std::string> mAccount;
    std::optional<std::string> mPassword;
    std::optional<std::string> mNickName;
    int mGender = 1;
};
