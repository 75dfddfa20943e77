#pragma once

#include <memory>

namespace pf {

class UIView;

// The layout and display passes. Views marked for layout or display are flushed at the end of a pass of the main
// run loop (a perform queued on the first mark, so a pending flush keeps the loop busy): layout first, parents
// before children, repeating until nothing is dirty (at most 16 rounds, then the views still dirty are logged);
// then drawRect on the views marked for display that lie in a shown window.
class ViewPasses {
public:
    static void markLayout(UIView& view);
    static void markDisplay(UIView& view);
    // Runs both passes now.
    static void flush();
    static void layoutPass();
    static void displayPass();
    // Whether a flush is pending.
    static bool pending();
    // Lays the view out now (the layout step of one view).
    static void layoutView(UIView& view);
    // Draws the view's backing store now.
    static void displayView(UIView& view);
    // Forgets every mark (tests start clean).
    static void reset();
};

} // namespace pf
