/*
 * Builds and lays out a table row with a square picture, a line of text and a disclosure arrow.
 * Colours and fonts are set once at initialisation, while the frames are recomputed from the
 * cell's bounds on each layout pass.
 */
#include "app/recording/ZRDraftCell.h"

#include "app/globals/ZRGlobals.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

std::shared_ptr<ZRDraftCell> ZRDraftCell::create(const std::string& reuseIdentifier) {
    return ZRTableViewCell::create<ZRDraftCell>(pf::UITableViewCellStyleDefault, reuseIdentifier,
                                                ZRTableViewCell::plainStyleByDefault());
}

bool ZRDraftCell::initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style,
                                                         const std::string& reuseIdentifier, bool plain) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifierPlainStyle(style, reuseIdentifier, plain)) {
        return false;
    }
    setBackgroundColor(gColorBackground);
    setTintColor(gColorBackground);
    setSelectedTintColor(gColorSelectedTint);
    setAccessoryType(pf::UITableViewCellAccessoryDisclosureIndicator);
    imageView()->setBackgroundColor(gColorTint);
    textLabel()->setFont(gFont14);
    textLabel()->setTextColor(gColorWhite);
    return true;
}

void ZRDraftCell::layoutSubviews() {
    ZRTableViewCell::layoutSubviews();
    const pf::CGFloat w = bounds().size.width;
    const pf::CGFloat h = bounds().size.height;
    // In a cell 320 by 64 the picture is 48 square at (8, 8) and the text is 248 wide at (64, 36).
    // Both end at y = 56, and the text stops 8 short of the right edge.
    imageView()->setFrame(pf::CGRectMake(8, 8, h - 16, h - 16));
    textLabel()->setFrame(pf::CGRectMake(h, h - 28, w - (h - 16) - 24, 20));
}
