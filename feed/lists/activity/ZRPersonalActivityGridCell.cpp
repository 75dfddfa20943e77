/*
 * Passes a tap on a tile, given by index or as the tile itself, to the host screen together with
 * the tile's video, and drops it when the index is out of range or the tile has no video.
 */
#include "feed/lists/activity/ZRPersonalActivityGridCell.h"

#include "app/shell/ZRViewController.h"
#include "core/model/ZRMovie.h"
#include "platform/ui/kit/UIImageView.h"

void ZRPersonalActivityGridCell::onButtonPressed(pf::UIView& tile) {
    const long index = tile.tag();
    if (index < 0 || static_cast<std::size_t>(index) >= kTileCount) {
        return;
    }
    auto movie = movieAtIndex(static_cast<std::size_t>(index));
    auto host = mViewController.lock();
    // The cast of a null pointer is null, so a host that is gone and one without the interface
    // fail the same test.
    auto* picker = dynamic_cast<ZRPersonalActivityGridCellHost*>(host.get());
    if (!movie || !picker) {
        return;
    }
    picker->didSelectViewMovie(tile, movie);
}

void ZRPersonalActivityGridCell::onContentTapAtIndex(long index) {
    if (index < 0 || static_cast<std::size_t>(index) >= kTileCount) {
        return;
    }
    if (auto* tile = snapshotView(static_cast<std::size_t>(index))) {
        onButtonPressed(*tile);
    }
}
