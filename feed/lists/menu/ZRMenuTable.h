#pragma once

#include <memory>

#include "platform/ui/base/UIColor.h"
#include "platform/ui/kit/UITableView.h"

class ZRDiscoveringCell;
class ZRTableView;

// The short menus' tables: rows of pictures and texts (ZRDiscoveringCell) on the dark background.
struct ZRMenuTableLook {
    pf::CGFloat rowHeight;
    // A band above the rows, with a line along its foot.
    pf::CGFloat headerHeight;
    pf::UIColor headerColor;
    pf::CGFloat lineHeight;
    pf::UIColor lineColor;
    // The empty footer's colour (it keeps separators from showing below the rows).
    pf::UIColor footerColor;
};

// A plain table of the look at the frame: single-line separators, rows selectable, a fixed size, the data source
// and delegate given. Main thread only.
std::shared_ptr<ZRTableView> ZRMenuTableCreate(pf::CGRect frame, const ZRMenuTableLook& look,
                                               const std::shared_ptr<pf::UITableViewDataSource>& dataSource,
                                               const std::shared_ptr<pf::UITableViewDelegate>& delegate);

// A row from the table's queue (or a new one) showing the picture and the text of the key; a null name or key
// leaves that part empty.
std::shared_ptr<ZRDiscoveringCell> ZRMenuTableRow(pf::UITableView& table, const char* identifier, const char* imageName,
                                                  const char* textKey);
