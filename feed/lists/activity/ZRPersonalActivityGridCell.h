#pragma once

#include <memory>
#include <string>

#include "feed/lists/activity/ZRUserActivityGridCell.h"

namespace pf {
class UIView;
}
class ZRMovie;

// The screen hosting personal grid rows: told which tile (and video) the user picked.
class ZRPersonalActivityGridCellHost {
public:
    virtual ~ZRPersonalActivityGridCellHost() = default;
    virtual void didSelectViewMovie(pf::UIView& view, const std::shared_ptr<ZRMovie>& movie) = 0;
};

// The grid row of the personal video pick list, given up to three videos with setMovies: a tap on a tile that
// shows a video reports the tile and the video to the host screen (when it is a ZRPersonalActivityGridCellHost)
// instead of opening the comment screen.
class ZRPersonalActivityGridCell : public ZRUserActivityGridCell {
public:
    // The tapped tile (its tag is its index).
    void onButtonPressed(pf::UIView& tile);
    void onContentTapAtIndex(long index) override;

    const char* className() const override { return "ZRPersonalActivityGridCell"; }
};
