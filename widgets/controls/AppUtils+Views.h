#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/base/UIFont.h"
#include "platform/ui/base/UIText.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UITextInput.h"

namespace pf {
class UIAlertViewDelegate;
class UIBarButtonItem;
class UIButton;
class UIImage;
class UIImageView;
class UILabel;
class UINavigationController;
class UIScrollView;
class UIScrollViewDelegate;
class UITextFieldDelegate;
class UIView;
} // namespace pf

class InsetsTextField;
class ZRNavBarButton;

// The app's helpers that make views, show alerts and draw pictures (those that need no view are in
// widgets/util/AppUtils.h). Main thread. Every object is handed back to the caller to keep; a missing picture name
// or picture leaves that look unset, and its size counts as zero.
namespace AppUtils {

// A plain button on two stretchable backgrounds (caps of (normal width - 1) / 2 on the left and right; the
// highlighted one only when that picture exists), the font and title given, firing the action on touch-up inside;
// sized to fit, then 20 points wider and as high as the normal background.
std::shared_ptr<pf::UIButton> createButtonWithTitle(const std::string& title, const pf::UIFont& font,
                                                    const std::string& normalImageName,
                                                    const std::string& highlightedImageName,
                                                    std::weak_ptr<const void> target, pf::UIControl::Action action);

// A navigation-bar button in the app's look: backgrounds stretched about their middle, titles white (light blue
// highlighted, light grey disabled). Its fitted width w becomes w + 20 up to 44, 64 up to 50, else w + 14; its
// height the normal background's plus 1, or 32 points without one (or with one of at most 1 point).
std::shared_ptr<ZRNavBarButton> createBarButtonWithTitle(const std::string& title, const pf::UIFont& font,
                                                         const std::string& normalImageName,
                                                         const std::string& highlightedImageName,
                                                         std::weak_ptr<const void> target,
                                                         pf::UIControl::Action action);

// A bar button item around such a button titled in bold 16, without backgrounds (so 32 points high).
std::shared_ptr<pf::UIBarButtonItem> createDefaultBarButtonItemWithTitle(const std::string& title,
                                                                         std::weak_ptr<const void> target,
                                                                         pf::UIControl::Action action);

// A bar button item around a navigation-bar button as large as the first picture. With a title the two pictures
// are its backgrounds and the title is drawn in 13 points; without one they are its pictures.
std::shared_ptr<pf::UIBarButtonItem> createBarButtonItemWithImage(const std::shared_ptr<const pf::UIImage>& image,
                                                                  const std::shared_ptr<const pf::UIImage>& highlight,
                                                                  const std::optional<std::string>& title,
                                                                  std::weak_ptr<const void> target,
                                                                  pf::UIControl::Action action);

// A bar button item around a navigation-bar button of the picture's size that stretches with its bar item, shows
// the picture undarkened and glows when touched.
std::shared_ptr<pf::UIBarButtonItem> createBarButtonItemWithImage(const std::shared_ptr<const pf::UIImage>& image,
                                                                  std::weak_ptr<const void> target,
                                                                  pf::UIControl::Action action);

// A text field kept 10 points off its left edge (and 38 off its right), borderless, shrinking its font to fit, with
// a clear button while editing.
std::shared_ptr<InsetsTextField> createTextField(pf::CGRect frame, const std::string& text,
                                                 const std::optional<std::string>& placeholder, const pf::UIFont& font,
                                                 pf::UIReturnKeyType returnKeyType,
                                                 pf::UIControlContentVerticalAlignment verticalAlignment,
                                                 std::weak_ptr<pf::UITextFieldDelegate> delegate);

// A label with the frame, text and alignment; the font and the two colours only when given.
std::shared_ptr<pf::UILabel> createLabel(pf::CGRect frame, const std::string& text, pf::UITextAlignment alignment,
                                         const std::optional<pf::UIFont>& font,
                                         const std::optional<pf::UIColor>& textColor,
                                         const std::optional<pf::UIColor>& backgroundColor);

std::shared_ptr<pf::UIButton> createButton(pf::CGRect frame);
// An image view with the frame showing the named picture (none when it is missing).
std::shared_ptr<pf::UIImageView> createImgView(const std::string& imageName, pf::CGRect frame);
std::shared_ptr<pf::UIScrollView> createScrollView(pf::CGRect frame, pf::CGSize contentSize, bool pagingEnabled,
                                                   bool showsHorizontalIndicator, bool showsVerticalIndicator,
                                                   const std::shared_ptr<pf::UIScrollViewDelegate>& delegate);

// Shows at once an alert without a title, with the message and one button, "OK_TEXT" localized.
void showAlertView(const std::string& message);
void showAlertView(const std::string& message, std::weak_ptr<pf::UIAlertViewDelegate> delegate);

// Whether a controller of the navigation controller is of exactly the class named (its className(); a subclass
// answers its own name, so it does not match). False without a navigation controller.
bool currentViewController(const pf::UINavigationController* navigationController, const std::string& className);

// The picture's shape filled with the colour and the picture multiplied over it, at scale 1. Null without a picture.
std::shared_ptr<const pf::UIImage> colorizeImage(const std::shared_ptr<const pf::UIImage>& image,
                                                 const pf::UIColor& color);
// The base picture (`toImage`) with `image` drawn into the rectangle (in points), as a picture at scale 1 of the
// base's size times the screen scale. Null without a base picture; without `image`, the base alone.
std::shared_ptr<const pf::UIImage> addImage(const std::shared_ptr<const pf::UIImage>& image,
                                            const std::shared_ptr<const pf::UIImage>& toImage, pf::CGRect rect);
// The view's layer drawn on black, in a picture of the size given (scale 1). Null for an empty size.
std::shared_ptr<const pf::UIImage> snapshotOfView(pf::UIView* view, pf::CGSize size);

} // namespace AppUtils
