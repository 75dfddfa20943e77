#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "widgets/controls/ZRTableViewCell.h"

namespace pf {
class UIGestureRecognizer;
} // namespace pf
class ZRActivityChartGridView;
class ZRMovie;
class ZRViewController;

// A row of one to three chart tiles side by side, 2 points apart and from the edges; a tap on a tile that shows a
// video opens the video's comment screen on the host screen's navigation. The host screen is not retained. Main
// thread only.
class ZRActivityChartGridCell : public ZRTableViewCell {
public:
    static constexpr std::uint32_t kMaxGridCount = 3;
    static constexpr pf::CGFloat kSpacing = 2;

    // A cell made with initWithReuseIdentifier (null when it declines).
    static std::shared_ptr<ZRActivityChartGridCell> create(const std::string& reuseIdentifier, std::uint32_t gridCount,
                                                           const std::shared_ptr<ZRViewController>& viewController);

    ZRActivityChartGridCell();
    ~ZRActivityChartGridCell() override;

    // gridCount tiles (taken within 1 to 3), each (screen width - (2 n + 2)) / n wide; a single tile loads with a
    // large spinner.
    bool initWithReuseIdentifier(const std::string& reuseIdentifier, std::uint32_t gridCount,
                                 const std::shared_ptr<ZRViewController>& viewController);

    // Tile i at x = 2 + i (width + 2), y = 2, as high as the cell less 2.
    void layoutSubviews() override;

    // The videos of a chart row: its first tile shows position row + 1 for rows 0 and 1, 3 row - 2 from row 2 on.
    void setMovies(const std::vector<std::shared_ptr<ZRMovie>>& movies, std::uint32_t row);
    // The same with the position of the first tile given; each next tile shows the next position. Tiles past the
    // videos are hidden and show none.
    void setMovies(const std::vector<std::shared_ptr<ZRMovie>>& movies, std::uint32_t row, unsigned firstIndex);
    // The chart position of the first tile of a chart row.
    static unsigned firstIndexOfChartRow(std::uint32_t row);
    // The videos of a list's row (a pf::Array of records); anything else gives none.
    static std::vector<std::shared_ptr<ZRMovie>> moviesOfGroup(const pf::Id& group);

    // The tile under the tap, when it shows a video, opens its comment screen.
    void onGridTap(pf::UIGestureRecognizer& recognizer);
    // The same for a point in the content view.
    void openMovieAtPoint(pf::CGPoint point);

    const std::vector<std::shared_ptr<ZRActivityChartGridView>>& gridViews() const { return mGridViews; }
    ZRViewController* viewController() const;
    const std::vector<std::shared_ptr<ZRMovie>>& movies() const { return mMovies; }
    std::uint32_t row() const { return mRow; }
    std::uint32_t gridCount() const { return mGridCount; }
    float gridWidth() const { return mGridWidth; }

    const char* className() const override { return "ZRActivityChartGridCell"; }

private:
    std::vector<std::shared_ptr<ZRActivityChartGridView>> mGridViews;
    std::weak_ptr<ZRViewController> mViewController;
    std::vector<std::shared_ptr<ZRMovie>> mMovies;
    std::uint32_t mRow = 0;
    std::uint32_t mGridCount = 1;
    float mGridWidth = 0;
};
