#pragma once

#include <memory>
#include <string>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/ZRTableViewCell.h"

// The set-up the rows of the recording screens' dark lists (albums, musics) share.
namespace ZRRecordingListRow {

// A default-style row of the list's plain style.
template <class Cell>
std::shared_ptr<Cell> create(const std::string& reuseIdentifier) {
    return ZRTableViewCell::create<Cell>(pf::UITableViewCellStyleDefault, reuseIdentifier,
                                         ZRTableViewCell::plainStyleByDefault());
}

// The screen's background, the selection tint and a white name.
inline void applyColors(ZRTableViewCell& cell) {
    cell.setTintColor(gColorBackground);
    cell.setSelectedTintColor(gColorSelectedTint);
    cell.textLabel()->setTextColor(gColorWhite);
}

} // namespace ZRRecordingListRow
