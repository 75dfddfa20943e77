#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "widgets/controls/ZRTableViewCell.h"

namespace pf {
class UIGestureRecognizer;
class UIImageView;
class UIView;
} // namespace pf
class ZRLiteLabel;
class ZRMovie;
class ZRUser;
class ZRViewController;

// A grid row of three square tiles, each a video's snapshot with its title in a band at the bottom; a tap on a tile
// opens the video's comment screen. The row is 107 points high. The host screen is not retained. Main thread only.
class ZRUserActivityGridCell : public ZRTableViewCell {
public:
    static constexpr std::size_t kTileCount = 3;

    // A cell of the class T (null when it declines) made with initWithReuseIdentifier.
    template <class T = ZRUserActivityGridCell>
    static std::shared_ptr<T> create(const std::string& reuseIdentifier,
                                     const std::shared_ptr<ZRViewController>& viewController) {
        auto cell = std::make_shared<T>();
        if (!cell->initWithReuseIdentifier(reuseIdentifier, viewController)) {
            return nullptr;
        }
        return cell;
    }

    ZRUserActivityGridCell();
    ~ZRUserActivityGridCell() override;

    // Builds the three tiles, hidden until filled.
    virtual bool initWithReuseIdentifier(const std::string& reuseIdentifier,
                                         const std::shared_ptr<ZRViewController>& viewController);

    // Up to three users, each shown by the first of its videos; forgets the videos.
    void setUsers(const std::vector<std::shared_ptr<ZRUser>>& users);
    const std::vector<std::shared_ptr<ZRUser>>& users() const { return mUsers; }
    // Up to three videos; forgets the users.
    void setMovies(const std::vector<std::shared_ptr<ZRMovie>>& movies);
    const std::vector<std::shared_ptr<ZRMovie>>& movies() const { return mMovies; }

    // A tap on a tile (the recognizer's view's tag is the tile's index) opens its video's comment screen.
    virtual void onContentTap(pf::UIGestureRecognizer& recognizer);
    // The same by index.
    virtual void onContentTapAtIndex(long index);
    // Presents the full-screen movie player for the video of the tile whose index is the sender's tag, from the
    // host's navigation controller.
    void onPlay(const pf::UIView& sender);

    ZRViewController* viewController() const;
    pf::UIImageView* snapshotView(std::size_t index) const {
        return index < mSnapshotViews.size() ? mSnapshotViews[index].get() : nullptr;
    }
    ZRLiteLabel* titleLabel(std::size_t index) const {
        return index < mTitleLabels.size() ? mTitleLabels[index].get() : nullptr;
    }

    const char* className() const override { return "ZRUserActivityGridCell"; }

protected:
    // The video tile i shows: the first video of user i, or video i; null when none.
    std::shared_ptr<ZRMovie> movieAtIndex(std::size_t index) const;
    // Fills every tile with the video it shows.
    void fillTiles();
    // Fills tile i with the video, or empties and hides it without one.
    void fillTile(std::size_t index, const std::shared_ptr<ZRMovie>& movie);

    std::weak_ptr<ZRViewController> mViewController;
    std::array<std::shared_ptr<pf::UIImageView>, kTileCount> mSnapshotViews;
    std::array<std::shared_ptr<ZRLiteLabel>, kTileCount> mTitleLabels;
    std::vector<std::shared_ptr<ZRUser>> mUsers;
    std::vector<std::shared_ptr<ZRMovie>> mMovies;
    // Set by a subclass before the cell is built: the tiles go without their title bands and labels.
    bool mHidesTitle = false;
};
