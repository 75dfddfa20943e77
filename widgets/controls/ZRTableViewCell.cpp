/*
 * Keeps a cell's background layers in agreement as tints are set and as selection comes and goes.
 * The initializers fix mPlainStyle for the cell's life. In a plain cell mContentColor remembers
 * the content view's colour while that view is clear, and updateContentBackground() chooses
 * between the two after a change of tint, selection or highlight.
 */
#include "widgets/controls/ZRTableViewCell.h"

#include "app/globals/ZRGlobals.h"

namespace {

std::optional<bool>& plainStyleFlag() {
    static std::optional<bool> flag;
    return flag;
}

std::shared_ptr<pf::UIView> clippingView(const pf::UIColor& color) {
    auto view = pf::UIView::create(pf::CGRectZero);
    view->setClipsToBounds(true);
    view->setBackgroundColor(color);
    return view;
}

} // namespace

bool ZRTableViewCell::plainStyleByDefault() {
    auto& flag = plainStyleFlag();
    if (!flag) {
        flag = pf::UITableViewCell::respondsToSetSeparatorInset();
    }
    return *flag;
}

void ZRTableViewCell::resetPlainStyleByDefault() {
    // Cells already made keep the mPlainStyle they were given.
    plainStyleFlag().reset();
}

bool ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyle style, const std::string& reuseIdentifier) {
    // Goes through the virtual initializer, so a subclass that overrides that one is reached from
    // here too.
    return initWithStyleReuseIdentifierPlainStyle(style, reuseIdentifier, plainStyleByDefault());
}

bool ZRTableViewCell::initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style,
                                                             const std::string& reuseIdentifier, bool plain) {
    if (!pf::UITableViewCell::initWithStyleReuseIdentifier(style, reuseIdentifier)) {
        return false;
    }
    mPlainStyle = plain;
    setSelectionStyle(pf::UITableViewCellSelectionStyleGray);
    pf::UITableViewCell::setBackgroundColor(gColorTint);
    if (pf::UITableViewCell::respondsToSetSeparatorInset()) {
        setSeparatorInset(pf::UIEdgeInsetsZero);
    }
    if (mPlainStyle) {
        // mTintColor stays empty, so setBackgroundColor() still takes effect until a tint is set.
        mContentColor = gColorTint;
        contentView()->setBackgroundColor(gColorTint);
        setBackgroundView(clippingView(gColorTint));
        setSelectedBackgroundView(clippingView(gColorSelectedTint));
    }
    return true;
}

void ZRTableViewCell::setTintColor(std::optional<pf::UIColor> color) {
    if (color == mTintColor) {
        return;
    }
    mTintColor = color;
    // The base version is called because this class's override would ignore the request now that
    // mTintColor is set. An empty tint clears the colour and lets plain requests through again.
    pf::UITableViewCell::setBackgroundColor(color);
    if (mPlainStyle) {
        if (auto background = backgroundView()) {
            background->setBackgroundColor(color);
        }
        mContentColor = color;
        // A selected cell stays clear here and takes the new colour when the selection ends.
        updateContentBackground();
    }
}

void ZRTableViewCell::setSelectedTintColor(std::optional<pf::UIColor> color) {
    if (color == mSelectedTintColor) {
        return;
    }
    mSelectedTintColor = color;
    if (auto selected = selectedBackgroundView()) {
        selected->setBackgroundColor(color);
    }
}

void ZRTableViewCell::setBackgroundColor(std::optional<pf::UIColor> color) {
    if (mTintColor) {
        return;
    }
    pf::UITableViewCell::setBackgroundColor(color);
}

void ZRTableViewCell::setSelected(bool selected, bool animated) {
    pf::UITableViewCell::setSelected(selected, animated);
    // Must follow the base call, which updates the state this reads.
    updateContentBackground();
}

void ZRTableViewCell::setHighlighted(bool highlighted, bool animated) {
    pf::UITableViewCell::setHighlighted(highlighted, animated);
    updateContentBackground();
}

void ZRTableViewCell::updateContentBackground() {
    if (!mPlainStyle) {
        return;
    }
    // With no selected-background view there is nothing to reveal, so a selected cell then keeps
    // its colour.
    const bool selectionShows = (isSelected() || isHighlighted()) &&
                                selectionStyle() != pf::UITableViewCellSelectionStyleNone && selectedBackgroundView();
    contentView()->setBackgroundColor(selectionShows ? std::nullopt : mContentColor);
}
