/*
 * Keeps a button's titles, colours, images and backgrounds in maps keyed by control state and
 * shows the entries that fit the current state. The setters store a value and ask for layout;
 * layoutSubviews() then resolves the values and pushes them into a label and an image view that
 * are made on first need. Image and title are placed as one row, image first, and the two rect
 * methods each measure both parts so that their results fit together. sizeThatFits() uses the same
 * measuring helpers with practically unlimited room.
 */
#include "platform/ui/kit/UIButton.h"

#include <algorithm>

#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

namespace pf {
namespace {

// The state is matched as a whole number, not bit by bit, so a combination of flags without its
// own entry falls back to the normal one even if its single flags have entries. A stored empty
// title or null image counts as found and hides the normal entry; nullopt means that neither entry
// exists.
template <class M> auto lookup(const M& map, unsigned state) -> std::optional<typename M::mapped_type> {
    if (auto it = map.find(state); it != map.end()) {
        return it->second;
    }
    if (auto it = map.find(UIControlStateNormal); it != map.end()) {
        return it->second;
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
    auto button = UIView::create<UIButton>();
    if (button) {
        button->mType = type;
        // Without this entry layoutSubviews() would fall back to white, which is what a custom
        // button gets until a colour is set.
        if (type != UIButtonTypeCustom) {
            button->setTitleColor(UIColor::colorWithRed(0, 122 / 255.f, 1, 1), UIControlStateNormal);
        }
    }
    return button;
}

bool UIButton::initWithFrame(CGRect frame) {
    return UIControl::initWithFrame(frame);
}

// Makes the label on first use, even from const code: titleSizeIn() needs its font, so merely
// measuring a non-empty title adds the subview. The button keeps ownership; the caller gets a
// plain pointer.
UILabel* UIButton::titleLabel() const {
    if (!mTitleLabel) {
        mTitleLabel = UIView::create<UILabel>();
        mTitleLabel->setFont(UIFont::systemFontOfSize(15));
        mTitleLabel->setLineBreakMode(UILineBreakModeMiddleTruncation);
        const_cast<UIButton*>(this)->addSubview(mTitleLabel);
    }
    return mTitleLabel.get();
}

UIImageView* UIButton::imageView() const {
    if (!mImageView) {
        mImageView = UIView::create<UIImageView>();
        // Index 0 puts the image behind the title label, whichever of the two was made first.
        const_cast<UIButton*>(this)->insertSubviewAtIndex(mImageView, 0);
    }
    return mImageView.get();
}

void UIButton::setTitle(const std::string& title, unsigned state) {
    mTitles[state] = title;
    setNeedsLayout();
}

std::optional<std::string> UIButton::titleForState(unsigned state) const {
    return lookup(mTitles, state);
}

std::string UIButton::currentTitle() const {
    return titleForState(state()).value_or("");
}

void UIButton::setTitleColor(const UIColor& color, unsigned state) {
    mTitleColors[state] = color;
    setNeedsLayout();
}

std::optional<UIColor> UIButton::titleColorForState(unsigned state) const {
    return lookup(mTitleColors, state);
}

void UIButton::setTitleShadowColor(const UIColor& color, unsigned state) {
    mShadowColors[state] = color;
    setNeedsLayout();
}

std::optional<UIColor> UIButton::titleShadowColorForState(unsigned state) const {
    return lookup(mShadowColors, state);
}

void UIButton::setImage(std::shared_ptr<const UIImage> image, unsigned state) {
    mImages[state] = std::move(image);
    setNeedsLayout();
}

std::shared_ptr<const UIImage> UIButton::imageForState(unsigned state) const {
    // A missing entry and a stored null image look the same to the caller.
    return lookup(mImages, state).value_or(nullptr);
}

void UIButton::setBackgroundImage(std::shared_ptr<const UIImage> image, unsigned state) {
    mBackgrounds[state] = std::move(image);
    setNeedsLayout();
}

std::shared_ptr<const UIImage> UIButton::backgroundImageForState(unsigned state) const {
    return lookup(mBackgrounds, state).value_or(nullptr);
}

void UIButton::setContentEdgeInsets(UIEdgeInsets insets) {
    mContentInsets = insets;
    setNeedsLayout();
}

void UIButton::setTitleEdgeInsets(UIEdgeInsets insets) {
    mTitleInsets = insets;
    setNeedsLayout();
}

void UIButton::setImageEdgeInsets(UIEdgeInsets insets) {
    mImageInsets = insets;
    setNeedsLayout();
}

// ---- the base rule

CGRect UIButton::backgroundRectForBounds(CGRect bounds) const {
    return bounds;
}

CGRect UIButton::contentRectForBounds(CGRect bounds) const {
    return UIEdgeInsetsInsetRect(bounds, mContentInsets);
}

CGSize UIButton::imageSizeIn(CGRect area) const {
    auto image = currentImage();
    if (!image) {
        return CGSizeZero;
    }
    CGSize s = image->size();
    // Guards the divisions below against a zero size.
    if (s.width <= 0 || s.height <= 0) {
        return CGSizeZero;
    }
    // Scales down to fit and keeps the proportions, but never enlarges. A 40 x 20 image in a 20 x
    // 20 area gets k = 0.5 and becomes 20 x 10. Insets larger than the button can make the area
    // negative; that is taken as 0, so the image shrinks to nothing.
    CGFloat k = std::min<CGFloat>(
        {1, std::max<CGFloat>(0, area.size.width) / s.width, std::max<CGFloat>(0, area.size.height) / s.height});
    return CGSizeMake(s.width * k, s.height * k);
}

CGSize UIButton::titleSizeIn(CGRect area, CGFloat imageWidth) const {
    std::string title = currentTitle();
    if (title.empty()) {
        return CGSizeZero;
    }
    CGSize s = UIStringDrawing::sizeWithFont(title, titleLabel()->font());
    // The image takes its width first and the title gets the rest: text 100 wide in an area of 80
    // beside an image of 30 is cut to 50, and the label then truncates it in the middle.
    s.width = std::max<CGFloat>(0, std::min(s.width, area.size.width - imageWidth));
    s.height = std::max<CGFloat>(0, std::min(s.height, area.size.height));
    return s;
}

namespace {

// Answers the top edge for a part of height `h`. With an area from y = 10 and 44 high, a part 20
// high goes to 10, 34 or 22 for top, bottom or centre. Fill also rewrites `h` to the area's
// height, so callers pass a local variable and read it back.
CGFloat placeY(UIControlContentVerticalAlignment a, CGRect area, CGFloat& h) {
    switch (a) {
    case UIControlContentVerticalAlignmentTop:
        return area.origin.y;
    case UIControlContentVerticalAlignmentBottom:
        return area.origin.y + area.size.height - h;
    case UIControlContentVerticalAlignmentFill:
        h = area.size.height;
        return area.origin.y;
    default:
        return area.origin.y + (area.size.height - h) / 2;
    }
}

} // namespace

CGRect UIButton::imageRectForContentRect(CGRect contentRect) const {
    CGRect area = UIEdgeInsetsInsetRect(contentRect, mImageInsets);
    CGSize image = imageSizeIn(area);
    // The title is measured within its own insets, as titleRectForContentRect() does, so both
    // methods use the same row width. With 100 of room, an image of 20 and a title of 40, centring
    // puts the image at 20 and the title at 40.
    CGSize title = titleSizeIn(UIEdgeInsetsInsetRect(contentRect, mTitleInsets), image.width);
    CGFloat total = image.width + title.width;
    CGFloat x;
    switch (contentHorizontalAlignment()) {
    case UIControlContentHorizontalAlignmentLeft:
    case UIControlContentHorizontalAlignmentFill:
        x = area.origin.x;
        break;
    case UIControlContentHorizontalAlignmentRight:
        x = area.origin.x + area.size.width - total;
        break;
    default:
        x = area.origin.x + (area.size.width - total) / 2;
        break;
    }
    CGFloat h = image.height;
    CGFloat y = placeY(contentVerticalAlignment(), area, h);
    // Vertical fill has set the full height even when there is no image; this makes the rectangle
    // empty again.
    if (image.width <= 0) {
        h = 0;
    }
    return CGRectMake(x, y, image.width, h);
}

CGRect UIButton::titleRectForContentRect(CGRect contentRect) const {
    CGRect area = UIEdgeInsetsInsetRect(contentRect, mTitleInsets);
    CGSize image = imageSizeIn(UIEdgeInsetsInsetRect(contentRect, mImageInsets));
    CGSize title = titleSizeIn(area, image.width);
    CGFloat total = image.width + title.width;
    CGFloat x;
    switch (contentHorizontalAlignment()) {
    case UIControlContentHorizontalAlignmentLeft:
        x = area.origin.x + image.width;
        break;
    case UIControlContentHorizontalAlignmentFill:
        x = area.origin.x + image.width;
        // Horizontal fill stretches the title alone; the image keeps its own width at the left.
        title.width = std::max<CGFloat>(0, area.size.width - image.width);
        break;
    case UIControlContentHorizontalAlignmentRight:
        // The title ends at the right edge, and imageRectForContentRect() starts a whole row width
        // before it, which leaves the image directly to the left when the insets are equal.
        x = area.origin.x + area.size.width - title.width;
        break;
    default:
        x = area.origin.x + (area.size.width - total) / 2 + image.width;
        break;
    }
    CGFloat h = title.height;
    CGFloat y = placeY(contentVerticalAlignment(), area, h);
    // Undoes vertical fill for a missing title. Text squeezed to zero width keeps its height.
    if (title.width <= 0 && currentTitle().empty()) {
        h = 0;
    }
    return CGRectMake(x, y, title.width, h);
}

void UIButton::layoutSubviews() {
    CGRect content = contentRectForBounds(bounds());
    unsigned s = state();
    std::string title = currentTitle();
    // A button that never had a title doesn't get a label here. Once the label exists it is
    // updated even for an empty title, so that old text is cleared and hidden when the state
    // changes. The image view below follows the same rule.
    if (!title.empty() || mTitleLabel) {
        UILabel* label = titleLabel();
        label->setText(title);
        label->setTextColor(titleColorForState(s).value_or(UIColor::whiteColor()));
        label->setShadowColor(titleShadowColorForState(s));
        label->setHidden(title.empty());
        label->setFrame(titleRectForContentRect(content));
    }
    auto image = currentImage();
    if (image || mImageView) {
        UIImageView* view = imageView();
        view->setImage(image);
        view->setHidden(!image);
        view->setFrame(imageRectForContentRect(content));
    }
    // The background has no subview; it becomes the layer's contents, and null is passed on too
    // when the state has none.
    layer()->setContents(backgroundImageForState(s));
}

CGSize UIButton::sizeThatFits(CGSize) const {
    // The offered size is ignored. The area is so large that ordinary images keep their scale and
    // text isn't cut. An image of 20, a title of 40 and content insets of 5 on both sides give a
    // width of 70; title and image insets don't count, and a larger background image raises the
    // result to its own size.
    CGRect huge = CGRectMake(0, 0, 1e6f, 1e6f);
    CGSize image = imageSizeIn(huge);
    CGSize title = titleSizeIn(huge, 0);
    CGFloat w = image.width + title.width + mContentInsets.left + mContentInsets.right;
    CGFloat h = std::max(image.height, title.height) + mContentInsets.top + mContentInsets.bottom;
    if (auto bg = backgroundImageForState(state())) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    return CGSizeMake(w, h);
}

std::string UIButton::description() const {
    std::string d = UIView::description();
    // Inserts before the last character, so the text from UIView must not be empty and should end
    // in its closing mark.
    d.insert(d.size() - 1, "; title = '" + currentTitle() + "'");
    return d;
}

} // namespace pf
