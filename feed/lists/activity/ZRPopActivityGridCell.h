#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "feed/lists/activity/ZRUserActivityGridCell.h"

namespace pf {
class UIImageView;
}

// The grid row of the popular lists: a small "hot" badge at the top-right corner of each tile showing one of the
// list's first ten entries.
class ZRPopActivityGridCell : public ZRUserActivityGridCell {
public:
    static constexpr const char* kBadgeImageName = "nearby/pic_iconsmall_hot.png";
    // Entries up to this index (from 0) wear the badge.
    static constexpr std::uint32_t kLastBadgedEntry = 9;

    // The grid row with the three badges, hidden.
    bool initWithReuseIdentifier(const std::string& reuseIdentifier,
                                 const std::shared_ptr<ZRViewController>& viewController) override;
    // For the tiles the row fills: a badge on entry 3 row + i while that is one of the first ten. Tiles past the
    // row's items keep their badge state; a row without items changes nothing.
    void updateBadgeStateForRow(std::uint32_t row);
    pf::UIImageView* badgeView(std::size_t index) const {
        return index < mPopBadgeViews.size() ? mPopBadgeViews[index].get() : nullptr;
    }
    // Each badge at its tile's top-right corner.
    void layoutSubviews() override;

    const char* className() const override { return "ZRPopActivityGridCell"; }

private:
    std::array<std::shared_ptr<pf::UIImageView>, kTileCount> mPopBadgeViews;
};
