#pragma once

#include <memory>
#include <string>

#include "widgets/controls/ZRTableViewCell.h"

// A row of the album list: the album's poster as a square at the row's left, its name beside it.
class ZRGroupItemCell : public ZRTableViewCell {
public:
    static std::shared_ptr<ZRGroupItemCell> create(const std::string& reuseIdentifier);

    // The album list's colours: the page's grey, a lighter grey when selected, white text.
    bool initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style, const std::string& reuseIdentifier,
                                                bool plain) override;
    // The poster fills the row's height less 4 points above and below, 5 points in from the left; the name starts
    // a margin to its right whatever the poster picture's own size.
    void layoutSubviews() override;

    const char* className() const override { return "ZRGroupItemCell"; }
};
