#pragma once

#include <memory>

#include "platform/ui/kit/UITableView.h"

// The table view every list screen makes in place of the platform's: a light grey (238, 238, 238) background, also
// behind the rows in a background view of its own, no separator inset, and rows that always span the whole screen.
class ZRTableView : public pf::UITableView {
public:
    static std::shared_ptr<ZRTableView> create(pf::CGRect frame, pf::UITableViewStyle style) {
        return pf::UITableView::create<ZRTableView>(frame, style);
    }

    bool initWithFrameStyle(pf::CGRect frame, pf::UITableViewStyle style) override;
    // Colours the table and its background view alike.
    void setBackgroundColor(std::optional<pf::UIColor> color) override;
    // Deselects the selected row, if any (list screens call it when they show again).
    void deselectIfNeeded(bool animated);
    // The platform's row rectangle moved to x 0 and widened to the screen width; y and height stay.
    pf::CGRect rectForRowAtIndexPath(const pf::NSIndexPath& indexPath) override;

    const char* className() const override { return "ZRTableView"; }
};
