/*
 * Shows sections of rows in a scroll view while holding cells just for the rows in sight. Loading
 * asks the data source and delegate for counts, titles and heights and turns them into running
 * offsets, which binary searches then map to rows. The tiling pass, run by layout and by several
 * queries, compares the visible band with the cells in place, pools those that left and asks for
 * those that are missing. Selection, highlight and swipe are kept as index paths, so a reload has
 * to drop or recheck them. A generation counter tells a tiling pass that a reload happened beneath
 * it.
 */
#include "platform/ui/kit/UITableView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Logger.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITouch.h"
#include "platform/ui/kit/UIViewAnimation.h"

namespace pf {

namespace {

constexpr double kEditTransition = 0.3;
// loadData cuts larger answers down to these limits, 65536 sections and 16777216 rows, which
// bounds the vectors sized from them.
constexpr long kMaxSections = 1L << 16;
constexpr long kMaxRows = 1L << 24; // per section
// The least height of a grouped header or footer with a title when the delegate names none.
constexpr CGFloat kTitledGroupedHeight = 38;
constexpr CGFloat kTitleInset = 15;

void logError(const std::string& line) {
    Logger::log("ui", "UITableView: " + line);
}

} // namespace

UITableView::UITableView() = default;

UITableView::~UITableView() {
    for (auto& [ip, cell] : mVisible) {
        // Someone else may still hold a cell after the table is gone, so its pointer back must not
        // dangle.
        cell->mTable = nullptr;
    }
}

bool UITableView::initWithFrame(CGRect frame) {
    return initWithFrameStyle(frame, UITableViewStylePlain);
}

bool UITableView::initWithFrameStyle(CGRect frame, UITableViewStyle style) {
    if (!UIScrollView::initWithFrame(frame)) {
        return false;
    }
    mStyle = style;
    // Grouped tables reserve a gap of 10 around sections even without titles; headerOrFooterHeight
    // gives an untitled plain section none.
    if (style == UITableViewStyleGrouped) {
        mSectionHeaderHeight = 10;
        mSectionFooterHeight = 10;
        setBackgroundColor(UIColor::colorWithRed(0.937f, 0.937f, 0.957f, 1));
    } else {
        setBackgroundColor(UIColor::whiteColor());
    }
    if (UITableViewCell::respondsToSetSeparatorInset()) {
        mSeparatorInset = UIEdgeInsetsMake(0, 15, 0, 0);
    }
    return true;
}

// ---- data

void UITableView::setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource) {
    mDataSource = dataSource;
    // Clearing the flag only marks the data as stale. The next layout or query loads it, so
    // several setters in a row cost one load.
    mLoaded = false;
    setNeedsLayout();
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate) {
    mTableDelegate = delegate;
    // One object serves as both the table's and the scroll view's delegate, so the two must be set
    // together.
    UIScrollView::setDelegate(delegate);
    mLoaded = false;
    setNeedsLayout();
}

void UITableView::reloadData() {
    // The swiped row is remembered by number, and numbers may mean other rows after the load, so
    // the swipe ends first and deletes nothing.
    if (mSwiped) {
        endSwipe(false);
    }
    mSelected.reset(); // a reload forgets the selection (screens select their row again after it)
    loadData();
}

void UITableView::loadIfNeeded() {
    // The second test stops recursion: a data source that asks the table for its counts while
    // being loaded gets what is there so far.
    if (!mLoaded && !mLoading) {
        loadData();
    }
}

// An answer of the delegate wins, even 0. Otherwise a grouped section with a title gets at least
// 38, so the default 10 becomes 38, and one without a title keeps 10. A plain section gets the
// standard height with a title and 0 without.
CGFloat UITableView::headerOrFooterHeight(long section, bool header, const std::optional<std::string>& title,
                                          const std::shared_ptr<UITableViewDelegate>& delegate) {
    std::optional<CGFloat> asked;
    if (delegate) {
        asked = header ? delegate->tableViewHeightForHeaderInSection(*this, section)
                       : delegate->tableViewHeightForFooterInSection(*this, section);
    }
    if (asked) {
        return *asked;
    }
    CGFloat standard = header ? mSectionHeaderHeight : mSectionFooterHeight;
    if (title) {
        return mStyle == UITableViewStyleGrouped ? std::max(standard, kTitledGroupedHeight) : standard;
    }
    return mStyle == UITableViewStyleGrouped ? standard : 0;
}

void UITableView::loadData() {
    auto keep = shared_from_this();
    mLoading = true;
    // A tiling pass that called into the data source compares this number afterwards and learns
    // that its rows are stale.
    ++mGeneration;
    // Cells go back to the pool before anything is asked, so the next tiling can reuse them for
    // the new rows.
    dropCells();
    mSections.clear();
    auto ds = dataSource();
    auto dl = tableDelegate();
    long sections = ds ? ds->numberOfSectionsInTableView(*this) : 0;
    if (sections < 0) {
        logError("the data source answered " + std::to_string(sections) + " sections; read as 0");
        sections = 0;
    } else if (sections > kMaxSections) {
        logError("the data source answered " + std::to_string(sections) + " sections; only " +
                 std::to_string(kMaxSections) + " are shown");
        sections = kMaxSections;
    }
    long badHeights = 0;
    // Negative, infinite and NaN heights become 0. The row offsets must never decrease or the
    // binary searches over them fail, and a single NaN would spread to the offsets after it. Bad
    // values are counted and logged once, not row by row.
    auto height = [&badHeights](std::optional<CGFloat> asked, CGFloat standard) -> CGFloat {
        CGFloat h = asked ? *asked : standard;
        if (!std::isfinite(h) || h < 0) {
            ++badHeights;
            return 0;
        }
        return h;
    };
    mSections.resize(size_t(sections));
    for (long s = 0; s < sections && ds; ++s) {
        Section& sec = mSections[size_t(s)];
        long rows = ds->tableViewNumberOfRowsInSection(*this, s);
        if (rows < 0) {
            logError("the data source answered " + std::to_string(rows) + " rows in section " + std::to_string(s) +
                     "; read as 0");
            rows = 0;
        } else if (rows > kMaxRows) {
            logError("the data source answered " + std::to_string(rows) + " rows in section " + std::to_string(s) +
                     "; only " + std::to_string(kMaxRows) + " are shown");
            rows = kMaxRows;
        }
        sec.headerTitle = ds->tableViewTitleForHeaderInSection(*this, s);
        sec.footerTitle = ds->tableViewTitleForFooterInSection(*this, s);
        sec.header = headerOrFooterHeight(s, true, sec.headerTitle, dl);
        // One entry more than there are rows: heights 44 and 60 give 0, 44, 104. Entry r is the
        // top of row r measured from the end of the header, the last entry is the height of all
        // rows, and a section without rows still holds its 0.
        sec.rowTops.resize(size_t(rows) + 1);
        sec.rowTops[0] = 0;
        for (long r = 0; r < rows; ++r) {
            std::optional<CGFloat> h;
            // Without a delegate, or when it gives no height, the row takes mRowHeight.
            if (dl) {
                h = dl->tableViewHeightForRowAtIndexPath(*this, NSIndexPath{s, r});
            }
            sec.rowTops[size_t(r) + 1] = sec.rowTops[size_t(r)] + height(h, mRowHeight);
        }
        sec.footer = headerOrFooterHeight(s, false, sec.footerTitle, dl);
        // The heights worked out above pass the same check here, which also catches a bad value
        // set as the standard height.
        sec.header = height(sec.header, 0);
        sec.footer = height(sec.footer, 0);
    }
    if (badHeights > 0) {
        logError(std::to_string(badHeights) + " heights were negative or not finite; read as 0");
    }
    mLoaded = true;
    mLoading = false;
    // This matters for loads caused by a setter, which keep the selection; reloadData has cleared
    // it already.
    if (mSelected && !validIndexPath(*mSelected)) {
        mSelected.reset();
    }
    placeSections();
    setNeedsLayout();
}

// Stacks header view, sections and footer view from heights already known, without asking the data
// source. A header view 50 high and a first section of 124 put the first section at 50 and the
// second at 174. The width is stored as content width, which tile compares with the bounds to
// notice a resize.
void UITableView::placeSections() {
    CGFloat width = bounds().size.width;
    CGFloat y = 0;
    if (mTableHeaderView) {
        CGFloat h = mTableHeaderView->frame().size.height;
        mTableHeaderView->setFrame(CGRectMake(0, 0, width, h));
        y = h;
    }
    for (auto& sec : mSections) {
        sec.top = y;
        y += sec.height();
    }
    if (mTableFooterView) {
        CGFloat h = mTableFooterView->frame().size.height;
        mTableFooterView->setFrame(CGRectMake(0, y, width, h));
        y += h;
    }
    UIScrollView::setContentSize(CGSizeMake(width, y));
}

long UITableView::numberOfSections() {
    loadIfNeeded();
    return long(mSections.size());
}

long UITableView::numberOfRowsInSection(long section) {
    loadIfNeeded();
    if (section < 0 || section >= long(mSections.size())) {
        return 0;
    }
    return mSections[size_t(section)].rows();
}

// Checks against the sections as they are and does not load, so a caller that may hold stale data
// has to load first.
bool UITableView::validIndexPath(const NSIndexPath& ip) const {
    return ip.section >= 0 && ip.section < long(mSections.size()) && ip.row >= 0 &&
           ip.row < mSections[size_t(ip.section)].rows();
}

// ---- looks

void UITableView::setRowHeight(CGFloat height) {
    mRowHeight = height;
    mLoaded = false;
    setNeedsLayout();
}

void UITableView::setSectionHeaderHeight(CGFloat height) {
    mSectionHeaderHeight = height;
    mLoaded = false;
    setNeedsLayout();
}

void UITableView::setSectionFooterHeight(CGFloat height) {
    mSectionFooterHeight = height;
    mLoaded = false;
    setNeedsLayout();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
    mSeparatorStyle = style;
    // Cells out of view need no update here, since tile configures a cell again when it shows it.
    for (auto& [ip, cell] : mVisible) {
        configureCell(*cell);
    }
}

void UITableView::setSeparatorColor(std::optional<UIColor> color) {
    mSeparatorColor = color;
    for (auto& [ip, cell] : mVisible) {
        configureCell(*cell);
    }
}

void UITableView::setSeparatorInset(UIEdgeInsets inset) {
    mSeparatorInset = inset;
    for (auto& [ip, cell] : mVisible) {
        // A cell that was given an inset of its own keeps it.
        if (!cell->mSeparatorInsetSet) {
            cell->mSeparatorInset = inset;
            cell->setNeedsLayout();
        }
    }
}

void UITableView::setBackgroundView(std::shared_ptr<UIView> view) {
    if (view == mBackgroundView) {
        return;
    }
    if (mBackgroundView) {
        mBackgroundView->removeFromSuperview();
    }
    mBackgroundView = std::move(view);
    if (mBackgroundView) {
        // The lowest position keeps it behind the cells; tile sets its frame to the bounds on each
        // pass, so it stands still while rows scroll.
        insertSubviewAtIndex(mBackgroundView, 0);
        mBackgroundView->setFrame(bounds());
    }
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
    // Setting the same view again is allowed and does not detach it; the placing below then picks
    // up a height that has changed.
    if (mTableHeaderView && mTableHeaderView != view) {
        mTableHeaderView->removeFromSuperview();
    }
    mTableHeaderView = std::move(view);
    if (mTableHeaderView) {
        addSubview(mTableHeaderView);
    }
    // If the data is stale, the coming load places the sections anyway.
    if (mLoaded) {
        placeSections();
    }
    setNeedsLayout();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> view) {
    if (mTableFooterView && mTableFooterView != view) {
        mTableFooterView->removeFromSuperview();
    }
    mTableFooterView = std::move(view);
    // Added wherever the view's frame happens to be; placeSections moves it below the last section
    // and keeps just its height.
    if (mTableFooterView) {
        addSubview(mTableFooterView);
    }
    if (mLoaded) {
        placeSections();
    }
    setNeedsLayout();
}

// ---- geometry

CGRect UITableView::rectForSection(long section) {
    loadIfNeeded();
    if (section < 0 || section >= long(mSections.size())) {
        return CGRectZero;
    }
    const Section& sec = mSections[size_t(section)];
    return CGRectMake(0, sec.top, bounds().size.width, sec.height());
}

CGRect UITableView::rectForHeaderInSection(long section) {
    loadIfNeeded();
    if (section < 0 || section >= long(mSections.size())) {
        return CGRectZero;
    }
    const Section& sec = mSections[size_t(section)];
    return CGRectMake(0, sec.top, bounds().size.width, sec.header);
}

CGRect UITableView::rectForFooterInSection(long section) {
    loadIfNeeded();
    if (section < 0 || section >= long(mSections.size())) {
        return CGRectZero;
    }
    const Section& sec = mSections[size_t(section)];
    // Measured from the end of the section: a section at 50 that is 134 high with a footer of 10
    // has it at 174.
    return CGRectMake(0, sec.top + sec.height() - sec.footer, bounds().size.width, sec.footer);
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& ip) {
    loadIfNeeded();
    return rowRect(ip);
}

// Binary search that relies on the sections being stacked without gaps in ascending order. A
// section ending exactly at y counts as above it, and when none reaches past y the result is the
// number of sections.
size_t UITableView::firstSectionEndingAfter(CGFloat y) const {
    auto it = std::partition_point(mSections.begin(), mSections.end(),
                                   [y](const Section& sec) { return sec.top + sec.height() <= y; });
    return size_t(it - mSections.begin());
}

CGRect UITableView::rowRect(const NSIndexPath& ip) const {
    if (!validIndexPath(ip)) {
        return CGRectZero;
    }
    const Section& sec = mSections[size_t(ip.section)];
    // For a section at 50 with a header of 20 and row offsets 0, 44, 104, row 1 starts at 50 + 20
    // + 44 = 114 and is 104 - 44 = 60 high.
    CGFloat top = sec.top + sec.header + sec.rowTops[size_t(ip.row)];
    return CGRectMake(0, top, bounds().size.width, sec.rowTops[size_t(ip.row) + 1] - sec.rowTops[size_t(ip.row)]);
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) {
    loadIfNeeded();
    // A NaN would make the comparisons of the searches below meaningless.
    if (!std::isfinite(point.y)) {
        return std::nullopt;
    }
    const size_t s = firstSectionEndingAfter(point.y); // the section holding the point
    if (s >= mSections.size()) {
        return std::nullopt;
    }
    const Section& sec = mSections[s];
    // Measured from the first row, so a negative value lies in the section's header or above it,
    // and one past the last offset lies in the footer.
    CGFloat y = point.y - (sec.top + sec.header);
    if (sec.rows() == 0 || y < 0 || y >= sec.rowTops.back()) {
        return std::nullopt;
    }
    // Finds the first offset beyond y; the row is the one before it. With offsets 0, 44, 104 and y
    // = 44 that is entry 2, so row 1. Rows of height 0 are skipped, since equal offsets are all
    // passed.
    auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), y);
    long row = long(it - sec.rowTops.begin()) - 1;
    if (row < 0 || row >= sec.rows()) {
        return std::nullopt;
    }
    return NSIndexPath{long(s), row};
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& ip, UITableViewScrollPosition position, bool animated) {
    loadIfNeeded();
    if (!validIndexPath(ip)) {
        logError("no row " + ip.description() + " to scroll to");
        return;
    }
    CGRect row = rowRect(ip);
    CGFloat h = bounds().size.height;
    UIEdgeInsets in = contentInset();
    // The insets cover part of the bounds: an offset of -64 with a top inset of 64 means the
    // content shows from 0.
    CGFloat visibleTop = contentOffset().y + in.top;
    CGFloat visibleHeight = h - in.top - in.bottom;
    // Without a wanted position the table moves as little as needed: a row cut off above goes to
    // the top, one cut off below to the bottom, and a row in full view causes no scroll.
    if (position == UITableViewScrollPositionNone) {
        if (row.origin.y < visibleTop) {
            position = UITableViewScrollPositionTop;
        } else if (CGRectGetMaxY(row) > visibleTop + visibleHeight) {
            position = UITableViewScrollPositionBottom;
        } else {
            return;
        }
    }
    CGFloat y = 0;
    switch (position) {
    case UITableViewScrollPositionTop:
        y = row.origin.y - in.top;
        break;
    case UITableViewScrollPositionMiddle:
        // Centres the row in the part the insets leave free. With height 480, top inset 64 and a
        // row middle of 1000, that is 1000 - 208 - 64 = 728.
        y = CGRectGetMidY(row) - visibleHeight / 2 - in.top;
        break;
    default:
        y = CGRectGetMaxY(row) - h + in.bottom;
        break;
    }
    CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    // Rows near either end cannot always reach the wanted position, so the offset stops at the
    // scroll limits.
    y = std::clamp(y, lo.y, hi.y);
    setContentOffset(CGPointMake(contentOffset().x, y), animated);
}

// ---- cells

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = mReusePool.find(identifier);
    if (it == mReusePool.end() || it->second.empty()) {
        return nullptr;
    }
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void UITableView::enqueue(std::shared_ptr<UITableViewCell> cell) {
    cell->removeFromSuperview();
    // A cell without a table can be taken by tile again, here or in another table; one that still
    // names another table is refused there.
    cell->mTable = nullptr;
    // Without an identifier nobody could ask for the cell again, so it is let go instead of
    // pooled.
    if (!cell->reuseIdentifier().empty()) {
        mReusePool[cell->reuseIdentifier()].push_back(std::move(cell));
    }
}

void UITableView::dropCells() {
    // The map is emptied before the cells are touched, so code that runs while they are removed
    // does not find half of them still listed.
    auto visible = std::move(mVisible);
    mVisible.clear();
    for (auto& [ip, cell] : visible) {
        if (mHighlighted == ip) {
            cell->setHighlighted(false);
        }
        enqueue(cell);
    }
    mHighlighted.reset();
    // Rows that had no cell are asked for again after a reload.
    mEmpty.clear();
    // Header and footer views are not pooled; the table lets go of them here and asks for them
    // anew.
    for (auto* map : {&mHeaders, &mFooters}) {
        for (auto& [s, sup] : *map) {
            if (sup.view) {
                sup.view->removeFromSuperview();
            }
        }
        map->clear();
    }
}

void UITableView::configureCell(UITableViewCell& cell) {
    cell.setTableSeparator(mSeparatorStyle != UITableViewCellSeparatorStyleNone, mSeparatorColor);
}

UITableViewCell* UITableView::cellForRowAtIndexPath(const NSIndexPath& ip) {
    // Brings the cells up to date with the current bounds first. When called from within a tiling
    // pass it returns at once, and the answer covers the cells placed so far.
    tile();
    auto it = mVisible.find(ip);
    return it == mVisible.end() ? nullptr : it->second.get();
}

std::vector<UITableViewCell*> UITableView::visibleCells() {
    tile();
    std::vector<UITableViewCell*> out;
    for (auto& [ip, cell] : mVisible) {
        out.push_back(cell.get());
    }
    return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() {
    tile();
    std::vector<NSIndexPath> out;
    for (auto& [ip, cell] : mVisible) {
        out.push_back(ip);
    }
    return out;
}

// Does not tile, so a cell still being prepared by the data source or by the will-display call is
// not found yet.
std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) {
    for (auto& [ip, c] : mVisible) {
        if (c.get() == &cell) {
            return ip;
        }
    }
    return std::nullopt;
}

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    tile();
}

void UITableView::tile() {
    // Data source and delegate calls made below may query the table, and those queries tile; the
    // flag keeps the pass from starting inside itself.
    if (mTiling) {
        return;
    }
    loadIfNeeded();
    mTiling = true;
    auto keep = shared_from_this();
    const CGRect b = bounds();
    if (mBackgroundView) {
        mBackgroundView->setFrame(b);
        sendSubviewToBack(mBackgroundView.get());
    }
    // Row offsets do not depend on the width, so a resize needs only new placing and no new load.
    if (CGRectGetWidth(b) != contentSize().width) {
        placeSections();
    }
    const CGFloat y0 = b.origin.y, y1 = b.origin.y + b.size.height;

    // The rows that show.
    std::vector<NSIndexPath> wanted;
    // Starts at the first section that reaches past the upper edge and stops at the first one that
    // begins at or below the lower edge, so the cost follows what shows and not the size of the
    // table.
    for (size_t s = firstSectionEndingAfter(y0); s < mSections.size(); ++s) {
        const Section& sec = mSections[s];
        if (sec.top >= y1) {
            break;
        }
        CGFloat base = sec.top + sec.header;
        // The section's rows may all have passed above the edge while its footer still shows.
        if (sec.rows() == 0 || base + sec.rowTops.back() <= y0) {
            continue;
        }
        // With rows 44 high, base 20 and an upper edge at 100, y0 - base is 80; the first larger
        // offset is 88, entry 2, so row 1 is first. If the header still shows, the difference is
        // negative and the result -1 is raised to 0.
        auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), y0 - base);
        long row = std::max(0L, long(it - sec.rowTops.begin()) - 1);
        for (; row < sec.rows() && base + sec.rowTops[size_t(row)] < y1; ++row) {
            // A row of height 0 gets no cell.
            if (sec.rowTops[size_t(row) + 1] > sec.rowTops[size_t(row)]) {
                wanted.push_back(NSIndexPath{long(s), row});
            }
        }
    }
    // Cells of rows gone from view go back to the pool first, so the new rows can reuse them.
    for (auto it = mVisible.begin(); it != mVisible.end();) {
        // The list was filled in ascending order of section and row, which the binary search
        // needs.
        if (!std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            auto cell = std::move(it->second);
            // The highlight belongs to a touch on this cell; left on, it would show up with the
            // next row that reuses the cell.
            if (mHighlighted == it->first) {
                cell->setHighlighted(false);
                mHighlighted.reset();
            }
            it = mVisible.erase(it);
            enqueue(std::move(cell));
        } else {
            ++it;
        }
    }
    // Forgets empty rows once they leave the view, so they are asked for again when they come
    // back.
    for (auto it = mEmpty.begin(); it != mEmpty.end();) {
        it = std::binary_search(wanted.begin(), wanted.end(), *it) ? std::next(it) : mEmpty.erase(it);
    }
    auto ds = dataSource();
    auto dl = tableDelegate();
    const uint64_t generation = mGeneration;
    for (const auto& ip : wanted) {
        auto found = mVisible.find(ip);
        if (found != mVisible.end()) {
            // A cell already in place is just moved, as heights or width may have changed.
            found->second->setFrame(rowRect(ip));
            continue;
        }
        // Rows known to have no cell are skipped, which avoids asking and logging again on each
        // scroll step.
        if (!ds || mEmpty.count(ip)) {
            continue;
        }
        auto cell = ds->tableViewCellForRowAtIndexPath(*this, ip);
        if (generation != mGeneration) {
            setNeedsLayout(); // the data source reloaded in between: the next layout starts over
            break;
        }
        if (!cell) {
            logError("the data source answered no cell for row " + ip.description() + "; the row stays empty");
            mEmpty.insert(ip);
            continue;
        }
        // Taking over a cell of another table would pull it out of that table while its map still
        // lists it.
        if (cell->mTable && cell->mTable != this) {
            logError("the cell for row " + ip.description() + " shows in another table");
            continue;
        }
        bool shownBefore = false;
        // One cell cannot stand in two places, so a cell that already serves a row is refused for
        // a second one.
        for (auto& [other, c] : mVisible) {
            shownBefore = shownBefore || c == cell;
        }
        if (shownBefore) {
            logError("the data source answered a cell already showing for row " + ip.description());
            continue;
        }
        // The mark survives pooling, so a cell that is reused does not raise the count again.
        if (cell->mMadeFor != this) {
            cell->mMadeFor = this;
            ++mCellsAdded;
        }
        cell->mTable = this;
        configureCell(*cell);
        if (!cell->mSeparatorInsetSet) {
            cell->mSeparatorInset = mSeparatorInset;
        }
        // The table owns the selection, not the cell, so a reused cell has to be told its state
        // for the new row.
        cell->setSelected(mSelected == ip, false);
        cell->setFrame(rowRect(ip));
        // Called after the table has applied its own settings, so changes the delegate makes to
        // the cell win over them.
        if (dl) {
            dl->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, ip);
        }
        // New cells go in low, just above the background view if there is one, so section headers
        // and other subviews stay on top of them.
        size_t index = mBackgroundView && mBackgroundView->superview() == this ? 1 : 0;
        insertSubviewAtIndex(cell, long(index));
        mVisible[ip] = std::move(cell);
    }
    tileSupplements();
    mTiling = false;
}

// Builds the stand-by view for a section that has a title but no view from the delegate.
// tileSupplements sets the frames and reaches the label as the first subview, so the label has to
// stay first.
std::shared_ptr<UIView> UITableView::makeTitleView(const std::string& title, bool header) {
    CGFloat width = bounds().size.width;
    auto view = UIView::create(CGRectMake(0, 0, width, 22));
    view->setBackgroundColor(mStyle == UITableViewStylePlain ? std::optional<UIColor>(UIColor::colorWithWhite(0.97f, 1))
                                                             : std::nullopt);
    auto label = UIView::create<UILabel>();
    label->setText(title);
    label->setBackgroundColor(std::nullopt);
    label->setFont(mStyle == UITableViewStylePlain ? UIFont::boldSystemFontOfSize(14) : UIFont::systemFontOfSize(14));
    label->setTextColor(mStyle == UITableViewStylePlain ? UIColor::blackColor()
                                                        : UIColor::colorWithRed(0.427f, 0.427f, 0.447f, 1));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // A header title stays on one line, while 0 lets a footer text wrap over as many lines as fit.
    label->setNumberOfLines(header ? 1 : 0);
    view->addSubview(label);
    view->setTag(header ? 1 : 2);
    return view;
}

void UITableView::tileSupplements() {
    const CGRect b = bounds();
    const CGFloat y0 = b.origin.y, y1 = b.origin.y + b.size.height;
    auto dl = tableDelegate();
    const size_t first = firstSectionEndingAfter(y0);
    for (int kind = 0; kind < 2; ++kind) {
        bool header = kind == 0;
        auto& map = header ? mHeaders : mFooters;
        // Views of sections out of view go.
        for (auto it = map.begin(); it != map.end();) {
            const Section* sec = it->first < long(mSections.size()) ? &mSections[size_t(it->first)] : nullptr;
            // Sections before the first visible one or starting below the lower edge lose their
            // views, which are asked for again on return.
            if (!sec || size_t(it->first) < first || sec->top >= y1) {
                if (it->second.view) {
                    it->second.view->removeFromSuperview();
                }
                it = map.erase(it);
            } else {
                ++it;
            }
        }
        for (size_t s = first; s < mSections.size() && mSections[s].top < y1; ++s) {
            const Section& sec = mSections[s];
            CGFloat h = header ? sec.header : sec.footer;
            CGRect rect = header ? CGRectMake(0, sec.top, b.size.width, h)
                                 : CGRectMake(0, sec.top + sec.height() - h, b.size.width, h);
            if (mStyle == UITableViewStylePlain && header && h > 0) {
                // Pinned under the top edge while its section passes beneath.
                CGFloat pinned = y0 + contentInset().top;
                // The lowest place for the pinned header, where it touches the end of its rows. A
                // section at 100 with a header of 20 and rows of 104 gives 204: with the upper
                // edge at 150 the header sits at 150, at 210 it stays at 204 and slides out with
                // its section.
                CGFloat bottom = sec.top + sec.height() - sec.footer - h;
                rect.origin.y = std::max(sec.top, std::min(pinned, bottom));
            }
            bool shows = h > 0 && rect.origin.y < y1 && CGRectGetMaxY(rect) > y0;
            auto found = map.find(long(s));
            // A section can be in view while its header or footer is not, so the view goes even
            // though its section stays.
            if (!shows) {
                if (found != map.end()) {
                    if (found->second.view) {
                        found->second.view->removeFromSuperview();
                    }
                    map.erase(found);
                }
                continue;
            }
            if (found == map.end()) {
                Supplement sup;
                if (dl) {
                    sup.view = header ? dl->tableViewViewForHeaderInSection(*this, long(s))
                                      : dl->tableViewViewForFooterInSection(*this, long(s));
                }
                const auto& title = header ? sec.headerTitle : sec.footerTitle;
                // A view from the delegate takes precedence over the title.
                if (!sup.view && title) {
                    sup.view = makeTitleView(*title, header);
                    sup.fromTitle = true;
                }
                found = map.emplace(long(s), std::move(sup)).first; // asked once while it shows, even for none
            }
            UIView* view = found->second.view.get();
            if (!view) {
                continue;
            }
            view->setFrame(rect);
            // Only the table's own title views are laid out inside; views from the delegate get a
            // frame and nothing more.
            if (found->second.fromTitle && !view->subviews().empty()) {
                CGFloat inset = kTitleInset;
                // A grouped header 38 high gets a label 22 high at 38 - 22 - 6 = 10, so the text
                // sits near its rows. A grouped footer of 38 gets one at 6, 32 high. Plain titles
                // fill the whole height.
                CGFloat labelHeight =
                    mStyle == UITableViewStyleGrouped ? std::min<CGFloat>(rect.size.height, 22) : rect.size.height;
                CGFloat labelY = mStyle == UITableViewStyleGrouped && header ? rect.size.height - labelHeight - 6 : 0;
                if (mStyle == UITableViewStyleGrouped && !header) {
                    labelY = 6;
                    labelHeight = std::max<CGFloat>(0, rect.size.height - 6);
                }
                // For a low grouped header the position comes out negative, for height 20 it is 20
                // - 20 - 6 = -6, and is raised to 0.
                view->subviews().front()->setFrame(CGRectMake(inset, std::max<CGFloat>(0, labelY),
                                                              std::max<CGFloat>(0, rect.size.width - 2 * inset),
                                                              labelHeight));
            }
            // On each pass the view ends up in front of the cells, which a pinned header needs as
            // rows pass beneath it.
            if (view->superview() != this) {
                addSubview(found->second.view);
            } else {
                bringSubviewToFront(view);
            }
        }
    }
}

UIView* UITableView::headerViewForSection(long section) {
    tile();
    auto it = mHeaders.find(section);
    return it == mHeaders.end() ? nullptr : it->second.view.get();
}

UIView* UITableView::footerViewForSection(long section) {
    tile();
    auto it = mFooters.find(section);
    return it == mFooters.end() ? nullptr : it->second.view.get();
}

// ---- selection

void UITableView::setAllowsSelection(bool allows) {
    mAllowsSelection = allows;
}

// Selection from code: the delegate gets none of the select or deselect calls that a touch causes.
// No path, or one that does not exist, just clears the selection.
void UITableView::selectRowAtIndexPath(const std::optional<NSIndexPath>& ip, bool animated,
                                       UITableViewScrollPosition position) {
    loadIfNeeded();
    if (mSelected) {
        if (auto* old = cellForRowAtIndexPath(*mSelected)) {
            old->setSelected(false, animated);
        }
        mSelected.reset();
    }
    if (!ip || !validIndexPath(*ip)) {
        return;
    }
    mSelected = ip;
    if (auto* cell = cellForRowAtIndexPath(*ip)) {
        cell->setSelected(true, animated);
    }
    if (position != UITableViewScrollPositionNone) {
        scrollToRowAtIndexPath(*ip, position, animated);
    }
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& ip, bool animated) {
    // With nothing selected the comparison fails as well, so this covers both cases.
    if (mSelected != ip) {
        return;
    }
    mSelected.reset();
    // A row out of view has no cell to change; it gets the right state when tile shows it again.
    auto it = mVisible.find(ip);
    if (it != mVisible.end()) {
        it->second->setSelected(false, animated);
    }
}

// First half of a tap: remembers which row may be selected when the touch lifts. A row not
// remembered here cannot be selected by cellTouchEnded.
void UITableView::cellTouchBegan(UITableViewCell& cell) {
    mHighlighted.reset();
    if (mSwiped) {
        endSwipe(false); // a touch elsewhere puts the delete button away, and selects nothing
        return;
    }
    // A touch that stops moving content is meant for the scrolling, so it starts no selection.
    if (!mAllowsSelection || (mEditing && !mAllowsSelectionDuringEditing) || caughtMovingContent()) {
        return;
    }
    auto ip = indexPathForCell(cell);
    if (!ip) {
        return;
    }
    // Remembered even for cells whose style shows no highlight, since the end of the touch selects
    // only a remembered row.
    mHighlighted = ip;
    if (cell.selectionStyle() != UITableViewCellSelectionStyleNone) {
        cell.setHighlighted(true, false);
    }
}

void UITableView::cellTouchEnded(UITableViewCell& cell, bool inside) {
    auto ip = indexPathForCell(cell);
    // Also true when the touch was refused at its start, or when the row was reloaded or scrolled
    // away since.
    if (!ip || mHighlighted != ip) {
        return;
    }
    // Cleared before the selection, because the delegate calls that follow may reload the table.
    mHighlighted.reset();
    cell.setHighlighted(false, false);
    if (inside) {
        selectFromTouch(*ip);
    }
}

void UITableView::selectFromTouch(const NSIndexPath& ip) {
    auto keep = shared_from_this();
    auto dl = tableDelegate();
    // The delegate can answer another row, which is then selected instead, or none, which refuses
    // the tap.
    std::optional<NSIndexPath> target = dl ? dl->tableViewWillSelectRowAtIndexPath(*this, ip) : ip;
    if (!target || !validIndexPath(*target)) {
        return;
    }
    if (mSelected && *mSelected != *target) {
        NSIndexPath old = *mSelected;
        // The delegate is fetched again before each call, since the call before it may have
        // replaced it.
        dl = tableDelegate();
        std::optional<NSIndexPath> leaving = dl ? dl->tableViewWillDeselectRowAtIndexPath(*this, old) : old;
        if (leaving) {
            // Compared again because the delegate can answer a row other than the selected one;
            // then the selection is left for the steps below.
            if (mSelected == leaving) {
                mSelected.reset();
            }
            auto it = mVisible.find(*leaving);
            if (it != mVisible.end()) {
                it->second->setSelected(false, false);
            }
            if (auto d = tableDelegate()) {
                d->tableViewDidDeselectRowAtIndexPath(*this, *leaving);
            }
        }
    }
    if (!validIndexPath(*target)) {
        return; // the delegate reloaded fewer rows
    }
    // Reached when the delegate named no row to leave, or a different one. The table holds a
    // single selection, so the old row loses its look here without a did-deselect call.
    if (mSelected && *mSelected != *target) {
        if (auto it = mVisible.find(*mSelected); it != mVisible.end()) {
            it->second->setSelected(false, false);
        }
    }
    mSelected = target;
    if (auto it = mVisible.find(*target); it != mVisible.end()) {
        it->second->setSelected(true, false);
    }
    // Tapping the selected row again skips the deselect steps but still reports the selection.
    if (auto d = tableDelegate()) {
        d->tableViewDidSelectRowAtIndexPath(*this, *target);
    }
}

void UITableView::touchesBegan(UITouch& touch, UIEvent* event) {
    // While a delete button shows, a touch on the table only puts it away and does not reach the
    // scroll view.
    if (mSwiped) {
        endSwipe(false);
        return;
    }
    UIScrollView::touchesBegan(touch, event);
}

// ---- editing

void UITableView::setEditing(bool editing, bool) {
    if (mSwiped) {
        endSwipe(false);
    }
    mEditing = editing;
}

std::optional<NSIndexPath> UITableView::rowSwipedToDelete(CGPoint t) {
    // The pan has to go left and more sideways than up or down: (-30, 10) counts, (-10, 30) is
    // scrolling.
    bool leftward = t.x < 0 && std::abs(t.x) > std::abs(t.y);
    auto ds = dataSource();
    if (!leftward || !ds || !ds->respondsToCommitEditingStyle() || mEditing) {
        return std::nullopt;
    }
    // The row is the one where the finger came down, not where it is now. The start is in screen
    // coordinates, so the inverse transform brings it into the table's own.
    CGPoint start = CGPointApplyAffineTransform(panGestureRecognizer()->screenStart(),
                                                CGAffineTransformInvert(transformToScreen()));
    auto ip = indexPathForRowAtPoint(start);
    auto dl = tableDelegate();
    // The data source must allow editing the row; without a delegate the editing style is taken to
    // be delete.
    if (ip && ds->tableViewCanEditRowAtIndexPath(*this, *ip) &&
        (!dl || dl->tableViewEditingStyleForRowAtIndexPath(*this, *ip) == UITableViewCellEditingStyleDelete)) {
        return ip;
    }
    return std::nullopt;
}

bool UITableView::takesPanAcross(CGPoint translation) {
    // Runs the same test as the start of a pan below but does not begin a swipe.
    return rowSwipedToDelete(translation).has_value();
}

// The start of the pan decides whether it is a swipe or a scroll, and mSwipePan keeps that choice,
// so later moves cannot switch from one to the other.
bool UITableView::panHandledElsewhere(UIGestureRecognizer& g) {
    auto* pan = panGestureRecognizer();
    switch (g.state()) {
    case UIGestureRecognizerStateBegan: {
        mSwipePan = false;
        if (auto ip = rowSwipedToDelete(pan->screenTranslation())) {
            mSwipePan = true;
            // Swiping the row that is already open leaves it open; another row closes the first
            // one.
            if (mSwiped && *mSwiped != *ip) {
                endSwipe(false);
            }
            if (!mSwiped) {
                beginSwipe(*ip);
            }
            return true;
        }
        if (mSwiped) {
            endSwipe(false); // scrolling puts the delete button away
        }
        return false;
    }
    case UIGestureRecognizerStateChanged:
        return mSwipePan;
    default: {
        // The last event still belongs to the swipe, so the flag is read before it is cleared for
        // the next pan.
        bool was = mSwipePan;
        mSwipePan = false;
        return was;
    }
    }
}

void UITableView::beginSwipe(const NSIndexPath& ip) {
    auto found = mVisible.find(ip);
    if (found == mVisible.end()) {
        return;
    }
    auto keep = shared_from_this();
    // Held strongly, since the delegate calls below may reload the table and drop the cell.
    std::shared_ptr<UITableViewCell> cell = found->second;
    // Set before the delegate is called, so a reload from there finds the swipe and ends it.
    mSwiped = ip;
    if (auto dl = tableDelegate()) {
        dl->tableViewWillBeginEditingRowAtIndexPath(*this, ip);
    }
    std::string title = "Delete";
    if (auto dl = tableDelegate()) {
        if (auto asked = dl->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip)) {
            title = *asked;
        }
    }
    cell->willTransitionToState(UITableViewCellStateShowingDeleteConfirmationMask);
    // The table holds the cell and the cell holds the button's action; a strong reference to the
    // table in it would close a cycle.
    std::weak_ptr<Object> weakTable = weak_from_this();
    std::weak_ptr<Object> weakCell = cell->weak_from_this();
    UIView::animateWithDuration(
        kEditTransition,
        [&] {
            cell->showDeleteButton(title, [weakTable] {
                if (auto table = std::static_pointer_cast<UITableView>(weakTable.lock())) {
                    table->endSwipe(true);
                }
            });
        },
        [weakCell](bool) {
            auto c = std::static_pointer_cast<UITableViewCell>(weakCell.lock());
            // The swipe may have been ended while the animation ran, and then the cell must not be
            // told that it reached this state.
            if (c && c->showingDeleteConfirmation()) {
                c->didTransitionToState(UITableViewCellStateShowingDeleteConfirmationMask);
            }
        });
}

void UITableView::endSwipe(bool commit) {
    if (!mSwiped) {
        return;
    }
    auto keep = shared_from_this();
    NSIndexPath ip = *mSwiped;
    // Cleared before the data source is called: a commit commonly reloads the table, reloadData
    // ends any open swipe, and that inner call has to find nothing to do.
    mSwiped.reset();
    std::shared_ptr<UITableViewCell> cell;
    // The cell is looked up before the commit, because a reload there empties the map of visible
    // cells.
    if (auto it = mVisible.find(ip); it != mVisible.end()) {
        cell = it->second;
    }
    if (commit) {
        if (auto ds = dataSource()) {
            ds->tableViewCommitEditingStyleForRowAtIndexPath(*this, UITableViewCellEditingStyleDelete, ip);
        }
    }
    // A cell that lost its button in the meantime, for example on being reset for reuse, needs no
    // closing animation.
    if (cell && cell->showingDeleteConfirmation()) {
        cell->willTransitionToState(UITableViewCellStateDefaultMask);
        std::weak_ptr<Object> weakCell = cell->weak_from_this();
        UIView::animateWithDuration(
            kEditTransition,
            [&] {
                cell->hideDeleteButton();
                cell->layoutIfNeeded();
            },
            [weakCell](bool) {
                auto c = std::static_pointer_cast<UITableViewCell>(weakCell.lock());
                // If the row was swiped open again during the animation, the cell is not reported
                // as back to its default state.
                if (c && !c->showingDeleteConfirmation()) {
                    c->didTransitionToState(UITableViewCellStateDefaultMask);
                }
            });
    }
    if (auto dl = tableDelegate()) {
        // Sent whether the row was deleted or the swipe given up. After a deletion the path names
        // the row as it was before, so it may now mean another row or none.
        dl->tableViewDidEndEditingRowAtIndexPath(*this, ip);
    }
}

} // namespace pf
