#pragma once

#include <memory>
#include <string>

#include "feed/lists/activity/ZRActivityCell.h"

namespace pf {
class UIImageView;
}

// The activity cell of the popular lists: the "hot" badge at the top-right corner of the snapshot for the top ten.
class ZRPopActivityCell : public ZRActivityCell {
public:
    static constexpr const char* kBadgeImageName = "nearby/pic_iconbig_hot.png";

    // The activity cell with the badge, hidden.
    bool initWithReuseIdentifier(const std::string& reuseIdentifier,
                                 const std::shared_ptr<ZRViewController>& viewController) override;
    void setBadgeHidden(bool hidden);
    pf::UIImageView* badgeView() const { return mPopBadgeView.get(); }
    // The badge at the snapshot's top-right corner.
    void layoutSubviews() override;

    const char* className() const override { return "ZRPopActivityCell"; }

private:
    std::shared_ptr<pf::UIImageView> mPopBadgeView;
};
