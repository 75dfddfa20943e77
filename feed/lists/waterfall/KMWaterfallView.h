#pragma once

#include <memory>
#include <optional>

#include "feed/lists/waterfall/KMWaterfallList.h"
#include "platform/ui/kit/UIView.h"

class ZRViewController;

// The paged list a screen embeds (the rules are KMWaterfallList's): pulling the list at least 16 points past its end
// asks for the next page; the host asks for page 1 itself. While the view is not in a shown window it only refreshes
// its rows; it reloads the table and the controls once it is shown again.
//
// It makes no cells: a subclass answers tableViewCellForRowAtIndexPath (and heights, where rows are not 44 points),
// and may reshape the records into rows (updateDataSource) and configure the new table (configTableView). The host
// screen and the scroll delegate are not retained; the model is, and the list detaches from it before letting it go.
// Main thread only.
class KMWaterfallView : public pf::UIView, public KMWaterfallList {
public:
    // How far (points) the list must be pulled past its end before the next page is asked for.
    static constexpr pf::CGFloat kLoadMoreDistance = 16;

    // A view of the class T (null when it declines) made with initWithFrame(frame, viewController).
    template <class T = KMWaterfallView>
    static std::shared_ptr<T> create(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) {
        auto view = std::make_shared<T>();
        if (!view->initWithFrame(frame, viewController)) {
            return nullptr;
        }
        return view;
    }

    KMWaterfallView();
    // Stops observing notifications; the list then detaches from the model and leaves the table without data source.
    ~KMWaterfallView() override;

    // Builds the table, the refresh header and the load-more button, with no rows.
    virtual bool initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController);
    using pf::UIView::initWithFrame;

    // ---- parts
    // Told of the table's scrolls and drag starts.
    std::shared_ptr<pf::UIScrollViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<pf::UIScrollViewDelegate>& delegate) { mDelegate = delegate; }
    ZRViewController* viewController() const;
    bool isVisible() const { return mVisible; }

    // Its own background, the refresh header's, the load-more button's and the table's.
    void setBackgroundColor(std::optional<pf::UIColor> color) override;

    // Visible while in a window that is not hidden; becoming visible reloads everything.
    void didMoveToWindow() override;

    const char* className() const override { return "KMWaterfallView"; }

protected:
    std::shared_ptr<KMWaterfallView> me();

    // ---- the list
    std::shared_ptr<KMWaterfallList> listSelf() override { return me(); }
    bool listIsVisible() const override { return mVisible; }
    // Its own bounds.
    pf::CGFloat listHeight() const override { return bounds().size.height; }
    pf::CGFloat loadMoreDistance() const override { return kLoadMoreDistance; }
    std::shared_ptr<pf::UIScrollViewDelegate> scrollEventsDelegate() const override { return mDelegate.lock(); }

    std::weak_ptr<ZRViewController> mViewController;
    bool mVisible = false;
    std::weak_ptr<pf::UIScrollViewDelegate> mDelegate;
};
