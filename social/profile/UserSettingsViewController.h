#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/shell/ZRPickedPhoto.h"
#include "app/shell/ZRViewController.h"
#include "media/transfer/CirroUploadDelegate.h"
#include "platform/ui/kit/UIActionSheet.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITextField.h"

class CirroSimpleUploader;
class KMTextField;
class ZRGenderChooserView;
class ZRLeaveQuestion;
class ZRTableView;
namespace pf {
class Dictionary;
class Notification;
class UIButton;
class UIImage;
} // namespace pf

// The signed-in user's profile editor: avatar, nick name, age, signature (rows 0 to 3) and gender (the chooser in
// the footer). A new avatar is taken or picked, prepared off the main thread as "tmp/photo.jpg", and uploaded to the
// public bucket when the user saves; the profile then goes out with the update-user-info request and the user takes
// the new values once the server accepts them. A photo stays waiting until an upload of it succeeds. Back with a
// change not saved asks first: "Don't save" goes back without it, "Save" saves it, "Cancel" (and Escape) stays.
// Main thread.
class UserSettingsViewController : public ZRViewController,
                                   public pf::UITableViewDataSource,
                                   public pf::UITableViewDelegate,
                                   public pf::UITextFieldDelegate,
                                   public pf::UIActionSheetDelegate,
                                   public CirroUploadDelegate {
public:
    static constexpr unsigned kNickNameMaxLength = 20;
    static constexpr unsigned kAgeMaxLength = 3;
    static constexpr unsigned kSignatureMaxLength = 40;
    static constexpr double kMinPhotoSide = 320;
    static constexpr double kMaxPhotoSide = 2048;
    static constexpr double kDisplayPhotoSide = 320;
    static constexpr double kPopDelay = 0.05;

    // Any thread: the picked photo prepared with this screen's sides (refused under 320, scaled down to 2048 x 2048,
    // a 320 x 320 copy for the screen) and written to the path.
    static ZRPickedPhoto preparePhoto(const std::shared_ptr<pf::Dictionary>& info, const std::string& path);
    // "tmp/photo.jpg" under the home directory.
    static std::string photoPath();
    // Whether a decimal integer scan takes the whole text (not empty, not starting with "-").
    static bool isPureInt(const std::string& text);

    static std::shared_ptr<UserSettingsViewController> create();
    bool init() override;
    ~UserSettingsViewController() override;

    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;
    void layoutSubviews() override;

    // ---- saving
    void onSave();
    // Back: asks first when the profile shown differs from the user's and no save is out.
    void onBack();
    bool hasChanged();
    void deletePreZero();
    void modifyNonPhotoInfo();
    void uploadImage();
    void sendModifyInfo();
    void modifyResult(const pf::Notification& notification);
    void viewGetUserInfo();
    void userInfoFromView();

    // ---- the photo
    void photoButtonClick();
    void actionSheetClickedButtonAtIndex(pf::UIActionSheet& sheet, long index) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(pf::UIImagePickerController& picker,
                                                            const std::shared_ptr<pf::Dictionary>& info) override;
    void uploadSucceededHash(const std::string& key, const std::string& hash) override;
    void uploadFailedError(const std::string& key, const std::shared_ptr<pf::Error>& error) override;

    // ---- layout and keyboard
    void calculateLayout();
    long currentEditingRow() const;
    void onBackgroundTap();
    void keyboardWillChangeFrame(const pf::Notification& notification);

    // ---- the table
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;

    // ---- the text fields
    bool textFieldShouldChangeCharactersInRange(pf::UITextField& field, pf::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(pf::UITextField& field) override;
    void textFieldDidBeginEditing(pf::UITextField& field) override;
    void textFieldDidEndEditing(pf::UITextField& field) override;

    ZRTableView* tableView() const { return mTableView.get(); }
    pf::UIButton* userHeadButton() const { return mUserHeadButton.get(); }
    KMTextField* nameTextField() const { return mNameTextField.get(); }
    KMTextField* ageTextField() const { return mAgeTextField.get(); }
    KMTextField* signatureTextField() const { return mSignatureTextField.get(); }
    ZRGenderChooserView* genderChooserView() const { return mGenderChooserView.get(); }
    const std::optional<std::string>& newPhotoPath() const { return mNewPhotoPath; }
    const std::shared_ptr<CirroSimpleUploader>& uploader() const { return mUploader; }
    float keyboardHeight() const { return mKeyboardHeight; }

    const char* className() const override { return "UserSettingsViewController"; }

private:
    std::shared_ptr<KMTextField> makeField(long row);
    void releaseUploader();
    void relayoutKeepingOffset();
    void scrollRowToMiddle(long row, bool animated);
    std::string avatarURLOfUploader() const;
    void showPrepared(const ZRPickedPhoto& prepared);

    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<pf::UIButton> mUserHeadButton;
    std::shared_ptr<KMTextField> mNameTextField;
    std::shared_ptr<KMTextField> mAgeTextField;
    std::shared_ptr<KMTextField> mSignatureTextField;
    std::shared_ptr<ZRGenderChooserView> mGenderChooserView;
    std::shared_ptr<pf::UIView> mFooterView;
    pf::UITextField* mActiveTextField = nullptr;
    float mKeyboardHeight = 0;
    std::optional<std::string> mNewPhotoPath;
    std::shared_ptr<CirroSimpleUploader> mUploader;
    std::shared_ptr<ZRLeaveQuestion> mLeaveQuestion;
    // A request of this screen waits for its reply.
    bool mAwaitingReply = false;
};
