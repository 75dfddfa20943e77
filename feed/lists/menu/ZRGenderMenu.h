#pragma once

#include <functional>
#include <memory>

namespace pf {
class UIView;
}

// The three gender filters of the video lists and the encounter game: 0 everybody, 1 boys, 2 girls.
//
// Shows the shared popup menu with one row a filter (all, boy, girl; their pictures and titles), the row of
// `selected` marked, beside the bounds of `from` in its space. A tapped row calls `choose` with its filter while
// `owner` lives. Main thread only.
void ZRPresentGenderMenu(pf::UIView& from, unsigned selected, std::weak_ptr<const void> owner,
                         std::function<void(unsigned gender)> choose);
