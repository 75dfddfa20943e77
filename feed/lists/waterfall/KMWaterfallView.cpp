/*
 * The embedded form of the list: a view that fills itself with the table and takes its visibility
 * from its window. Creation builds the table at once, and each move into a shown window reloads
 * rows and controls.
 */
#include "feed/lists/waterfall/KMWaterfallView.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIWindow.h"
#include "widgets/controls/ZRTableView.h"

KMWaterfallView::KMWaterfallView() = default;

KMWaterfallView::~KMWaterfallView() {
    pf::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

std::shared_ptr<KMWaterfallView> KMWaterfallView::me() {
    return std::dynamic_pointer_cast<KMWaterfallView>(self());
}

ZRViewController* KMWaterfallView::viewController() const {
    // The host is only weakly held, so the raw pointer is good only while something else owns the
    // host.
    return mViewController.lock().get();
}

bool KMWaterfallView::initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    mViewController = viewController;
    // Calls the base version because the override would also colour the controls, which
    // makeTable() has yet to create.
    pf::UIView::setBackgroundColor(gColorTint);
    setAutoresizesSubviews(false);
    setClipsToBounds(true);
    // The table sits in the view's own coordinates: a frame of (10, 20, 300, 400) gives a table at
    // (0, 0, 300, 400).
    makeTable(pf::CGRectMake(0, 0, frame.size.width, frame.size.height), gColorBackground);
    addSubview(mTableView);
    mDataSource.clear();
    return true;
}

void KMWaterfallView::setBackgroundColor(std::optional<pf::UIColor> color) {
    pf::UIView::setBackgroundColor(color);
    setControlsBackgroundColor(color);
}

void KMWaterfallView::didMoveToWindow() {
    pf::UIView::didMoveToWindow();
    pf::UIWindow* shownIn = window();
    // Must be set before the reload, which checks listIsVisible() and would otherwise leave the
    // table untouched.
    mVisible = shownIn != nullptr && !shownIn->isHidden();
    if (mVisible) {
        reloadAllData();
    }
}
