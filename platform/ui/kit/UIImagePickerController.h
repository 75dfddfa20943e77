#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/ui/kit/UINavigationController.h"

namespace pf {

class UIImage;
class UIImagePickerController;

enum UIImagePickerControllerSourceType : int {
    UIImagePickerControllerSourceTypePhotoLibrary = 0,
    UIImagePickerControllerSourceTypeCamera = 1,
    UIImagePickerControllerSourceTypeSavedPhotosAlbum = 2,
};

inline constexpr const char* UIImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* UIImagePickerControllerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* UIImagePickerControllerEditedImage = "UIImagePickerControllerEditedImage";
inline constexpr const char* kUTTypeImage = "public.image";

// The picker's delegate. The defaults dismiss the picker (animated), as the platform does for a delegate that
// does not answer.
class UIImagePickerControllerDelegate : public UINavigationControllerDelegate {
public:
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                    const std::shared_ptr<Dictionary>& info);
    virtual void imagePickerControllerDidCancel(UIImagePickerController& picker);
};

// The system image picker, headless: it shows an empty album page titled by its source, and the test picks an
// image (UIDriver::pickImage) or cancels (UIDriver::cancelPicker). Picking hands the delegate an info dictionary
// with the media type "public.image", the original image and, when editing is allowed, the edited image (the same
// picture: no crop is made here). With no delegate, the picker dismisses itself.
class UIImagePickerController : public UINavigationController {
public:
    bool init() override;

    // Every source is available until a test says otherwise.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);
    static void setSourceTypeAvailable(UIImagePickerControllerSourceType type, bool available);
    static void resetSourceTypes();

    UIImagePickerControllerSourceType sourceType() const { return mSourceType; }
    void setSourceType(UIImagePickerControllerSourceType type);
    bool allowsEditing() const { return mAllowsEditing; }
    void setAllowsEditing(bool allows) { mAllowsEditing = allows; }
    const std::vector<std::string>& mediaTypes() const { return mMediaTypes; }
    void setMediaTypes(std::vector<std::string> types) { mMediaTypes = std::move(types); }

    std::weak_ptr<UIImagePickerControllerDelegate> pickerDelegate() const { return mPickerDelegate; }
    // Also the navigation delegate.
    void setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate);

    // The user's choice (the driver's).
    void pickImage(const std::shared_ptr<const UIImage>& image);
    void cancel();

    const char* className() const override { return "UIImagePickerController"; }

private:
    UIImagePickerControllerSourceType mSourceType = UIImagePickerControllerSourceTypePhotoLibrary;
    bool mAllowsEditing = false;
    std::vector<std::string> mMediaTypes{kUTTypeImage};
    std::weak_ptr<UIImagePickerControllerDelegate> mPickerDelegate;
    std::shared_ptr<UIViewController> mAlbum;
};

} // namespace pf
