#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/kit/NSIndexPath.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITableViewCell.h"

namespace pf {

class UILabel;
class UITableView;

enum UITableViewStyle : int {
    UITableViewStylePlain = 0,
    UITableViewStyleGrouped,
};

enum UITableViewScrollPosition : int {
    UITableViewScrollPositionNone = 0,
    UITableViewScrollPositionTop,
    UITableViewScrollPositionMiddle,
    UITableViewScrollPositionBottom,
};

enum UITableViewCellSeparatorStyle : int {
    UITableViewCellSeparatorStyleNone = 0,
    UITableViewCellSeparatorStyleSingleLine,
    UITableViewCellSeparatorStyleSingleLineEtched,
};

enum UITableViewRowAnimation : int {
    UITableViewRowAnimationFade = 0,
    UITableViewRowAnimationRight,
    UITableViewRowAnimationLeft,
    UITableViewRowAnimationTop,
    UITableViewRowAnimationBottom,
    UITableViewRowAnimationNone,
    UITableViewRowAnimationMiddle,
    UITableViewRowAnimationAutomatic = 100,
};

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual long tableViewNumberOfRowsInSection(UITableView& table, long section) = 0;
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                            const NSIndexPath& indexPath) = 0;
    virtual long numberOfSectionsInTableView(UITableView&) { return 1; }
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&, long) { return std::nullopt; }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(UITableView&, long) { return std::nullopt; }
    virtual bool tableViewCanEditRowAtIndexPath(UITableView&, const NSIndexPath&) { return true; }
    // Swipe-to-delete is offered only by a data source that answers commitEditingStyle.
    virtual bool respondsToCommitEditingStyle() const { return false; }
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(UITableView&, UITableViewCellEditingStyle,
                                                              const NSIndexPath&) {}
};

// Every call is optional. Heights answer std::nullopt when not given (the table's own heights then hold).
class UITableViewDelegate : public UIScrollViewDelegate {
public:
    virtual std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView&, long) { return std::nullopt; }
    virtual std::optional<CGFloat> tableViewHeightForFooterInSection(UITableView&, long) { return std::nullopt; }
    virtual std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long) { return nullptr; }
    virtual std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, long) { return nullptr; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(UITableView&, UITableViewCell&, const NSIndexPath&) {}
    // The row to select instead (the same by default), or none to refuse.
    virtual std::optional<NSIndexPath> tableViewWillSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath&) {}
    virtual std::optional<NSIndexPath> tableViewWillDeselectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(UITableView&, const NSIndexPath&) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(UITableView&, const NSIndexPath&) {}
    virtual UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView&, const NSIndexPath&) {
        return UITableViewCellEditingStyleDelete;
    }
    virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(UITableView&,
                                                                                                  const NSIndexPath&) {
        return std::nullopt;
    }
    virtual void tableViewWillBeginEditingRowAtIndexPath(UITableView&, const NSIndexPath&) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(UITableView&, const NSIndexPath&) {}
};

// A vertical list of rows in sections.
//
// Data. The data source and delegate are held weakly. The table loads its data on its first layout (or the first
// question about rows), and again on reloadData: the section and row counts, then every height (row, header,
// footer), each asked once per load and never while scrolling. A negative row count is logged and read as 0.
// reloadData keeps the content offset and forgets the selected row.
//
// Geometry. Rows lie from the top, full width: the table header view, then per section its header, rows and footer,
// then the table footer view. The header of a section is as tall as the delegate says, else, when the section has a
// title: sectionHeaderHeight (22) in the plain style, 38 in the grouped one; else 0 in the plain style and
// sectionHeaderHeight (10) in the grouped one. Footers alike. In the plain style, the header of the section under
// the top edge stays pinned there (below the top inset). Cells are rows' full width; a title shows in a label
// 15 points in from the left.
//
// Cells. Only rows that show have cells; a row scrolled out gives its cell back to the reuse pool of its
// identifier (cells without one are dropped). dequeueReusableCellWithIdentifier takes a cell from the pool and calls
// its prepareForReuse. A data source answering no cell is logged and its row stays empty.
//
// Selection runs on plain touches of the cells (a drag's pan cancels them): touch-down highlights; touch-up asks
// willSelect (which may redirect or refuse), then deselects the old row (willDeselect, didDeselect) and selects the
// new one, then didSelect. Programmatic selection and deselection tell the delegate nothing.
//
// Swipe-to-delete: a leftward horizontal pan starting on a row that the data source lets edit (it answers
// commitEditingStyle and canEdit, and the delegate's editing style is delete) shows the confirmation button titled
// by the delegate ("Delete" by default): willBeginEditingRow, the cell's willTransitionToState(showing delete
// confirmation), the button, and didTransitionToState once it has slid in (0.3 s). A tap on the button commits
// (commitEditingStyle delete); any other touch of the table, or a drag, cancels. Either way the cell goes back
// (willTransitionToState(0), didTransitionToState(0) after 0.3 s) and didEndEditingRow follows.
class UITableView : public UIScrollView {
public:
    static std::shared_ptr<UITableView> create(CGRect frame, UITableViewStyle style) {
        return create<UITableView>(frame, style);
    }
    template <class T> static std::shared_ptr<T> create(CGRect frame, UITableViewStyle style) {
        auto table = std::make_shared<T>();
        if (!table->initWithFrameStyle(frame, style)) {
            return nullptr;
        }
        return table;
    }
    UITableView();
    ~UITableView() override;
    virtual bool initWithFrameStyle(CGRect frame, UITableViewStyle style);
    bool initWithFrame(CGRect frame) override;
    UITableViewStyle style() const { return mStyle; }

    // ---- data
    std::shared_ptr<UITableViewDataSource> dataSource() const { return mDataSource.lock(); }
    void setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource);
    std::shared_ptr<UITableViewDelegate> tableDelegate() const { return mTableDelegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate);
    void reloadData();
    long numberOfSections();
    long numberOfRowsInSection(long section);

    // ---- looks
    CGFloat rowHeight() const { return mRowHeight; }
    void setRowHeight(CGFloat height);
    CGFloat sectionHeaderHeight() const { return mSectionHeaderHeight; }
    void setSectionHeaderHeight(CGFloat height);
    CGFloat sectionFooterHeight() const { return mSectionFooterHeight; }
    void setSectionFooterHeight(CGFloat height);
    UITableViewCellSeparatorStyle separatorStyle() const { return mSeparatorStyle; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);
    std::optional<UIColor> separatorColor() const { return mSeparatorColor; }
    void setSeparatorColor(std::optional<UIColor> color);
    UIEdgeInsets separatorInset() const { return mSeparatorInset; }
    // Whether tables answer setSeparatorInset (systems from 7.0 on; earlier ones draw full-width separators).
    static bool respondsToSetSeparatorInset() { return UITableViewCell::respondsToSetSeparatorInset(); }
    // The inset of the cells that show, unless a cell sets its own.
    void setSeparatorInset(UIEdgeInsets inset);
    std::shared_ptr<UIView> backgroundView() const { return mBackgroundView; }
    // Fills the table behind the rows; stays put while they scroll.
    void setBackgroundView(std::shared_ptr<UIView> view);
    std::shared_ptr<UIView> tableHeaderView() const { return mTableHeaderView; }
    void setTableHeaderView(std::shared_ptr<UIView> view);
    std::shared_ptr<UIView> tableFooterView() const { return mTableFooterView; }
    void setTableFooterView(std::shared_ptr<UIView> view);

    // ---- cells
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The cell showing the row, if it shows.
    UITableViewCell* cellForRowAtIndexPath(const NSIndexPath& indexPath);
    std::vector<UITableViewCell*> visibleCells();
    std::vector<NSIndexPath> indexPathsForVisibleRows();
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell& cell);
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point);
    // Cells made by the data source so far (what reuse saves), for measurements.
    size_t cellsAdded() const { return mCellsAdded; }

    // ---- geometry (content space)
    // Virtual: a subclass may answer other rectangles; the table places its cells by its own.
    virtual CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath);
    CGRect rectForSection(long section);
    CGRect rectForHeaderInSection(long section);
    CGRect rectForFooterInSection(long section);
    // The header view that shows for the section (a title's label view or the delegate's), if it shows.
    UIView* headerViewForSection(long section);
    UIView* footerViewForSection(long section);
    void scrollToRowAtIndexPath(const NSIndexPath& indexPath, UITableViewScrollPosition position, bool animated);

    // ---- selection
    bool allowsSelection() const { return mAllowsSelection; }
    void setAllowsSelection(bool allows);
    bool allowsSelectionDuringEditing() const { return mAllowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool allows) { mAllowsSelectionDuringEditing = allows; }
    std::optional<NSIndexPath> indexPathForSelectedRow() const { return mSelected; }
    void selectRowAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated,
                              UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);

    // ---- editing
    bool isEditing() const { return mEditing; }
    void setEditing(bool editing, bool animated = false);
    // The row whose delete confirmation shows.
    std::optional<NSIndexPath> swipedRow() const { return mSwiped; }

    void layoutSubviews() override;
    void touchesBegan(UITouch& touch, UIEvent* event) override;
    const char* className() const override { return "UITableView"; }

    // ---- for the cells
    void cellTouchBegan(UITableViewCell& cell);
    void cellTouchEnded(UITableViewCell& cell, bool inside);

protected:
    bool canScrollVertically() const override { return true; }
    bool canScrollHorizontally() const override { return false; }
    bool panHandledElsewhere(UIGestureRecognizer& pan) override;
    bool takesPanAcross(CGPoint translation) override;
    // The row a finger's move swipes open for deletion (leftward, on a row that can be deleted), if any.
    std::optional<NSIndexPath> rowSwipedToDelete(CGPoint translation);

private:
    struct Section {
        CGFloat header = 0, footer = 0;
        std::optional<std::string> headerTitle, footerTitle;
        std::vector<CGFloat> rowTops; // row i lies at rowTops[i] .. rowTops[i + 1] (relative to the rows' start)
        CGFloat top = 0;              // the section's top in content space
        long rows() const { return rowTops.empty() ? 0 : long(rowTops.size()) - 1; }
        CGFloat height() const { return header + (rowTops.empty() ? 0 : rowTops.back()) + footer; }
    };
    struct Supplement {
        std::shared_ptr<UIView> view;
        bool fromTitle = false;
    };

    void loadIfNeeded();
    void loadData();
    void placeSections();
    void tile();
    void tileSupplements();
    void dropCells();
    void enqueue(std::shared_ptr<UITableViewCell> cell);
    void configureCell(UITableViewCell& cell);
    std::shared_ptr<UIView> makeTitleView(const std::string& title, bool header);
    CGFloat headerOrFooterHeight(long section, bool header, const std::optional<std::string>& title,
                                 const std::shared_ptr<UITableViewDelegate>& delegate);
    bool validIndexPath(const NSIndexPath& indexPath) const;
    CGRect rowRect(const NSIndexPath& indexPath) const;
    size_t firstSectionEndingAfter(CGFloat y) const;
    void selectFromTouch(const NSIndexPath& indexPath);
    void beginSwipe(const NSIndexPath& indexPath);
    void endSwipe(bool commit);

    UITableViewStyle mStyle = UITableViewStylePlain;
    std::weak_ptr<UITableViewDataSource> mDataSource;
    std::weak_ptr<UITableViewDelegate> mTableDelegate;
    bool mLoaded = false;
    bool mLoading = false;
    uint64_t mGeneration = 0; // loads so far
    std::vector<Section> mSections;
    CGFloat mRowHeight = 44;
    CGFloat mSectionHeaderHeight = 22;
    CGFloat mSectionFooterHeight = 22;
    UITableViewCellSeparatorStyle mSeparatorStyle = UITableViewCellSeparatorStyleSingleLine;
    std::optional<UIColor> mSeparatorColor;
    UIEdgeInsets mSeparatorInset;
    std::shared_ptr<UIView> mBackgroundView;
    std::shared_ptr<UIView> mTableHeaderView;
    std::shared_ptr<UIView> mTableFooterView;

    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> mVisible;
    std::set<NSIndexPath> mEmpty; // rows in view the data source gave no cell (not asked again while they show)
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> mReusePool;
    std::map<long, Supplement> mHeaders, mFooters;
    size_t mCellsAdded = 0;
    bool mTiling = false;

    bool mAllowsSelection = true;
    bool mAllowsSelectionDuringEditing = false;
    std::optional<NSIndexPath> mSelected;
    std::optional<NSIndexPath> mHighlighted;
    bool mEditing = false;
    std::optional<NSIndexPath> mSwiped;
    bool mSwipePan = false; // the current pan is a swipe, not a scroll
    bool mSwipeTransition = false;
};

} // namespace pf
