/*
 * Builds ready-configured buttons, bar button items, text fields, labels and scroll views, shows
 * simple alerts, and composes pictures off screen. The builders that take an action share the
 * small local helpers, which let a missing picture or an empty action pass through as "leave it
 * unset" instead of failing. A titled bar item is made in layers: the button is styled and sized
 * first, then wrapped as the item's custom view. The picture functions return null for unusable
 * sizes before they open a graphics context, so each context begun is also ended. Nothing is
 * remembered between calls.
 */
#include "widgets/controls/AppUtils+Views.h"

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIViewController.h"
#include "widgets/controls/InsetsTextField.h"
#include "widgets/controls/ZRNavBarButton.h"

namespace AppUtils {
namespace {

// An empty name means that no picture is wanted, so it gives null without a lookup. Callers test
// the result before they set a background.
std::shared_ptr<const pf::UIImage> named(const std::string& name) {
    return name.empty() ? nullptr : pf::UIImage::imageNamed(name);
}

// Lets the builders do their size arithmetic without a null test; a null picture measures 0 by 0.
pf::CGSize sizeOf(const std::shared_ptr<const pf::UIImage>& image) {
    return image ? image->size() : pf::CGSizeZero;
}

// An empty action registers nothing, so the control stays silent when touched. The target is
// passed on as a weak pointer, so this helper does not keep it alive.
void fireOnTouchUpInside(pf::UIControl& control, std::weak_ptr<const void> target, pf::UIControl::Action action) {
    if (action) {
        control.addTarget(target, std::move(action), pf::UIControlEventTouchUpInside);
    }
}

// Shared by the builders whose buttons must follow their superview's width and height.
const unsigned kFlexibleSize = pf::UIViewAutoresizingFlexibleWidth | pf::UIViewAutoresizingFlexibleHeight;

} // namespace

std::shared_ptr<pf::UIButton> createButtonWithTitle(const std::string& title, const pf::UIFont& font,
                                                    const std::string& normalImageName,
                                                    const std::string& highlightedImageName,
                                                    std::weak_ptr<const void> target, pf::UIControl::Action action) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    auto normal = named(normalImageName);
    auto highlighted = named(highlightedImageName);
    // The cast drops the fraction: a picture 21 wide gives caps of 10 and leaves 1 point to
    // stretch, one 20 wide gives 9 and leaves 2. Without a normal picture the value is -0.5, which
    // truncates to 0, so the cap does not become negative.
    const pf::CGFloat cap = static_cast<int>((sizeOf(normal).width - 1) * 0.5f);
    const pf::UIEdgeInsets caps = pf::UIEdgeInsetsMake(0, cap, 0, cap);
    if (normal) {
        button->setBackgroundImage(normal->resizableImageWithCapInsets(caps), pf::UIControlStateNormal);
    }
    // The caps measured on the normal picture are used here too, so the two pictures should have
    // the same width for their ends to line up.
    if (highlighted) {
        button->setBackgroundImage(highlighted->resizableImageWithCapInsets(caps), pf::UIControlStateHighlighted);
    }
    fireOnTouchUpInside(*button, std::move(target), std::move(action));
    button->setAutoresizesSubviews(true);
    button->setAutoresizingMask(kFlexibleSize);
    button->titleLabel()->setFont(font);
    button->setTitle(title, pf::UIControlStateNormal);
    // The fitting has to follow the font and title, because both decide the width. The 20 points
    // added below are room beside the title, and the fitted height is discarded for that of the
    // background.
    button->sizeToFit();
    pf::CGRect frame = button->frame();
    frame.size.width += 20;
    frame.size.height = sizeOf(normal).height;
    button->setFrame(frame);
    return button;
}

std::shared_ptr<ZRNavBarButton> createBarButtonWithTitle(const std::string& title, const pf::UIFont& font,
                                                         const std::string& normalImageName,
                                                         const std::string& highlightedImageName,
                                                         std::weak_ptr<const void> target,
                                                         pf::UIControl::Action action) {
    auto button = pf::UIView::create<ZRNavBarButton>();
    auto normal = named(normalImageName);
    auto highlighted = named(highlightedImageName);
    const pf::CGSize size = sizeOf(normal);
    // Half of each dimension, rounded down, is kept fixed on either side: a picture 21 by 31 gets
    // caps of 10 and 15, leaving a 1 by 1 middle to stretch. Both pictures use the caps of the
    // normal one.
    const pf::CGFloat vertical = static_cast<int>(size.height * 0.5f);
    const pf::CGFloat horizontal = static_cast<int>(size.width * 0.5f);
    const pf::UIEdgeInsets caps = pf::UIEdgeInsetsMake(vertical, horizontal, vertical, horizontal);
    if (normal) {
        button->setBackgroundImage(normal->resizableImageWithCapInsets(caps), pf::UIControlStateNormal);
    }
    if (highlighted) {
        button->setBackgroundImage(highlighted->resizableImageWithCapInsets(caps), pf::UIControlStateHighlighted);
    }
    fireOnTouchUpInside(*button, std::move(target), std::move(action));
    button->titleLabel()->setFont(font);
    button->setTitle(title, pf::UIControlStateNormal);
    button->setTitleColor(gColorWhite, pf::UIControlStateNormal);
    button->setTitleColor(pf::UIColor::colorWithRed(158.0f / 255, 218.0f / 255, 1, 1), pf::UIControlStateHighlighted);
    button->setTitleColor(gColorLightGray, pf::UIControlStateDisabled);
    // Measures the title in its final font; the width rule below starts from this result, so the
    // font and title must be set before it.
    button->sizeToFit();
    pf::CGRect frame = button->frame();
    const pf::CGFloat w = frame.size.width;
    // The three cases meet at 64, so a longer title does not give a narrower button: 40 becomes
    // 60, 44 becomes 64, 47 and 50 both become 64, and 60 becomes 74.
    frame.size.width = w <= 44 ? w + 20 : (w <= 50 ? 64 : w + 14);
    // A background 30 high gives a button of 31. With no picture the size is zero, so the fixed 32
    // keeps the button touchable.
    frame.size.height = size.height > 1 ? size.height + 1 : 32;
    button->setFrame(frame);
    return button;
}

std::shared_ptr<pf::UIBarButtonItem> createDefaultBarButtonItemWithTitle(const std::string& title,
                                                                         std::weak_ptr<const void> target,
                                                                         pf::UIControl::Action action) {
    // The two empty names resolve to null pictures, which skips both backgrounds and selects the
    // fallback height.
    auto button = createBarButtonWithTitle(title, gBoldFont16, {}, {}, std::move(target), std::move(action));
    return pf::UIBarButtonItem::createWithCustomView(button);
}

// The frame is taken from the first picture alone and is not fitted afterwards, so neither a long
// title nor a larger highlight picture widens the button. A null first picture gives a button of
// zero size.
std::shared_ptr<pf::UIBarButtonItem> createBarButtonItemWithImage(const std::shared_ptr<const pf::UIImage>& image,
                                                                  const std::shared_ptr<const pf::UIImage>& highlight,
                                                                  const std::optional<std::string>& title,
                                                                  std::weak_ptr<const void> target,
                                                                  pf::UIControl::Action action) {
    const pf::CGSize size = sizeOf(image);
    auto button = pf::UIView::create<ZRNavBarButton>(pf::CGRectMake(0, 0, size.width, size.height));
    // The test is whether a title was passed, not whether it has text: an empty string still takes
    // this branch. As backgrounds the pictures lie beneath the title, whereas a button's
    // foreground image would share the space with it.
    if (title) {
        button->setBackgroundImage(image, pf::UIControlStateNormal);
        button->setBackgroundImage(highlight, pf::UIControlStateHighlighted);
        button->titleLabel()->setFont(gFont13);
        button->setTitle(*title, pf::UIControlStateNormal);
    } else {
        button->setImage(image, pf::UIControlStateNormal);
        button->setImage(highlight, pf::UIControlStateHighlighted);
    }
    fireOnTouchUpInside(*button, std::move(target), std::move(action));
    return pf::UIBarButtonItem::createWithCustomView(button);
}

// Chosen when neither a highlight picture nor a title is passed. With a single picture, the touch
// feedback has to come from the glow, since darkening is switched off.
std::shared_ptr<pf::UIBarButtonItem> createBarButtonItemWithImage(const std::shared_ptr<const pf::UIImage>& image,
                                                                  std::weak_ptr<const void> target,
                                                                  pf::UIControl::Action action) {
    const pf::CGSize size = sizeOf(image);
    auto button = pf::UIView::create<ZRNavBarButton>(pf::CGRectMake(0, 0, size.width, size.height));
    button->setAutoresizesSubviews(true);
    button->setAutoresizingMask(kFlexibleSize);
    button->setImage(image, pf::UIControlStateNormal);
    button->setAdjustsImageWhenHighlighted(false);
    button->setShowsTouchWhenHighlighted(true);
    fireOnTouchUpInside(*button, std::move(target), std::move(action));
    return pf::UIBarButtonItem::createWithCustomView(button);
}

// An absent placeholder leaves the field's own default untouched, which differs from passing an
// empty one. The delegate is taken as a weak pointer, so the caller must keep it alive.
std::shared_ptr<InsetsTextField> createTextField(pf::CGRect frame, const std::string& text,
                                                 const std::optional<std::string>& placeholder, const pf::UIFont& font,
                                                 pf::UIReturnKeyType returnKeyType,
                                                 pf::UIControlContentVerticalAlignment verticalAlignment,
                                                 std::weak_ptr<pf::UITextFieldDelegate> delegate) {
    auto field = pf::UIView::create<InsetsTextField>(frame);
    field->setBorderSpace(10);
    field->setText(text);
    if (placeholder) {
        field->setPlaceholder(*placeholder);
    }
    field->setFont(font);
    field->setContentVerticalAlignment(verticalAlignment);
    field->setClearButtonMode(pf::UITextFieldViewModeWhileEditing);
    field->setAdjustsFontSizeToFitWidth(true);
    field->setBorderStyle(pf::UITextBorderStyleNone);
    field->setReturnKeyType(returnKeyType);
    field->setDelegate(std::move(delegate));
    return field;
}

// Each absent option skips its setter, so the label's own default stays in force; pass a colour
// explicitly when the look must not depend on that default.
std::shared_ptr<pf::UILabel> createLabel(pf::CGRect frame, const std::string& text, pf::UITextAlignment alignment,
                                         const std::optional<pf::UIFont>& font,
                                         const std::optional<pf::UIColor>& textColor,
                                         const std::optional<pf::UIColor>& backgroundColor) {
    auto label = pf::UIView::create<pf::UILabel>(frame);
    label->setText(text);
    label->setTextAlignment(alignment);
    if (font) {
        label->setFont(*font);
    }
    if (textColor) {
        label->setTextColor(*textColor);
    }
    if (backgroundColor) {
        label->setBackgroundColor(*backgroundColor);
    }
    return label;
}

std::shared_ptr<pf::UIButton> createButton(pf::CGRect frame) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setFrame(frame);
    return button;
}

std::shared_ptr<pf::UIImageView> createImgView(const std::string& imageName, pf::CGRect frame) {
    auto view = pf::UIImageView::createWithImage(named(imageName));
    // Set after the picture, so the caller's frame decides the size, whatever the picture
    // measures.
    view->setFrame(frame);
    return view;
}

std::shared_ptr<pf::UIScrollView> createScrollView(pf::CGRect frame, pf::CGSize contentSize, bool pagingEnabled,
                                                   bool showsHorizontalIndicator, bool showsVerticalIndicator,
                                                   const std::shared_ptr<pf::UIScrollViewDelegate>& delegate) {
    auto scroll = pf::UIView::create<pf::UIScrollView>(frame);
    scroll->setContentSize(contentSize);
    scroll->setPagingEnabled(pagingEnabled);
    scroll->setShowsHorizontalScrollIndicator(showsHorizontalIndicator);
    scroll->setShowsVerticalScrollIndicator(showsVerticalIndicator);
    scroll->setDelegate(delegate);
    return scroll;
}

void showAlertView(const std::string& message) {
    // The empty second argument is a weak delegate that points to nothing, so nobody is told when
    // the alert is dismissed.
    showAlertView(message, {});
}

void showAlertView(const std::string& message, std::weak_ptr<pf::UIAlertViewDelegate> delegate) {
    // The empty first argument is the title. If no alert comes back, the call ends quietly and
    // nothing is shown.
    auto alert = pf::UIAlertView::createWithTitle({}, message, std::move(delegate), pf::localizedString("OK_TEXT"));
    if (alert) {
        alert->show();
    }
}

// Searches the whole stack and not just its top, so a controller covered by others still counts.
// Null entries are skipped, and the name must match in full, including case.
bool currentViewController(const pf::UINavigationController* navigationController, const std::string& className) {
    if (!navigationController) {
        return false;
    }
    for (const auto& controller : navigationController->viewControllers()) {
        if (controller && className == controller->className()) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<const pf::UIImage> colorizeImage(const std::shared_ptr<const pf::UIImage>& image,
                                                 const pf::UIColor& color) {
    if (!image) {
        return nullptr;
    }
    const pf::CGSize size = image->size();
    if (size.width <= 0 || size.height <= 0) {
        return nullptr;
    }
    // Not opaque, so whatever lies outside the picture's shape stays transparent.
    pf::UIGraphicsBeginImageContextWithOptions(size, false, 1);
    auto context = pf::UIGraphicsGetCurrentContext();
    const pf::CGRect area = pf::CGRectMake(0, 0, size.width, size.height);
    // Core Graphics draws pictures with y pointing up, while this context has y pointing down.
    // Scaling first and then translating maps y to height - y: in a picture 40 high, 0 goes to 40
    // and 40 to 0. Swapping the two calls would move the drawing out of the context.
    pf::CGContextScaleCTM(context, 1, -1);
    pf::CGContextTranslateCTM(context, 0, -area.size.height);
    // The clip has to be in place before the fill, or the colour would cover the whole rectangle.
    // It stays in force for the picture drawn afterwards.
    pf::CGContextClipToMask(context, area, image->CGImage());
    pf::CGContextSetFillColorWithColor(context, color);
    pf::CGContextFillRect(context, area);
    // Set only after the plain fill. Multiplying keeps the shading: where the picture is opaque,
    // white turns into the colour, black stays black, and a channel of 0.5 over 0.8 gives 0.4.
    pf::CGContextSetBlendMode(context, pf::kCGBlendModeMultiply);
    pf::CGContextDrawImage(context, area, image->CGImage());
    return pf::UIGraphicsEndImageContextTakingImage();
}

// Mind the argument order: the overlay comes first and the base second.
std::shared_ptr<const pf::UIImage> addImage(const std::shared_ptr<const pf::UIImage>& image,
                                            const std::shared_ptr<const pf::UIImage>& toImage, pf::CGRect rect) {
    if (!toImage) {
        return nullptr;
    }
    const pf::CGFloat scale = pf::UIScreen::mainScreen().scale();
    // The context has scale 1, so points are multiplied here to keep the screen's detail. At
    // screen scale 2 a base of 100 by 50 gives a picture of 200 by 100, and an overlay rectangle
    // (10, 5, 20, 20) is drawn at (20, 10, 40, 40).
    const pf::CGSize size = pf::CGSizeMake(toImage->size().width * scale, toImage->size().height * scale);
    if (size.width <= 0 || size.height <= 0) {
        return nullptr;
    }
    pf::UIGraphicsBeginImageContextWithOptions(size, false, 1);
    // The base goes first, so that the overlay lands on top of it. Parts of the overlay beyond the
    // base's edges are cut off by the context.
    toImage->drawInRect(pf::CGRectMake(0, 0, size.width, size.height));
    if (image) {
        image->drawInRect(pf::CGRectMake(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                                         rect.size.height * scale));
    }
    return pf::UIGraphicsEndImageContextTakingImage();
}

// The size is independent of the view's own: the layer is drawn unscaled, so a larger view is cut
// off and a smaller one leaves black around it. A null view gives a plain black picture.
std::shared_ptr<const pf::UIImage> snapshotOfView(pf::UIView* view, pf::CGSize size) {
    if (size.width <= 0 || size.height <= 0) {
        return nullptr;
    }
    pf::UIGraphicsBeginImageContextWithOptions(size, false, 1);
    auto context = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetFillColorWithColor(context, gColorBlack);
    pf::CGContextFillRect(context, pf::CGRectMake(0, 0, size.width, size.height));
    if (view) {
        view->layer()->renderInContext(context);
    }
    return pf::UIGraphicsEndImageContextTakingImage();
}

} // namespace AppUtils
