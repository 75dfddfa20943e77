/*
 * Lays out one chart row as equal tiles and opens the comment screen of a tapped video. The number
 * of tiles and their width are fixed at initialisation, so a reused cell suits only rows with the
 * same tile count. Setting the videos hands each tile its video and rank, and hides the tiles left
 * over. A tap goes from the recognizer to a point in the content view, then to the tile there, and
 * on to the host's navigation controller.
 */
#include "feed/discovery/chart/ZRActivityChartGridCell.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/model/ZRMovie.h"
#include "feed/discovery/chart/ZRActivityChartGridView.h"
#include "feed/pages/comments/CommentListViewController.h"
#include "platform/foundation/Array.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UINavigationController.h"

std::shared_ptr<ZRActivityChartGridCell>
ZRActivityChartGridCell::create(const std::string& reuseIdentifier, std::uint32_t gridCount,
                                const std::shared_ptr<ZRViewController>& viewController) {
    // The cell must belong to a shared_ptr before it is initialised, because
    // initWithReuseIdentifier calls shared_from_this.
    auto cell = std::make_shared<ZRActivityChartGridCell>();
    if (!cell->initWithReuseIdentifier(reuseIdentifier, gridCount, viewController)) {
        return nullptr;
    }
    return cell;
}

ZRActivityChartGridCell::ZRActivityChartGridCell() = default;
ZRActivityChartGridCell::~ZRActivityChartGridCell() = default;

bool ZRActivityChartGridCell::initWithReuseIdentifier(const std::string& reuseIdentifier, std::uint32_t gridCount,
                                                      const std::shared_ptr<ZRViewController>& viewController) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleDefault, reuseIdentifier)) {
        return false;
    }
    mViewController = viewController;
    // A count of 0 becomes 1, which keeps the division by n below valid, and 5 becomes 3.
    mGridCount = std::clamp<std::uint32_t>(gridCount, 1, kMaxGridCount);
    const auto n = static_cast<float>(mGridCount);
    // There are n + 1 gaps of 2 points, hence 2 n + 2. On a screen 320 points wide, three tiles
    // get (320 - 8) / 3 = 104 points each and two get (320 - 6) / 2 = 157. The screen width is
    // read only here, so a later change of it does not alter the tiles.
    mGridWidth = (static_cast<float>(gScreenBounds.size.width) - (2 * n + 2)) / n;
    setTintColor(gColorBackground);
    setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
    setClipsToBounds(true);

    auto* content = contentView();
    content->setClipsToBounds(true);
    content->setUserInteractionEnabled(true);
    // The handler holds the cell weakly because the cell's own content view holds the recognizer;
    // a strong pointer would form a cycle and the cell would never be freed.
    std::weak_ptr<ZRActivityChartGridCell> weak = std::static_pointer_cast<ZRActivityChartGridCell>(shared_from_this());
    auto tap = pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer& recognizer) {
        if (auto cell = weak.lock()) {
            cell->onGridTap(recognizer);
        }
    });
    tap->setCancelsTouchesInView(true);
    content->addGestureRecognizer(tap);

    const auto style =
        mGridCount == 1 ? pf::UIActivityIndicatorViewStyleWhiteLarge : pf::UIActivityIndicatorViewStyleWhite;
    mGridViews.reserve(mGridCount);
    for (std::uint32_t i = 0; i < mGridCount; ++i) {
        // Tiles start with an empty frame and get their real one in layoutSubviews.
        auto grid = ZRActivityChartGridView::create(pf::CGRectZero, style);
        content->addSubview(grid);
        mGridViews.push_back(grid);
    }
    return true;
}

ZRViewController* ZRActivityChartGridCell::viewController() const {
    return mViewController.lock().get();
}

void ZRActivityChartGridCell::layoutSubviews() {
    ZRTableViewCell::layoutSubviews();
    // The gap is taken off once, for the top: a tile reaches the cell's lower edge, and the next
    // row's top gap separates the two rows. A 106 point row gives tiles 104 points high.
    const pf::CGFloat height = bounds().size.height - kSpacing;
    for (std::size_t i = 0; i < mGridViews.size(); ++i) {
        const pf::CGFloat x = kSpacing + static_cast<pf::CGFloat>(i) * (mGridWidth + kSpacing);
        mGridViews[i]->setFrame(pf::CGRectMake(x, kSpacing, mGridWidth, height));
    }
}

unsigned ZRActivityChartGridCell::firstIndexOfChartRow(std::uint32_t row) {
    // Rows 0, 1, 2 and 3 start at positions 1, 2, 4 and 7. This fits only rows of one, two, then
    // three videos, as ZRActivityChartView::updateDataSource builds them.
    return row < 2 ? row + 1 : 3 * row - 2;
}

std::vector<std::shared_ptr<ZRMovie>> ZRActivityChartGridCell::moviesOfGroup(const pf::Id& group) {
    std::vector<std::shared_ptr<ZRMovie>> movies;
    // A null group or one of another type fails the cast and gives an empty list. Records that are
    // no videos are dropped, so the later ones move up.
    if (auto records = std::dynamic_pointer_cast<pf::Array>(group)) {
        for (const pf::Id& record : records->allObjects()) {
            if (auto movie = std::dynamic_pointer_cast<ZRMovie>(record)) {
                movies.push_back(movie);
            }
        }
    }
    return movies;
}

void ZRActivityChartGridCell::setMovies(const std::vector<std::shared_ptr<ZRMovie>>& movies, std::uint32_t row) {
    setMovies(movies, row, firstIndexOfChartRow(row));
}

void ZRActivityChartGridCell::setMovies(const std::vector<std::shared_ptr<ZRMovie>>& movies, std::uint32_t row,
                                        unsigned firstIndex) {
    mMovies = movies;
    mRow = row;
    const int snapshotSize = static_cast<int>(mGridWidth);
    unsigned index = firstIndex;
    for (std::size_t i = 0; i < mGridViews.size(); ++i) {
        auto& grid = *mGridViews[i];
        // A null entry inside the list is treated like a missing one. It still uses up a position,
        // so the tiles after it keep their ranks.
        if (i < mMovies.size() && mMovies[i]) {
            grid.setMovie(mMovies[i], snapshotSize, index++);
            grid.setHidden(false);
        } else {
            // A reused cell's hidden tile lets go of its earlier video, so no tap can open it.
            grid.setMovie(nullptr, snapshotSize, index++);
            grid.setHidden(true);
        }
    }
}

void ZRActivityChartGridCell::onGridTap(pf::UIGestureRecognizer& recognizer) {
    // Tile frames are in the content view's coordinates, so the tap must be read in the same view.
    openMovieAtPoint(recognizer.locationInView(contentView()));
}

void ZRActivityChartGridCell::openMovieAtPoint(pf::CGPoint point) {
    std::shared_ptr<ZRMovie> movie;
    for (const auto& grid : mGridViews) {
        if (pf::CGRectContainsPoint(grid->frame(), point)) {
            if (!grid->isHidden()) {
                movie = grid->movie();
            }
            // Tiles do not overlap, so the search ends at the first hit, even when that tile is
            // hidden and gives no video.
            break;
        }
    }
    // The lock keeps the host alive until the push is done. Without a video, a host or a
    // navigation controller the tap has no effect.
    auto host = mViewController.lock();
    if (!movie || !host || !host->navigationController()) {
        return;
    }
    if (auto screen = CommentListViewController::createWithMovieId(movie->movieId())) {
        host->navigationController()->pushViewController(screen, true);
    }
}
