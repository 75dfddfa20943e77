#pragma once

#include <memory>
#include <optional>
#include <string>

#include "media/transfer/CirroUploadDelegate.h"
#include "social/usercenter/BaseUserCenterViewController.h"

class CirroSimpleUploader;
namespace pf {
class Dictionary;
class Notification;
class UIImage;
} // namespace pf

// The signed-in user's own centre, on the client's model of the own videos (which outlives the screen), without a
// bottom bar. The bar button opens the profile editor; a tap on the theme area changes the theme picture:
//
// picked (camera or library, edited) -> prepared on the global queue: refused when the unedited or the edited
// picture is under 320 points on a side, else cut to its centred square, scaled down to 2048 when larger, written as
// JPEG to "tmp/photo.jpg" under the home -> uploaded to the public bucket under a fresh key (a new pick cancels the
// upload running) -> the file removed, the new URL (the bucket's download base + key) sent with command 26 -> on the
// answer the signed-in user keeps the URL, is saved and the header reloads.
//
// A refused or unwritable picture alerts "TINY_PHOTO_PROMPT"; a failed upload or a refusal by the server closes the
// waiting indicator with "UPDATE_THEME_FAILED"; the user keeps the old theme. Answers of command 26 arriving while no
// theme URL waits (the profile editor's) are ignored. Main thread, but for the picture's preparation.
class MyUserCenterViewController : public BaseUserCenterViewController, public CirroUploadDelegate {
public:
    static constexpr pf::CGFloat kMinThemeSide = 320;
    static constexpr pf::CGFloat kMaxThemeSide = 2048;

    // The own centre; null when no one is signed in.
    static std::shared_ptr<MyUserCenterViewController> create();
    ~MyUserCenterViewController() override;

    bool init() override;

    // "tmp/photo.jpg" under the home.
    static std::string themePhotoPath();

    void loadView() override;
    void releaseOthers() override;

    // The profile editor.
    void onEdit();
    // No view offers these: the drafts, the system settings, and the list at its top on the mine tab after a
    // video was published.
    void onDraft();
    void onSystem();
    void onMyVideoPublished();

    // ---- the theme picture
    void imagePickerControllerDidFinishPickingMediaWithInfo(pf::UIImagePickerController& picker,
                                                            const std::shared_ptr<pf::Dictionary>& info) override;
    void uploadSucceededHash(const std::string& key, const std::string& hash) override;
    void uploadFailedError(const std::string& key, const std::shared_ptr<pf::Error>& error) override;
    // "kModifyInfoResult": the answer of the theme change while a theme URL waits; otherwise ignored.
    void onUserInfoModifiedNotification(const pf::Notification& notification);

    // The theme change under way.
    const std::shared_ptr<CirroSimpleUploader>& uploader() const { return mUploader; }
    const std::optional<std::string>& waitingThemeURL() const { return mThemeURL; }
    const std::shared_ptr<const pf::UIImage>& themeImage() const { return mThemeImage; }

    const char* className() const override { return "MyUserCenterViewController"; }

private:
    // Back on the main queue with the prepared picture (null and an empty path when refused or not written).
    void didPrepareTheme(const std::shared_ptr<const pf::UIImage>& picture, const std::string& path);
    void releaseUploader();
    // The theme change ends: the waiting URL and the picture go.
    void endThemeChange();

    std::shared_ptr<CirroSimpleUploader> mUploader;
    std::optional<std::string> mThemeURL;
    std::shared_ptr<const pf::UIImage> mThemeImage;
};
