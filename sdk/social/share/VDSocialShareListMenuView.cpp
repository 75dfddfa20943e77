/*
 * Shows the platforms as a plain table in a panel at the bottom of the superview, and reports a
 * chosen row or a cancel to a weakly held delegate. build() creates the parts once and tags them;
 * layoutSubviews() then derives the view's height from the number of keys and has placeParts()
 * position the parts found by those tags. The key list drives the row count, the cells, the
 * selection and the layout, so a row index is an index into that list throughout. Choosing a row
 * passes on its key; the view doesn't remove itself.
 */
#include "sdk/social/share/VDSocialShareListMenuView.h"

#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "sdk/social/share/VDSocialShareMenuStyle.h"

namespace {

using Style = VDSocialShareMenuStyle;

constexpr const char* kSplitLineDark = "sharemenu/VDSocialShareMenuSplitLine_dark.png";
constexpr const char* kSplitLineLight = "sharemenu/VDSocialShareMenuSplitLine_light.png";

} // namespace

// The parts are added in a separate build() step after create(), because build() needs self(), the
// shared pointer to the finished view, for the table's delegate and data source.
std::shared_ptr<VDSocialShareListMenuView>
VDSocialShareListMenuView::initWithSupportPlatforms(const std::vector<std::string>& keys) {
    auto view = pf::UIView::create<VDSocialShareListMenuView>(pf::CGRectZero);
    view->mSupportPlatforms = keys;
    view->build();
    return view;
}

void VDSocialShareListMenuView::build() {
    // The style is read once and kept, so that cells the table asks for later match the panel and
    // cancel button made here.
    mStyle = Style::current();
    const bool dark = Style::isDark(mStyle);

    auto side = pf::UIView::create(pf::CGRectZero);
    side->setTag(kTagSide);
    side->setBackgroundColor(Style::pattern(Style::kSideImage));
    addSubview(side);

    auto panel = pf::UIView::create(pf::CGRectZero);
    panel->setTag(kTagPanel);
    panel->setBackgroundColor(dark ? pf::UIColor::colorWithWhite(0, 0.78f) : Style::grey(245, 0.95f));
    addSubview(panel);

    auto footer = pf::UIView::create(pf::CGRectZero);
    footer->setTag(kTagFooter);
    footer->setBackgroundColor(dark ? std::optional<pf::UIColor>(pf::UIColor::clearColor())
                                    : Style::pattern(Style::kFooterLightImage));
    panel->addSubview(footer);

    std::weak_ptr<const void> weak = self();
    auto cancel = Style::cancelButton(mStyle, dark ? pf::UIColor::colorWithWhite(0.78f, 1) : pf::UIColor::blackColor());
    cancel->setTag(kTagCancel);
    // The target is a weak pointer and the closure captures a bare this, so neither makes the
    // button an owner of the view that contains it, which would be a reference cycle.
    cancel->addTarget(
        weak, [this](pf::UIControl&, pf::UIEvent*) { doClose(); }, pf::UIControlEventTouchUpInside);
    footer->addSubview(cancel);

    auto table = pf::UITableView::create(pf::CGRectZero, pf::UITableViewStylePlain);
    table->setTag(kTagTable);
    // Scrolling can be off because placeParts() makes the table exactly as tall as its rows
    // together.
    table->setScrollEnabled(false);
    auto me = std::static_pointer_cast<VDSocialShareListMenuView>(self());
    table->setDelegate(me);
    table->setDataSource(me);
    table->setBackgroundColor(pf::UIColor::clearColor());
    table->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
    panel->addSubview(table);
}

long VDSocialShareListMenuView::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mSupportPlatforms.size());
}

// The same constant sizes the view and the table in the layout code; a different height here would
// leave a gap above the footer or cut rows off.
std::optional<pf::CGFloat> VDSocialShareListMenuView::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                       const pf::NSIndexPath&) {
    return kRowHeight;
}

// Makes a new cell on each call instead of reusing one, so the separator added below can't pile up
// on a recycled cell. A row outside the key list gets an empty default cell.
std::shared_ptr<pf::UITableViewCell>
VDSocialShareListMenuView::tableViewCellForRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& indexPath) {
    auto cell = pf::UITableViewCell::create(pf::UITableViewCellStyleDefault, kCellIdentifier);
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(mSupportPlatforms.size())) {
        return cell;
    }
    const bool dark = Style::isDark(mStyle);
    const std::string& key = mSupportPlatforms[static_cast<std::size_t>(indexPath.row)];
    cell->imageView()->setImage(Style::icon(key, mStyle));
    cell->textLabel()->setText(Style::displayName(key));
    cell->textLabel()->setFont(pf::UIFont::systemFontOfSize(16));
    cell->textLabel()->setTextColor(dark ? pf::UIColor::colorWithRed(159 / 255.0f, 162 / 255.0f, 163 / 255.0f, 1)
                                         : Style::grey(60));
    cell->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(pf::UIColor::clearColor());
    // The last row has no separator: with three platforms, rows 0 and 1 get a line and row 2
    // doesn't.
    if (indexPath.row + 1 < static_cast<long>(mSupportPlatforms.size())) {
        // The line starts at 46 and is 2 high, so it ends at 48, the bottom of a row; it has to
        // move if kRowHeight changes.
        auto line = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, 46, cell->bounds().size.width, 2));
        line->setImage(Style::stretchable(Style::image(dark ? kSplitLineDark : kSplitLineLight), 1));
        // The cell's width at this moment may not be its final one, so the line is allowed to
        // stretch with it.
        line->setAutoresizingMask(pf::UIViewAutoresizingFlexibleLeftMargin | pf::UIViewAutoresizingFlexibleWidth |
                                  pf::UIViewAutoresizingFlexibleRightMargin);
        cell->addSubview(line);
    }
    return cell;
}

// Hands the delegate the platform key, not the row number. A row out of range, or a delegate that
// no longer exists, makes the tap do nothing.
void VDSocialShareListMenuView::tableViewDidSelectRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(mSupportPlatforms.size())) {
        return;
    }
    if (auto delegate = mDelegate.lock()) {
        delegate->selectPlatformWithShareType(mSupportPlatforms[static_cast<std::size_t>(indexPath.row)]);
    }
}

// Runs when the cancel button is released inside its bounds; closing the menu is left to the
// delegate.
void VDSocialShareListMenuView::doClose() {
    if (auto delegate = mDelegate.lock()) {
        delegate->shareMenuDidCancel();
    }
}

void VDSocialShareListMenuView::layoutSubviews() {
    UIView::layoutSubviews();
    // 69 is the 5-point side strip plus the 64-point footer. Three platforms give 3 * 48 + 69 =
    // 213.
    const pf::CGFloat height = kRowHeight * static_cast<pf::CGFloat>(mSupportPlatforms.size()) + 69;
    if (pf::UIView* parent = superview()) {
        const pf::CGRect outer = parent->bounds();
        setBounds(pf::CGRectMake(0, 0, outer.size.width, height));
        // A center half the height above the superview's bottom puts the lower edge on it: 213 in
        // a superview 480 high gives center 373.5, so the view spans 267 to 480. Without a
        // superview the bounds stay as they are.
        setCenter(pf::CGPointMake(outer.size.width / 2, outer.size.height - height / 2));
    }
    if (Style::isLandscape()) {
        setHorizontalFrame();
    } else {
        setVerticalFrame();
    }
}

// Portrait and landscape share one arrangement here, since the rows simply take the full width.
void VDSocialShareListMenuView::setVerticalFrame() {
    placeParts();
}

void VDSocialShareListMenuView::setHorizontalFrame() {
    placeParts();
}

// Relies on the nesting made in build(): table and footer inside the panel, cancel button inside
// the footer. The size must already be set, which layoutSubviews() does before calling.
void VDSocialShareListMenuView::placeParts() {
    const pf::CGFloat W = bounds().size.width;
    const pf::CGFloat H = bounds().size.height;
    pf::UIView* panel = viewWithTag(kTagPanel);
    if (!panel) {
        return;
    }
    viewWithTag(kTagSide)->setFrame(pf::CGRectMake(0, 0, W, 5));
    panel->setFrame(pf::CGRectMake(0, 5, W, H - 5));
    // For three platforms H is 213 and P is 208, so the footer starts at 144, exactly where the
    // table of 3 * 48 points ends.
    const pf::CGFloat P = panel->frame().size.height;
    pf::UIView* footer = panel->viewWithTag(kTagFooter);
    footer->setFrame(pf::CGRectMake(0, P - 64, W, 64));
    footer->viewWithTag(kTagCancel)->setFrame(pf::CGRectMake(10, 11, footer->frame().size.width - 20, 42));
    panel->viewWithTag(kTagTable)->setFrame(
        pf::CGRectMake(0, 0, W, kRowHeight * static_cast<pf::CGFloat>(mSupportPlatforms.size())));
}
