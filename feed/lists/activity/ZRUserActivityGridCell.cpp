/*
 * Builds a row of three tiles once and refills it at each use from either a list of users or a
 * list of videos. The setters keep only one of the two lists filled, and movieAtIndex turns a
 * tile's index into a video from the list in use, so filling and playing share one lookup. The
 * tile's tag carries its index from the build to the tap handlers, which check it against the
 * lists held at that moment. Opening a screen or the player needs a living host with a navigation
 * controller; without them a tap does nothing.
 */
#include "feed/lists/activity/ZRUserActivityGridCell.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "feed/lists/KMFeedScreens.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/av/ui/MPMoviePlayerViewController.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRLiteLabel.h"

namespace {

// One point less than the pitch, which leaves a one-point gap: the tiles start at 0, 107 and 214,
// and the last one ends at 320.
constexpr pf::CGFloat kTileSide = 106;
constexpr pf::CGFloat kTilePitch = 107;

} // namespace

ZRUserActivityGridCell::ZRUserActivityGridCell() = default;
ZRUserActivityGridCell::~ZRUserActivityGridCell() = default;

bool ZRUserActivityGridCell::initWithReuseIdentifier(const std::string& reuseIdentifier,
                                                     const std::shared_ptr<ZRViewController>& viewController) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleDefault, reuseIdentifier)) {
        return false;
    }
    mViewController = viewController;
    setTintColor(gColorBackground);
    setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
    setClipsToBounds(true);
    contentView()->setClipsToBounds(true);
    contentView()->setAutoresizesSubviews(false);

    // The cell owns the tiles and their recognizers, so a strong reference in the tap blocks would
    // keep the cell alive for good. The cell must already belong to a shared pointer here, which
    // is why create makes it before calling this.
    std::weak_ptr<ZRUserActivityGridCell> weak = std::static_pointer_cast<ZRUserActivityGridCell>(shared_from_this());
    auto band = pf::UIImage::imageNamed("list_blackbg_1.png");
    if (band) {
        band = band->stretchableImageWithLeftCapWidth(10, 0);
    }
    for (std::size_t i = 0; i < kTileCount; ++i) {
        // One point down from the top, the 106-point tile ends at 107, the foot of the row.
        auto tile = pf::UIView::create<pf::UIImageView>(
            pf::CGRectMake(kTilePitch * static_cast<pf::CGFloat>(i), 1, kTileSide, kTileSide));
        tile->setBackgroundColor(gColorBackground);
        tile->setClipsToBounds(true);
        tile->setContentMode(pf::UIViewContentModeScaleToFill);
        tile->setAutoresizesSubviews(false);
        tile->setExclusiveTouch(false);
        tile->setHidden(true);
        tile->setTag(static_cast<long>(i));
        tile->setUserInteractionEnabled(true);
        tile->addGestureRecognizer(pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer& tap) {
            if (auto cell = weak.lock()) {
                cell->onContentTap(tap);
            }
        }));
        // A cell whose subclass hides the titles leaves the bands out as well.
        if (!mHidesTitle) {
            // The band covers 85 to 106, the foot of the tile, and the label is added after it so
            // that it draws on top. When titles are hidden the label slots stay null, which
            // fillTile has to allow for.
            auto bandView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, 85, kTileSide, 21));
            bandView->setBackgroundColor(gColorClear);
            bandView->setImage(band);
            tile->addSubview(bandView);
            auto label = ZRLiteLabel::create(pf::CGRectMake(5, 89, 96, 14));
            label->setBackgroundColor(gColorClear);
            label->setTextColor(gColorWhite);
            label->setTextAlignment(pf::UITextAlignmentLeft);
            label->setFont(pf::UIFont::boldSystemFontOfSize(12));
            tile->addSubview(label);
            mTitleLabels[i] = label;
        }
        contentView()->addSubview(tile);
        mSnapshotViews[i] = tile;
    }
    return true;
}

// The temporary owner ends with the call, so the pointer holds only while something else keeps the
// screen; it is null once the screen is gone.
ZRViewController* ZRUserActivityGridCell::viewController() const {
    return mViewController.lock().get();
}

void ZRUserActivityGridCell::setUsers(const std::vector<std::shared_ptr<ZRUser>>& users) {
    // Leftover videos would show through behind a shorter list of users: with one user and three
    // old videos, tile 1 would show old video 1.
    mMovies.clear();
    mUsers = users;
    fillTiles();
}

void ZRUserActivityGridCell::setMovies(const std::vector<std::shared_ptr<ZRMovie>>& movies) {
    // The users have to go, because both movieAtIndex and the tap handler look at them first.
    mUsers.clear();
    mMovies = movies;
    fillTiles();
}

// A user without videos gives null and does not fall through to the video list. An index past the
// end also gives null: with two videos, index 2 leaves the third tile hidden.
std::shared_ptr<ZRMovie> ZRUserActivityGridCell::movieAtIndex(std::size_t index) const {
    if (index < mUsers.size()) {
        const auto& user = mUsers[index];
        return user && !user->aryVideos().empty() ? user->aryVideos().front() : nullptr;
    }
    return index < mMovies.size() ? mMovies[index] : nullptr;
}

void ZRUserActivityGridCell::fillTiles() {
    // Runs over the tiles and not over the list, so a reused cell that gets fewer items also
    // empties the tiles it no longer needs.
    for (std::size_t i = 0; i < kTileCount; ++i) {
        fillTile(i, movieAtIndex(i));
    }
}

void ZRUserActivityGridCell::fillTile(std::size_t index, const std::shared_ptr<ZRMovie>& movie) {
    auto& tile = *mSnapshotViews[index];
    auto* label = mTitleLabels[index].get();
    if (!movie) {
        if (label) {
            label->setText(nullptr);
        }
        UIImageView_WebCache::setImageWithURLString(tile, std::string(), nullptr);
        tile.setHidden(true);
        return;
    }
    UIImageView_WebCache::setImageWithURLString(tile, movie->snapshotURLForGrid().value_or(std::string()), nullptr);
    if (label) {
        label->setText(std::make_shared<const std::string>(movie->videoTitle().value_or(std::string())));
    }
    tile.setHidden(false);
}

void ZRUserActivityGridCell::onContentTap(pf::UIGestureRecognizer& recognizer) {
    if (recognizer.view()) {
        onContentTapAtIndex(recognizer.view()->tag());
    }
}

void ZRUserActivityGridCell::onContentTapAtIndex(long index) {
    auto host = mViewController.lock();
    auto screens = KMFeedScreens::shared();
    // The sign is checked before the conversion below, where -1 would turn into a huge index.
    if (!host || !screens || !host->navigationController() || index < 0) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    std::shared_ptr<ZRViewController> screen;
    // The same precedence as movieAtIndex. A user's tile opens the screen with the user and the
    // first video, a video's tile with the video's id alone.
    if (!mUsers.empty()) {
        if (i >= mUsers.size() || !mUsers[i] || mUsers[i]->aryVideos().empty()) {
            return;
        }
        screen = screens->makeCommentScreen(mUsers[i], mUsers[i]->aryVideos().front());
    } else if (!mMovies.empty()) {
        if (i >= mMovies.size() || !mMovies[i]) {
            return;
        }
        screen = screens->makeCommentScreenForMovieId(mMovies[i]->movieId());
    }
    // Still null when both lists are empty.
    if (screen) {
        host->navigationController()->pushViewController(screen, true);
    }
}

void ZRUserActivityGridCell::onPlay(const pf::UIView& sender) {
    auto host = mViewController.lock();
    const long tag = sender.tag();
    if (!host || !host->navigationController() || tag < 0) {
        return;
    }
    auto movie = movieAtIndex(static_cast<std::size_t>(tag));
    // No video, no address or an address that gives no URL all end in null, and the player is not
    // presented.
    auto url = movie && movie->videoUrl() ? pf::URL::create(*movie->videoUrl()) : nullptr;
    if (!url) {
        return;
    }
    pf::presentMoviePlayerViewControllerAnimated(*host->navigationController(),
                                                 pf::MPMoviePlayerViewController::createWithContentURL(url));
}
