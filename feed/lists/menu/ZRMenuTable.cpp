/*
 * Builds the table of a short menu from a set of measures and colours, and supplies its rows.
 * ZRMenuTableCreate is called once for the table; ZRMenuTableRow is meant for the data source,
 * each time the table asks for a row.
 */
#include "feed/lists/menu/ZRMenuTable.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "feed/lists/menu/ZRDiscoveringCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/ZRTableView.h"

std::shared_ptr<ZRTableView> ZRMenuTableCreate(pf::CGRect frame, const ZRMenuTableLook& look,
                                               const std::shared_ptr<pf::UITableViewDataSource>& dataSource,
                                               const std::shared_ptr<pf::UITableViewDelegate>& delegate) {
    auto table = ZRTableView::create(frame, pf::UITableViewStylePlain);
    table->setRowHeight(look.rowHeight);
    table->setBackgroundColor(gColorBackground);
    table->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
    table->setSeparatorColor(gColorSeparator);
    table->setDataSource(dataSource);
    table->setDelegate(delegate);
    table->setAllowsSelection(true);
    table->setAutoresizesSubviews(false);
    table->setAutoresizingMask(pf::UIViewAutoresizingNone);

    // The header takes the width of the screen, not of the frame passed in.
    const pf::CGFloat width = gScreenBounds.size.width;
    auto header = pf::UIView::create(pf::CGRectMake(0, 0, width, look.headerHeight));
    header->setBackgroundColor(look.headerColor);
    // Measured up from the foot of the header: a header of 20 with a line of 1 puts the line at
    // 19.
    auto line = pf::UIView::create(pf::CGRectMake(0, look.headerHeight - look.lineHeight, width, look.lineHeight));
    line->setBackgroundColor(look.lineColor);
    header->addSubview(line);
    table->setTableHeaderView(header);

    auto footer = pf::UIView::create(pf::CGRectZero);
    footer->setBackgroundColor(look.footerColor);
    table->setTableFooterView(footer);
    return table;
}

std::shared_ptr<ZRDiscoveringCell> ZRMenuTableRow(pf::UITableView& table, const char* identifier, const char* imageName,
                                                  const char* textKey) {
    // An empty queue, or a queued cell of another class, gives null here and leads to a new cell.
    auto cell = std::dynamic_pointer_cast<ZRDiscoveringCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = ZRDiscoveringCell::create(identifier);
    }
    // Both parts are set even without a name or key, because a reused cell still carries the
    // picture and text of its former row.
    cell->imageView()->setImage(imageName ? pf::UIImage::imageNamed(imageName) : nullptr);
    cell->textLabel()->setText(textKey ? pf::localizedString(textKey) : std::string());
    return cell;
}
