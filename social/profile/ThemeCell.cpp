/*
 * Shows up to two theme pictures in a table row and reports the one tapped. setNumberOfThemes
 * fills the row and stores each theme's index as its view's tag; onTap later reads that tag, so
 * the cell keeps no list of its own. The selection indicator is a single view that belongs to the
 * delegate and moves between rows, so the delegate must be set before setNumberOfThemes for the
 * mark to appear.
 */
#include "social/profile/ThemeCell.h"

#include "app/globals/ZRGlobals.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

bool ThemeCell::initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style,
                                                       const std::string& reuseIdentifier, bool plain) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifierPlainStyle(style, reuseIdentifier, plain)) {
        return false;
    }
    setTintColor(gColorBlack);
    setBackgroundColor(gColorBlack);
    contentView()->setBackgroundColor(gColorBlack);
    contentView()->setUserInteractionEnabled(true);
    textLabel()->setTextAlignment(pf::UITextAlignmentLeft);
    textLabel()->setFont(gFont16);
    textLabel()->setTextColor(gColorWhite);
    textLabel()->setBackgroundColor(gColorClear);

    // The first tile ends at 54 + 128 = 182 and the second starts at 187, so the two don't overlap
    // and a tap falls in one at most.
    const pf::CGRect frames[2] = {pf::CGRectMake(54, 5, 128, 50), pf::CGRectMake(187, 5, 128, 50)};
    for (unsigned i = 0; i < 2; ++i) {
        mThemeViews[i] = pf::UIView::create<pf::UIImageView>(frames[i]);
        mThemeViews[i]->setUserInteractionEnabled(true);
        contentView()->addSubview(mThemeViews[i]);
    }
    std::weak_ptr<ThemeCell> weak = std::static_pointer_cast<ThemeCell>(shared_from_this());
    // One recognizer on the content view serves both tiles. It holds the cell weakly, since the
    // cell owns it through that view.
    contentView()->addGestureRecognizer(pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer& tap) {
        if (auto cell = weak.lock()) {
            cell->onTap(tap);
        }
    }));
    return true;
}

void ThemeCell::layoutSubviews() {
    ZRTableViewCell::layoutSubviews();
    // The base lays out first; the label then keeps the x it was given and gets a fixed height and
    // width.
    pf::CGRect frame = textLabel()->frame();
    textLabel()->setFrame(pf::CGRectMake(frame.origin.x, 5, 50, 18));
}

void ThemeCell::setNumberOfThemes(unsigned count, unsigned startIndex, unsigned selectedIndex) {
    auto delegate = mDelegate.lock();
    auto indicator = delegate ? delegate->selectionIndicatorView() : nullptr;
    // A reused cell may still carry the indicator from its former row. It is removed only if it
    // sits in this cell, so that another row showing it keeps it.
    if (indicator && indicator->superview() == contentView()) {
        indicator->removeFromSuperview();
    }
    for (unsigned i = 0; i < 2; ++i) {
        const unsigned index = startIndex + i;
        // With count 1 and startIndex 4 the first view shows "themes/4.jpg" and the second is
        // emptied of any picture left from earlier use.
        mThemeViews[i]->setImage(count > i ? pf::UIImage::imageNamed("themes/" + std::to_string(index) + ".jpg")
                                           : nullptr);
        mThemeViews[i]->setTag(long(index));
        if (indicator && count > i && index == selectedIndex) {
            // Both are placed in the content view's coordinates, so the centre can be copied as it
            // is.
            indicator->setCenter(mThemeViews[i]->center());
            contentView()->addSubview(indicator);
        }
    }
}

void ThemeCell::onTap(pf::UIGestureRecognizer& recognizer) {
    auto delegate = mDelegate.lock();
    if (!delegate) {
        return;
    }
    for (const auto& view : mThemeViews) {
        // An emptied tile still has a tag, so the image test is what keeps it from being reported.
        // The tap is converted to the tile's own coordinates to match its bounds.
        if (view->image() && pf::CGRectContainsPoint(view->bounds(), recognizer.locationInView(view.get()))) {
            delegate->didSelectThemeIndex(unsigned(view->tag()));
        }
    }
}
