/*
 * Stands in for the system's image choice: the album page is a plain controller with a title, and
 * the choice arrives through pickImage or cancel. Both report to the weakly held delegate and fall
 * back to dismissing the picker when the delegate is gone. Source availability is kept apart from
 * the pickers, in one process-wide set, so a change made there lasts until it is undone or
 * resetSourceTypes runs.
 */
#include "platform/ui/kit/UIImagePickerController.h"

#include <set>

#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {
namespace {

// Holds the exceptions, so an empty set means that all sources are available.
std::set<int>& unavailable() {
    static std::set<int> s;
    return s;
}

const char* sourceTitle(UIImagePickerControllerSourceType type) {
    switch (type) {
    case UIImagePickerControllerSourceTypeCamera:
        return "Camera";
    case UIImagePickerControllerSourceTypeSavedPhotosAlbum:
        return "Camera Roll";
    default:
        return "Photos";
    }
}

} // namespace

void UIImagePickerControllerDelegate::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIImagePickerController& picker, const std::shared_ptr<Dictionary>&) {
    picker.dismissViewControllerAnimated(true);
}

void UIImagePickerControllerDelegate::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    // Relies on the enum running from 0 to 2 without gaps: a value such as 3 is refused here,
    // whatever the set holds.
    if (type < UIImagePickerControllerSourceTypePhotoLibrary ||
        type > UIImagePickerControllerSourceTypeSavedPhotosAlbum) {
        return false;
    }
    return unavailable().count(type) == 0;
}

void UIImagePickerController::setSourceTypeAvailable(UIImagePickerControllerSourceType type, bool available) {
    if (available) {
        unavailable().erase(type);
    } else {
        unavailable().insert(type);
    }
}

void UIImagePickerController::resetSourceTypes() {
    unavailable().clear();
}

bool UIImagePickerController::init() {
    if (!UINavigationController::init()) {
        return false;
    }
    mAlbum = UIViewController::create();
    // Picks up a source type set before init, when there was no album to title.
    mAlbum->setTitle(sourceTitle(mSourceType));
    setViewControllers({mAlbum}, false);
    return true;
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType type) {
    mSourceType = type;
    if (mAlbum) {
        mAlbum->setTitle(sourceTitle(type));
    }
}

void UIImagePickerController::setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) {
    // Kept separately because the base class knows the delegate only as a navigation delegate.
    // Locking an expired pointer gives null, so the base is then handed an empty one.
    mPickerDelegate = delegate;
    UINavigationController::setDelegate(std::weak_ptr<UINavigationControllerDelegate>(delegate.lock()));
}

void UIImagePickerController::pickImage(const std::shared_ptr<const UIImage>& image) {
    // The delegate may dismiss the picker and drop the last outside reference to it; this one
    // keeps it alive until the call returns.
    auto keep = selfRef();
    auto info = MutableDictionary::create();
    info->setObject(String::create(kUTTypeImage), String::create(UIImagePickerControllerMediaType));
    // Without an image the delegate is still told of a finished pick, with an info that holds the
    // media type alone.
    if (image) {
        // The cast drops const to fit Id and copies no pixels: both image keys refer to the
        // caller's own object.
        Id picture = std::const_pointer_cast<UIImage>(image);
        info->setObject(picture, String::create(UIImagePickerControllerOriginalImage));
        if (mAllowsEditing) {
            info->setObject(picture, String::create(UIImagePickerControllerEditedImage));
        }
    }
    if (auto delegate = mPickerDelegate.lock()) {
        delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    } else {
        dismissViewControllerAnimated(true);
    }
}

void UIImagePickerController::cancel() {
    auto keep = selfRef();
    if (auto delegate = mPickerDelegate.lock()) {
        delegate->imagePickerControllerDidCancel(*this);
    } else {
        dismissViewControllerAnimated(true);
    }
}

} // namespace pf
