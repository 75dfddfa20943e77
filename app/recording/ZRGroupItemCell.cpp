/*
 * Lays out an album row by letting the base class place its views first and then replacing the
 * poster and name frames with ones derived from the row's height.
 */
#include "app/recording/ZRGroupItemCell.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRRecordingListRow.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

namespace {
constexpr pf::CGFloat kPosterLeft = 5;
constexpr pf::CGFloat kPosterTop = 4;
constexpr pf::CGFloat kNameGap = 10;
} // namespace

std::shared_ptr<ZRGroupItemCell> ZRGroupItemCell::create(const std::string& reuseIdentifier) {
    return ZRRecordingListRow::create<ZRGroupItemCell>(reuseIdentifier);
}

bool ZRGroupItemCell::initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style,
                                                             const std::string& reuseIdentifier, bool plain) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifierPlainStyle(style, reuseIdentifier, plain)) {
        return false;
    }
    // The colours come from the helper that ZRMusicItemCell also uses, so a change there affects
    // both lists.
    ZRRecordingListRow::applyColors(*this);
    return true;
}

void ZRGroupItemCell::layoutSubviews() {
    // Must come first, because the base sets the frames that are overridden below.
    ZRTableViewCell::layoutSubviews();
    const pf::CGFloat h = bounds().size.height;
    const pf::CGFloat side = h - 2 * kPosterTop;
    imageView()->setFrame(pf::CGRectMake(kPosterLeft, kPosterTop, side, side));
    // The base lays the name out after the poster picture's own width; it follows the square instead.
    pf::CGRect name = textLabel()->frame();
    // With a 60-point row the side is 52, so the name starts at 5 + 52 + 10 = 67. In a 320-point
    // content view its width is 243, and the lower bound of 0 covers content too narrow for it.
    name.origin.x = kPosterLeft + side + kNameGap;
    name.size.width = std::max<pf::CGFloat>(0, contentView()->bounds().size.width - kNameGap - name.origin.x);
    textLabel()->setFrame(name);
}
