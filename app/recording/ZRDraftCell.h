#pragma once

#include <memory>
#include <string>

#include "widgets/controls/ZRTableViewCell.h"

// A row of the drafts list: the draft's picture in a square at the left, the relative time of its creation beside
// it, a disclosure indicator at the right.
class ZRDraftCell : public ZRTableViewCell {
public:
    static std::shared_ptr<ZRDraftCell> create(const std::string& reuseIdentifier);

    // The list's colours, the 14-point white text and the grey picture background.
    bool initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style, const std::string& reuseIdentifier,
                                                bool plain) override;
    // With w and h the cell's size: the picture at (8, 8, h - 16, h - 16), the text at (h, h - 28, w - (h - 16) - 24,
    // 20).
    void layoutSubviews() override;

    const char* className() const override { return "ZRDraftCell"; }
};
