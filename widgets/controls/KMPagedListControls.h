#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/base/CGGeometry.h"
#include "widgets/controls/KMLoadMoreButton.h"
#include "widgets/controls/KMRefreshControl.h"

namespace pf {
class UIScrollView;
class UITableView;
class UITableViewDataSource;
class UITableViewDelegate;
} // namespace pf

class ZRTableView;

// What the lists that page their replies (the black list, the praiser, follow, fan and praise lists, the notice
// centre, the comment screen, the waterfall) build around their table: the pull-to-refresh header above the table's
// top and the load-more button that is its footer, and what a scroll does to them. The list owns one, makes the
// controls with its views and drops them with them; its rows, its pages and its requests stay its own. Main thread
// only.
class KMPagedListControls {
public:
    static constexpr pf::CGFloat kRefreshControlHeight = 65;
    static constexpr pf::CGFloat kLoadMoreButtonHeight = 60;
    // How far the list must be pulled past its end before the next page is asked for.
    static constexpr pf::CGFloat kLoadMoreDistance = 16;

    // A plain table in the frame for a list of users: rows rowHeight high on the page background, single-line
    // separators in the separator colour, not resized with its superview; the owner is its data source and delegate.
    static std::shared_ptr<ZRTableView> makeTable(pf::CGRect frame, pf::CGFloat rowHeight, bool allowsSelection,
                                                  const std::shared_ptr<pf::UITableViewDataSource>& dataSource,
                                                  const std::shared_ptr<pf::UITableViewDelegate>& delegate);
    template <class Owner>
    static std::shared_ptr<ZRTableView> makeTable(pf::CGRect frame, pf::CGFloat rowHeight, bool allowsSelection,
                                                  const std::shared_ptr<Owner>& owner) {
        return makeTable(frame, rowHeight, allowsSelection, std::static_pointer_cast<pf::UITableViewDataSource>(owner),
                         std::static_pointer_cast<pf::UITableViewDelegate>(owner));
    }

    // For a list with a table of its own: makes the table (as makeTable) and the controls, `width` wide, unless the
    // table is made; `owner` answers the table and both controls.
    template <class Owner>
    void loadTable(std::shared_ptr<ZRTableView>& table, pf::CGRect frame, pf::CGFloat rowHeight, bool allowsSelection,
                   pf::CGFloat width, const std::shared_ptr<Owner>& owner) {
        if (!table) {
            table = makeTable(frame, rowHeight, allowsSelection, owner);
            makeControls(*table, width, owner, owner);
        }
    }
    // Leaves the table without data source and delegate, takes it out of its superview and drops it, with the
    // controls.
    void releaseTable(std::shared_ptr<ZRTableView>& table);

    // Makes the header, put into the table above its top, and the button, kept for the footer, both `width` wide,
    // unless they are made. `refresh` hears a pull on the header, `more` a tap on the button (none: the list gives
    // the button an action of its own).
    void makeControls(pf::UITableView& table, pf::CGFloat width,
                      const std::shared_ptr<KMRefreshControlDelegate>& refresh,
                      const std::shared_ptr<ClickForMoreViewDelegate>& more);
    // Drops both, their delegates cleared and the header out of the table. What the last page said stays.
    void releaseControls();

    KMRefreshControl* refreshControl() const { return mRefreshControl.get(); }
    KMLoadMoreButton* loadMoreButton() const { return mLoadMoreButton.get(); }
    // The button, for a table's footer.
    const std::shared_ptr<KMLoadMoreButton>& footer() const { return mLoadMoreButton; }

    // ---- the table's scrolling
    // The header follows the scroll; a pull `distance` points past the end of the rows, with the list
    // `visibleHeight` high, taps the button while it shows as the footer.
    void scrollViewDidScroll(pf::UIScrollView& scrollView, pf::CGFloat visibleHeight,
                             pf::CGFloat distance = kLoadMoreDistance);
    // The header decides whether the pull starts a refresh.
    void scrollViewDidEndDragging(pf::UIScrollView& scrollView);

    // ---- indicators
    // The header spins for a first page the list asks for itself (its delegate is not told).
    void beginRefreshing(pf::UIScrollView* table);
    // The button spins, and takes no taps, while the next page is out.
    void beginLoadingMore();
    // Both stop: the page asked for has come or failed.
    void stopIndicators(pf::UIScrollView* table);

    // ---- pages
    // Adds a page of rows: the first (currentPage 0) replaces the rows, a later one goes after them; the page counts.
    template <class Row, class Counter>
    static void appendPage(std::vector<Row>& rows, std::vector<Row> page, Counter& currentPage) {
        if (currentPage == 0) {
            rows = std::move(page);
        } else {
            rows.insert(rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        }
        ++currentPage;
    }
    // Takes the rows of a page reply (none for an empty or failed one): rows are appended, the table reloads and the
    // header notes the time; the button is the footer after a full page of pageSize rows, none after any other.
    // Both indicators stop.
    template <class Row, class Counter>
    void takePage(pf::UITableView* table, std::vector<Row>& rows, std::vector<Row> page, Counter& currentPage,
                  std::size_t pageSize) {
        const bool full = page.size() >= pageSize;
        const bool any = !page.empty();
        if (any) {
            appendPage(rows, std::move(page), currentPage);
        }
        pageTaken(table, any, full);
    }
    // Rows of a page came: the table reloads and the header notes the time.
    void didTakeRows(pf::UITableView* table);
    // The last page taken was full: the button is the footer.
    bool showsLoadMore() const { return mShowsLoadMore; }
    // The button as the table's footer while the last page was full, none otherwise (views made again).
    void updateFooter(pf::UITableView* table);

private:
    void pageTaken(pf::UITableView* table, bool any, bool full);

    std::shared_ptr<KMRefreshControl> mRefreshControl;
    std::shared_ptr<KMLoadMoreButton> mLoadMoreButton;
    bool mShowsLoadMore = false;
};
