/*
 * Lays a view of its own behind the rows and keeps its colour the same as the table's through the
 * setBackgroundColor() override.
 */
#include "widgets/controls/ZRTableView.h"

#include "app/globals/ZRGlobals.h"

bool ZRTableView::initWithFrameStyle(pf::CGRect frame, pf::UITableViewStyle style) {
    if (!pf::UITableView::initWithFrameStyle(frame, style)) {
        return false;
    }
    setBackgroundColor(gColorLightGray);
    if (pf::UITableView::respondsToSetSeparatorInset()) {
        setSeparatorInset(pf::UIEdgeInsetsZero);
    }
    auto background = pf::UIView::create(pf::CGRectMake(0, 0, frame.size.width, frame.size.height));
    // Coloured here because the call above ran before this view was installed.
    background->setBackgroundColor(gColorLightGray);
    background->setAutoresizingMask(pf::UIViewAutoresizingFlexibleWidth | pf::UIViewAutoresizingFlexibleHeight);
    setBackgroundView(background);
    return true;
}

void ZRTableView::setBackgroundColor(std::optional<pf::UIColor> color) {
    pf::UITableView::setBackgroundColor(color);
    if (auto background = backgroundView()) {
        background->setBackgroundColor(color);
    }
}

void ZRTableView::deselectIfNeeded(bool animated) {
    if (auto selected = indexPathForSelectedRow()) {
        deselectRowAtIndexPath(*selected, animated);
    }
}

pf::CGRect ZRTableView::rectForRowAtIndexPath(const pf::NSIndexPath& indexPath) {
    pf::CGRect rect = pf::UITableView::rectForRowAtIndexPath(indexPath);
    // A platform rectangle of (15, 88, 290, 44) on a screen 320 points wide becomes (0, 88, 320,
    // 44), whatever the table's own width.
    rect.origin.x = 0;
    rect.size.width = gScreenBounds.size.width;
    return rect;
}
