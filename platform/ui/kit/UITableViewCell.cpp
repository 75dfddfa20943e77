/*
 * Builds a table row out of plain views and keeps their stacking, selection look and geometry in
 * step with its state. An initializer has to succeed first, because it creates the labels, image
 * view, content view and separator that the other methods use without a null check. Setters for
 * accessories, the background view and the separator swap or change views and then request layout;
 * layoutSubviews works out the frames afresh from the current state. Selection and highlight
 * changes meet in updateSelectionLooks, which adds or removes the view behind the content. Touches
 * do not select anything here: they are passed to the table, which the cell reaches through
 * mTable.
 */
#include "platform/ui/kit/UITableViewCell.h"

#include <algorithm>
#include <cmath>

#include "platform/device/DeviceProfile.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITouch.h"

namespace pf {

namespace {

// One margin serves the accessory's right edge, the image, the labels and the default separator
// inset, so changing it moves all of them together.
constexpr CGFloat kMargin = 15;
constexpr CGFloat kAccessoryGap = 10;

// Font line heights come in 1/1024 point; adding 1023 before the division rounds up to a whole
// point, so 20480 gives 20 and 20481 gives 21. Rounding down could clip the text.
CGFloat textHeight(const UIFont& font) {
    FontMetrics m = TextMeasurer::shared().metrics(font);
    return CGFloat((m.lineHeight + 1023) / 1024);
}

CGFloat textWidth(const UILabel& label) {
    return UIStringDrawing::sizeWithFont(label.text(), label.font()).width;
}

// The glyph of an accessory type, drawn in its 14 x 11 (checkmark) or 8 x 13 (chevron) box: the checkmark in the
// system's blue (0, 122, 255), the chevron in grey (199, 199, 204), both stroked 2 points wide. The detail buttons
// stay blank.
class AccessoryGlyphView : public UIView {
public:
    // The type alone decides what drawRect strokes, so a change needs a redraw. The view is marked
    // non-opaque because the glyph leaves most of its box unpainted and the row has to show
    // through.
    void setType(UITableViewCellAccessoryType type) {
        mType = type;
        setOpaque(false);
        setNeedsDisplay();
    }
    void drawRect(CGRect) override {
        auto c = UIGraphicsGetCurrentContext();
        // Without a current context there is nothing to draw into.
        if (!c) {
            return;
        }
        const CGRect b = bounds();
        CGContextSetLineWidth(c, 2);
        CGContextSetLineCap(c, kCGLineCapRound);
        CGContextSetLineJoin(c, kCGLineJoinRound);
        CGContextBeginPath(c);
        if (mType == UITableViewCellAccessoryCheckmark) {
            CGContextSetStrokeColorWithColor(c, UIColor::colorWithRed(0, 122 / 255.0f, 1, 1));
            // Points sit 1 in from the box edges, half the stroke width, so the round caps stay
            // inside. In a 14 x 11 box the tick runs (1, 6.05), (4.9, 10), (13, 1).
            CGContextMoveToPoint(c, b.origin.x + 1, b.origin.y + b.size.height * 0.55f);
            CGContextAddLineToPoint(c, b.origin.x + b.size.width * 0.35f, b.origin.y + b.size.height - 1);
            CGContextAddLineToPoint(c, b.origin.x + b.size.width - 1, b.origin.y + 1);
        } else if (mType == UITableViewCellAccessoryDisclosureIndicator) {
            CGContextSetStrokeColorWithColor(c, UIColor::colorWithRed(199 / 255.0f, 199 / 255.0f, 204 / 255.0f, 1));
            // In an 8 x 13 box the chevron runs (1, 1), (7, 6.5), (1, 12).
            CGContextMoveToPoint(c, b.origin.x + 1, b.origin.y + 1);
            CGContextAddLineToPoint(c, b.origin.x + b.size.width - 1, b.origin.y + b.size.height / 2);
            CGContextAddLineToPoint(c, b.origin.x + 1, b.origin.y + b.size.height - 1);
        } else {
            return;
        }
        CGContextStrokePath(c);
    }
    // Listed as the plain view it stands for.
    const char* className() const override { return "UIView"; }

private:
    UITableViewCellAccessoryType mType = UITableViewCellAccessoryNone;
};

// Labels get no background colour, so the selected-background view behind the content view stays
// visible around the text.
std::shared_ptr<UILabel> makeLabel(const UIFont& font, const UIColor& color) {
    auto label = UIView::create<UILabel>();
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(std::nullopt);
    return label;
}

} // namespace

UITableViewCell::UITableViewCell() = default;
UITableViewCell::~UITableViewCell() = default;

bool UITableViewCell::respondsToSetSeparatorInset() {
    return DeviceProfile::current()->systemVersionAtLeast("7.0");
}

// Goes through the virtual style initializer, so a subclass's override runs on this path too. The
// frame is set afterwards because that initializer starts from a fixed 320 x 44.
bool UITableViewCell::initWithFrame(CGRect frame) {
    if (!initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "")) {
        return false;
    }
    setFrame(frame);
    return true;
}

bool UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyle style, const std::string& reuseIdentifier) {
    // The call is qualified on purpose: the cell's own initWithFrame calls this method, so an
    // unqualified call would recurse without end.
    if (!UIView::initWithFrame(CGRectMake(0, 0, 320, 44))) {
        return false;
    }
    mStyle = style;
    mReuseIdentifier = reuseIdentifier;
    setBackgroundColor(UIColor::whiteColor());
    // Writes the field directly instead of calling setSeparatorInset, so mSeparatorInsetSet stays
    // false and this default does not count as an inset set on the cell.
    if (respondsToSetSeparatorInset()) {
        mSeparatorInset = UIEdgeInsetsMake(0, kMargin, 0, 0);
    }
    mContentView = UIView::create(bounds());
    mContentView->setBackgroundColor(std::nullopt);
    addSubview(mContentView);
    // The image view and the labels are created here but not added to the content view; install
    // does that on first access. They must exist even so, since layout and selection use them
    // whether installed or not.
    mImageView = UIView::create<UIImageView>();
    // Value 2 gets bold 12 and the other three named styles get plain 17 just below; bold 17
    // remains only for a style value outside the enum.
    UIFont textFont =
        style == UITableViewCellStyleValue2 ? UIFont::boldSystemFontOfSize(12) : UIFont::boldSystemFontOfSize(17);
    if (style == UITableViewCellStyleDefault || style == UITableViewCellStyleValue1 ||
        style == UITableViewCellStyleSubtitle) {
        textFont = UIFont::systemFontOfSize(17);
    }
    mTextLabel = makeLabel(textFont, UIColor::blackColor());
    if (style == UITableViewCellStyleValue2) {
        mTextLabel->setTextAlignment(UITextAlignmentRight);
        mTextLabel->setTextColor(UIColor::colorWithRed(0, 0.478f, 1, 1));
    }
    // The default style leaves mDetailTextLabel null. Layout relies on this split: its three other
    // style cases use the detail label without checking it.
    if (style != UITableViewCellStyleDefault) {
        UIFont detailFont = style == UITableViewCellStyleSubtitle ? UIFont::systemFontOfSize(12)
                            : style == UITableViewCellStyleValue2 ? UIFont::boldSystemFontOfSize(15)
                                                                  : UIFont::systemFontOfSize(17);
        UIColor detailColor = style == UITableViewCellStyleValue1 ? UIColor::colorWithRed(0.556f, 0.556f, 0.576f, 1)
                                                                  : UIColor::blackColor();
        mDetailTextLabel = makeLabel(detailFont, detailColor);
    }
    mSeparator = UIView::create();
    // Stays hidden until setTableSeparator shows it, and while hidden it takes no height from the
    // content view.
    mSeparator->setHidden(true);
    addSubview(mSeparator);
    return true;
}

// Adds the view only when it has no superview, so repeated access is cheap and a view moved
// elsewhere is not pulled back. One that was removed from its superview returns to the content
// view on the next access.
void UITableViewCell::install(UIView& view) {
    if (view.superview() == nullptr) {
        mContentView->addSubview(std::static_pointer_cast<UIView>(view.shared_from_this()));
        setNeedsLayout();
    }
}

// This getter changes the view tree. Code inside the class uses mTextLabel directly, so that
// layout or highlighting does not install a label nobody asked for.
UILabel* UITableViewCell::textLabel() {
    install(*mTextLabel);
    return mTextLabel.get();
}

UILabel* UITableViewCell::detailTextLabel() {
    if (!mDetailTextLabel) {
        return nullptr;
    }
    install(*mDetailTextLabel);
    return mDetailTextLabel.get();
}

UIImageView* UITableViewCell::imageView() {
    install(*mImageView);
    return mImageView.get();
}

// Uses the two-argument virtual setters, so subclass overrides also see the reset.
void UITableViewCell::prepareForReuse() {
    hideDeleteButton();
    setHighlighted(false, false);
    setSelected(false, false);
}

// ---- accessories and backgrounds

CGSize UITableViewCell::accessorySize() const {
    switch (mAccessoryType) {
    case UITableViewCellAccessoryDisclosureIndicator:
        return CGSizeMake(8, 13);
    case UITableViewCellAccessoryCheckmark:
        return CGSizeMake(14, 11);
    case UITableViewCellAccessoryDetailButton:
    case UITableViewCellAccessoryDetailDisclosureButton:
        return CGSizeMake(22, 22);
    default:
        return CGSizeZero;
    }
}

// The glyph is built even while a custom accessory view is set, but is then left out of the view
// tree; setAccessoryView puts it in once the custom view is cleared.
void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    if (type == mAccessoryType) {
        return;
    }
    // Must be stored before accessorySize is called below, which reads the member and not the
    // parameter.
    mAccessoryType = type;
    if (mTypeAccessory) {
        mTypeAccessory->removeFromSuperview();
        mTypeAccessory.reset();
    }
    if (type != UITableViewCellAccessoryNone) {
        CGSize size = accessorySize();
        auto glyph = UIView::create<AccessoryGlyphView>(CGRectMake(0, 0, size.width, size.height));
        glyph->setBackgroundColor(std::nullopt);
        glyph->setType(type);
        mTypeAccessory = glyph;
        if (!mAccessoryView) {
            insertSubviewAboveSubview(mTypeAccessory, mContentView.get());
        }
    }
    setNeedsLayout();
}

// The type's glyph is only detached, not dropped, when a custom view takes over. Passing null
// therefore brings it back without rebuilding it.
void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view) {
    if (view == mAccessoryView) {
        return;
    }
    if (mAccessoryView) {
        mAccessoryView->removeFromSuperview();
    }
    mAccessoryView = std::move(view);
    if (mAccessoryView) {
        if (mTypeAccessory) {
            mTypeAccessory->removeFromSuperview();
        }
        insertSubviewAboveSubview(mAccessoryView, mContentView.get());
    } else if (mTypeAccessory) {
        insertSubviewAboveSubview(mTypeAccessory, mContentView.get());
    }
    setNeedsLayout();
}

void UITableViewCell::setBackgroundView(std::shared_ptr<UIView> view) {
    if (view == mBackgroundView) {
        return;
    }
    if (mBackgroundView) {
        mBackgroundView->removeFromSuperview();
    }
    mBackgroundView = std::move(view);
    if (mBackgroundView) {
        // Index 0 puts it behind the selected-background view as well, so a selection covers it.
        insertSubviewAtIndex(mBackgroundView, 0);
    }
    setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view) {
    if (view == mSelectedBackgroundView) {
        return;
    }
    // The old view has to leave before the pointer is replaced: updateSelectionLooks only knows
    // the current views and would leave it stranded in the cell. The superview test spares a view
    // that now belongs to another parent.
    if (mSelectedBackgroundView && mSelectedBackgroundView->superview() == this) {
        mSelectedBackgroundView->removeFromSuperview();
    }
    mSelectedBackgroundView = std::move(view);
    updateSelectionLooks();
}

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style) {
    mSelectionStyle = style;
    updateSelectionLooks();
}

// The animated argument is ignored here; the new look applies at once.
void UITableViewCell::setSelected(bool selected, bool) {
    mSelected = selected;
    updateSelectionLooks();
}

void UITableViewCell::setHighlighted(bool highlighted, bool) {
    mHighlighted = highlighted;
    updateSelectionLooks();
}

// Brings the view tree in line with the flags and can be called repeatedly. With no view of its
// own, a selected cell gets the grey one; on deselection shown is null, so the loop removes the
// grey view. A view set by the caller is instead removed by the last branch.
void UITableViewCell::updateSelectionLooks() {
    bool on = (mSelected || mHighlighted) && mSelectionStyle != UITableViewCellSelectionStyleNone;
    // The selected-background view: the cell's own, else a plain grey one.
    std::shared_ptr<UIView> shown = mSelectedBackgroundView;
    if (!shown && on) {
        if (!mDefaultSelectedBackground) {
            mDefaultSelectedBackground = UIView::create();
            mDefaultSelectedBackground->setBackgroundColor(UIColor::colorWithWhite(0.85f, 1));
        }
        shown = mDefaultSelectedBackground;
    }
    for (auto* v : {mSelectedBackgroundView.get(), mDefaultSelectedBackground.get()}) {
        if (v && v != shown.get() && v->superview() == this) {
            v->removeFromSuperview();
        }
    }
    if (shown) {
        if (on && shown->superview() != this) {
            insertSubviewBelowSubview(shown, mContentView.get());
            // Framed right here because layoutSubviews skips selection backgrounds that are not in
            // the cell, and inserting one requests no layout in this method.
            shown->setFrame(bounds());
        } else if (!on && shown->superview() == this) {
            shown->removeFromSuperview();
        }
    }
    mTextLabel->setHighlighted(on);
    if (mDetailTextLabel) {
        mDetailTextLabel->setHighlighted(on);
    }
    mImageView->setHighlighted(on);
}

// The flag sets an inset given through this setter apart from the one the initializer filled in.
void UITableViewCell::setSeparatorInset(UIEdgeInsets inset) {
    mSeparatorInset = inset;
    mSeparatorInsetSet = true;
    setNeedsLayout();
}

// Without a colour the line falls back to light grey. Layout is needed because showing or hiding
// the line changes the content height.
void UITableViewCell::setTableSeparator(bool shown, const std::optional<UIColor>& color) {
    mSeparator->setHidden(!shown);
    mSeparator->setBackgroundColor(color ? color : UIColor::colorWithRed(0.78f, 0.78f, 0.8f, 1));
    setNeedsLayout();
}

// ---- delete confirmation

void UITableViewCell::showDeleteButton(const std::string& title, std::function<void()> action) {
    // Clears an earlier button first, so a second call replaces it instead of stacking another. It
    // must precede the next line, since hiding resets the flag.
    hideDeleteButton();
    mShowingDeleteConfirmation = true;
    mDeleteButton = UIButton::buttonWithType(UIButtonTypeCustom);
    mDeleteButton->setTitle(title, UIControlStateNormal);
    mDeleteButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    mDeleteButton->setBackgroundColor(UIColor::redColor());
    mDeleteButton->addAction([action](UIControl&, UIEvent*) { action(); }, UIControlEventTouchUpInside);
    addSubview(mDeleteButton);
    setNeedsLayout();
    // The button gets its frame only in layoutSubviews; forcing the pass now means it is already
    // in place when this returns.
    layoutIfNeeded();
}

// Also works when no button shows. The requested layout finds no button and moves the content view
// back to x = 0.
void UITableViewCell::hideDeleteButton() {
    mShowingDeleteConfirmation = false;
    if (mDeleteButton) {
        mDeleteButton->removeFromSuperview();
        mDeleteButton.reset();
    }
    setNeedsLayout();
}

// ---- layout

void UITableViewCell::layoutSubviews() {
    const CGRect b = bounds();
    // One device pixel in points: 0.5 at scale 2, which leaves a 44-point row with a separator
    // 43.5 points of content.
    const CGFloat hairline = 1 / UIScreen::mainScreen().scale();
    const bool separator = !mSeparator->isHidden();
    if (mBackgroundView) {
        mBackgroundView->setFrame(b);
    }
    for (auto* v : {mSelectedBackgroundView.get(), mDefaultSelectedBackground.get()}) {
        if (v && v->superview() == this) {
            v->setFrame(b);
        }
    }
    CGFloat contentHeight = separator ? b.size.height - hairline : b.size.height;
    CGFloat contentWidth = b.size.width;
    UIView* accessory = mAccessoryView ? mAccessoryView.get() : mTypeAccessory.get();
    if (accessory) {
        // The size is read from the view's current frame and kept, so a custom accessory must be
        // sized by its owner. A checkmark in a 320-point row with 43.5 points of content lands at
        // x = 291, y = 16, and the content becomes 281 wide.
        CGSize size = accessory->frame().size;
        CGFloat x = b.size.width - kMargin - size.width;
        accessory->setFrame(CGRectMake(x, std::floor((contentHeight - size.height) / 2), size.width, size.height));
        contentWidth = x - kAccessoryGap;
    }
    CGFloat shift = 0;
    if (mDeleteButton) {
        CGFloat w =
            UIStringDrawing::sizeWithFont(mDeleteButton->currentTitle(), UIFont::systemFontOfSize(17)).width + 30;
        mDeleteButton->setFrame(CGRectMake(b.size.width - w, 0, w, contentHeight));
        shift = w;
    }
    // The content view slides but keeps its width, so the labels do not reflow. With an 80-point
    // button in a 320-point row, the button starts at 240 and the content at -80.
    mContentView->setFrame(CGRectMake(-shift, 0, contentWidth, contentHeight));
    if (accessory && shift > 0) {
        CGRect f = accessory->frame();
        // The offset does not build up over repeated passes, because the accessory's unshifted
        // frame was set again earlier in this same pass.
        accessory->setFrame(CGRectOffset(f, -shift, 0));
    }
    if (separator) {
        mSeparator->setFrame(CGRectMake(mSeparatorInset.left, b.size.height - hairline,
                                        b.size.width - mSeparatorInset.left - mSeparatorInset.right, hairline));
        // Subviews inserted since the separator was added would otherwise lie above it.
        bringSubviewToFront(mSeparator.get());
    }

    // Labels in the content view.
    const CGFloat cw = contentWidth, ch = contentHeight;
    CGFloat x = kMargin;
    if (auto image = mImageView->image()) {
        CGSize size = image->size();
        mImageView->setFrame(CGRectMake(kMargin, std::floor((ch - size.height) / 2), size.width, size.height));
        // An image is not scaled. One 30 points wide puts the text at x = 60, which leaves 245
        // points of room in a 320-point content view.
        x = kMargin + size.width + kMargin;
    } else {
        mImageView->setFrame(CGRectZero);
    }
    // Clamped so that a narrow cell or a wide image gives empty labels instead of negative widths.
    const CGFloat room = std::max<CGFloat>(0, cw - x - kMargin);
    switch (mStyle) {
    case UITableViewCellStyleDefault:
        mTextLabel->setFrame(CGRectMake(x, 0, room, ch));
        break;
    case UITableViewCellStyleSubtitle: {
        CGFloat h1 = textHeight(mTextLabel->font()), h2 = textHeight(mDetailTextLabel->font());
        // With 43.5 points of content and text heights of 21 and 15, top is 3 and the detail
        // starts at 24. A pair taller than the content gives a negative top and spills over both
        // edges.
        CGFloat top = std::floor((ch - h1 - h2) / 2);
        mTextLabel->setFrame(CGRectMake(x, top, room, h1));
        mDetailTextLabel->setFrame(CGRectMake(x, top + h1, room, h2));
        break;
    }
    case UITableViewCellStyleValue1: {
        CGFloat h1 = textHeight(mTextLabel->font()), h2 = textHeight(mDetailTextLabel->font());
        // The text label takes its width first and the detail gets what is left. With 290 points
        // of room, a 200-point text leaves 90 for a 120-point detail, and the two then meet
        // without a gap.
        CGFloat w1 = std::min(room, textWidth(*mTextLabel));
        CGFloat w2 = std::min(room - w1, textWidth(*mDetailTextLabel));
        w2 = std::max<CGFloat>(0, w2);
        mTextLabel->setFrame(CGRectMake(x, std::floor((ch - h1) / 2), w1, h1));
        mDetailTextLabel->setFrame(CGRectMake(cw - kMargin - w2, std::floor((ch - h2) / 2), w2, h2));
        break;
    }
    case UITableViewCellStyleValue2: {
        CGFloat h1 = textHeight(mTextLabel->font()), h2 = textHeight(mDetailTextLabel->font());
        mTextLabel->setFrame(CGRectMake(x, std::floor((ch - h1) / 2), 67, h1));
        // The fixed 67-point column plus a 6-point gap lines the details up across rows. Without
        // an image, dx is 88, giving 217 points of detail width in a 320-point content view.
        CGFloat dx = x + 73;
        mDetailTextLabel->setFrame(
            CGRectMake(dx, std::floor((ch - h2) / 2), std::max<CGFloat>(0, cw - dx - kMargin), h2));
        break;
    }
    }
}

// ---- touches: selection

void UITableViewCell::touchesBegan(UITouch&, UIEvent*) {
    mTouchInside = true;
    if (mTable) {
        mTable->cellTouchBegan(*this);
    }
}

void UITableViewCell::touchesMoved(UITouch& touch, UIEvent*) {
    mTouchInside = CGRectContainsPoint(bounds(), touch.locationInView(this));
}

void UITableViewCell::touchesEnded(UITouch& touch, UIEvent*) {
    bool inside = CGRectContainsPoint(bounds(), touch.locationInView(this));
    if (mTable) {
        // The table's handler may drop the last other reference to this cell, for instance by
        // replacing its rows; this one keeps the object alive until the call has returned.
        auto keep = shared_from_this();
        mTable->cellTouchEnded(*this, inside);
    }
}

void UITableViewCell::touchesCancelled(UITouch&, UIEvent*) {
    if (mTable) {
        auto keep = shared_from_this();
        // A cancelled touch is reported like one that ended outside the cell, wherever the finger
        // was, so the table still gets an end for the touch it saw begin.
        mTable->cellTouchEnded(*this, false);
    }
}

} // namespace pf
