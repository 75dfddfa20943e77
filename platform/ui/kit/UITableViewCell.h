#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UIView.h"

namespace pf {

class UIButton;
class UIImageView;
class UILabel;
class UITableView;

enum UITableViewCellStyle : int {
    UITableViewCellStyleDefault = 0,
    UITableViewCellStyleValue1,
    UITableViewCellStyleValue2,
    UITableViewCellStyleSubtitle,
};

enum UITableViewCellSelectionStyle : int {
    UITableViewCellSelectionStyleNone = 0,
    UITableViewCellSelectionStyleBlue,
    UITableViewCellSelectionStyleGray,
    UITableViewCellSelectionStyleDefault,
};

enum UITableViewCellAccessoryType : int {
    UITableViewCellAccessoryNone = 0,
    UITableViewCellAccessoryDisclosureIndicator,
    UITableViewCellAccessoryDetailDisclosureButton,
    UITableViewCellAccessoryCheckmark,
    UITableViewCellAccessoryDetailButton,
};

enum UITableViewCellEditingStyle : int {
    UITableViewCellEditingStyleNone = 0,
    UITableViewCellEditingStyleDelete,
    UITableViewCellEditingStyleInsert,
};

enum UITableViewCellStateMask : unsigned {
    UITableViewCellStateDefaultMask = 0,
    UITableViewCellStateShowingEditControlMask = 1 << 0,
    UITableViewCellStateShowingDeleteConfirmationMask = 1 << 1,
};

// A row of a table. Its subviews, back to front: the background view, the selected-background view (shown while
// selected or highlighted, unless the selection style is none), the content view, the accessory, the delete button
// while it shows, and the separator line its table gives it.
//
// Layout (w x h the cell's size; s the screen scale):
// - the separator, when the table draws one, is 1/s high at the bottom, inset by the separator inset's left and
//   right; it takes 1/s off the content view's height;
// - an accessory (the accessory view, or the type's own: disclosure 8x13, checkmark 14x11, detail button 22x22,
//   detail disclosure 22x22) sits 15 points from the right edge, centred vertically; the content view then ends
//   10 points before it (a disclosure indicator leaves 287 of 320 points);
// - in the content view (cw x ch), x0 = 15, or 15 past the image's right edge when the image view holds an image
//   (the image at 15, centred vertically, its own size); text height t = the label font's whole-point text height:
//   - default: text label (x0, 0, cw - x0 - 15, ch);
//   - subtitle: text (17 pt) over detail (12 pt), the pair centred vertically (top rounded down), both
//     cw - x0 - 15 wide;
//   - value 1: text label at x0, as wide as its text, centred vertically; detail label (17 pt, grey) as wide as
//     its text, ending 15 points before the content's right edge;
//   - value 2: text label (x0, centred, 67 wide, 12 pt bold, right-aligned); detail label from x0 + 73 to 15 points
//     before the right edge.
// - while the delete confirmation shows, the content view moves left by the button's width (its title in 17 pt
//   plus 30 points) and the button fills the right edge.
class UITableViewCell : public UIView {
public:
    static std::shared_ptr<UITableViewCell> create(UITableViewCellStyle style, const std::string& reuseIdentifier) {
        return create<UITableViewCell>(style, reuseIdentifier);
    }
    template <class T>
    static std::shared_ptr<T> create(UITableViewCellStyle style, const std::string& reuseIdentifier) {
        auto cell = std::make_shared<T>();
        if (!cell->initWithStyleReuseIdentifier(style, reuseIdentifier)) {
            return nullptr;
        }
        return cell;
    }
    UITableViewCell();
    ~UITableViewCell() override;
    // Chained by subclasses; false fails creation.
    virtual bool initWithStyleReuseIdentifier(UITableViewCellStyle style, const std::string& reuseIdentifier);
    bool initWithFrame(CGRect frame) override;

    UITableViewCellStyle style() const { return mStyle; }
    const std::string& reuseIdentifier() const { return mReuseIdentifier; }
    // Called by dequeueReusableCellWithIdentifier before the cell is handed out again: it leaves the selected and
    // highlighted state and the delete confirmation, and keeps everything else (texts, images, subviews) as it was.
    virtual void prepareForReuse();

    UIView* contentView() const { return mContentView.get(); }
    // The labels and the image view join the content view when first asked for, so a cell that never uses them
    // has only its own subviews there.
    UILabel* textLabel();
    // Null in the default style.
    UILabel* detailTextLabel();
    UIImageView* imageView();

    UITableViewCellAccessoryType accessoryType() const { return mAccessoryType; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    std::shared_ptr<UIView> accessoryView() const { return mAccessoryView; }
    // Takes the place of the accessory type's view.
    void setAccessoryView(std::shared_ptr<UIView> view);

    std::shared_ptr<UIView> backgroundView() const { return mBackgroundView; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    std::shared_ptr<UIView> selectedBackgroundView() const { return mSelectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<UIView> view);

    UITableViewCellSelectionStyle selectionStyle() const { return mSelectionStyle; }
    void setSelectionStyle(UITableViewCellSelectionStyle style);
    bool isSelected() const { return mSelected; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return mHighlighted; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);

    // The table's, unless the cell sets its own.
    UIEdgeInsets separatorInset() const { return mSeparatorInset; }
    void setSeparatorInset(UIEdgeInsets inset);
    // Whether the cell answers setSeparatorInset (systems from 7.0 on).
    static bool respondsToSetSeparatorInset();

    // The edit state: willTransitionToState before the change, didTransitionToState once it has shown.
    virtual void willTransitionToState(unsigned state) { (void)state; }
    virtual void didTransitionToState(unsigned state) { (void)state; }
    bool showingDeleteConfirmation() const { return mShowingDeleteConfirmation; }
    // The delete button while it shows, else null.
    UIButton* deleteConfirmationButton() const { return mDeleteButton.get(); }

    // The line under the cell, drawn for its table (hidden when the table draws none).
    UIView* separatorView() const { return mSeparator.get(); }

    void layoutSubviews() override;
    void touchesBegan(UITouch& touch, UIEvent* event) override;
    void touchesMoved(UITouch& touch, UIEvent* event) override;
    void touchesEnded(UITouch& touch, UIEvent* event) override;
    void touchesCancelled(UITouch& touch, UIEvent* event) override;
    const char* className() const override { return "UITableViewCell"; }

private:
    friend class UITableView;
    void updateSelectionLooks();
    void install(UIView& view);
    CGSize accessorySize() const;
    // Table side.
    void setTableSeparator(bool shown, const std::optional<UIColor>& color);
    void showDeleteButton(const std::string& title, std::function<void()> action);
    void hideDeleteButton();

    UITableViewCellStyle mStyle = UITableViewCellStyleDefault;
    std::string mReuseIdentifier;
    std::shared_ptr<UIView> mContentView;
    std::shared_ptr<UILabel> mTextLabel;
    std::shared_ptr<UILabel> mDetailTextLabel;
    std::shared_ptr<UIImageView> mImageView;
    UITableViewCellAccessoryType mAccessoryType = UITableViewCellAccessoryNone;
    std::shared_ptr<UIView> mAccessoryView;
    std::shared_ptr<UIView> mTypeAccessory; // the accessory type's own view
    std::shared_ptr<UIView> mBackgroundView;
    std::shared_ptr<UIView> mSelectedBackgroundView;
    std::shared_ptr<UIView> mDefaultSelectedBackground;
    UITableViewCellSelectionStyle mSelectionStyle = UITableViewCellSelectionStyleDefault;
    bool mSelected = false;
    bool mHighlighted = false;
    UIEdgeInsets mSeparatorInset;
    bool mSeparatorInsetSet = false;
    std::shared_ptr<UIView> mSeparator;
    bool mShowingDeleteConfirmation = false;
    std::shared_ptr<UIButton> mDeleteButton;
    bool mTouchInside = false;
    UITableView* mTable = nullptr;         // set by the table while the cell shows one of its rows
    const UITableView* mMadeFor = nullptr; // the table that first showed it
};

} // namespace pf
