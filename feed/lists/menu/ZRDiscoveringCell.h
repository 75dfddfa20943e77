#pragma once

#include <memory>
#include <string>

#include "widgets/controls/ZRTableViewCell.h"

// A row of the app's short menus (65 points high): a round 39-point icon on the left, a centred grey text and an
// opening arrow on the right. The caller sets the picture of the image view and the text of the text label.
class ZRDiscoveringCell : public ZRTableViewCell {
public:
    static std::shared_ptr<ZRDiscoveringCell> create(const std::string& reuseIdentifier);

    // Grey selection, the cell grey (53 when selected), the round icon, the text's font and colour and the arrow.
    bool initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style, const std::string& reuseIdentifier,
                                                bool plain) override;
    // The base layout, then the icon at (10, 13, 39, 39) and the text at (59, 20, 200, 25).
    void layoutSubviews() override;

    const char* className() const override { return "ZRDiscoveringCell"; }
};
