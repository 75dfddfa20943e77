#pragma once

#include <functional>
#include <memory>

namespace pf {
class UIImageView;
class UILabel;
class UIView;
} // namespace pf
class ZRSnapshotView;

// The parts of a user's video card shared by the own card and an encountered user's card: a round avatar, the nick
// name and the charm count beside it, and the personal video's snapshot below with its play button.
struct ZRUserVideoCardParts {
    static constexpr double kSnapshotSide = 230;

    std::shared_ptr<pf::UIImageView> avatar;
    std::shared_ptr<pf::UILabel> name;
    std::shared_ptr<pf::UILabel> charm;
    std::shared_ptr<ZRSnapshotView> snapshot;

    // Made and added to the card; the play button calls `onPlay`. Main thread only.
    static ZRUserVideoCardParts addTo(pf::UIView& card, std::weak_ptr<const void> owner, std::function<void()> onPlay);
};
