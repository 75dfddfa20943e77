/*
 * Shows a dimmed full-screen panel with a card listing campaign themes, and reports the chosen one
 * to a delegate as a title wrapped in # signs. The rows come straight from the client's shared
 * campaign model, so the row count, the cell text and the reported title all follow that model's
 * current records. The panel starts transparent, and show() fades it in. The close button, a touch
 * outside the card and the choice of a row all end in dismiss(), which fades the panel out, hides
 * it and then tells the delegate.
 */
#include "app/recording/KMCampaignThemesPanel.h"

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "core/model/KMCampaign.h"
#include "core/model/KMRecordModel.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITouch.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"

// Setup is kept out of the constructor because init() calls self(), which needs a shared_ptr to
// own the panel already.
std::shared_ptr<KMCampaignThemesPanel> KMCampaignThemesPanel::create() {
    auto panel = std::make_shared<KMCampaignThemesPanel>();
    if (!panel->init()) {
        return nullptr;
    }
    return panel;
}

bool KMCampaignThemesPanel::init() {
    if (!initWithFrame(gScreenBounds)) {
        return false;
    }
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat H = gScreenBounds.size.height;
    setBackgroundColor(pf::UIColor::colorWithRed(0, 0, 0, 0.5));
    setUserInteractionEnabled(true);
    setAlpha(0);

    // Without a client, or with a model of another type, mCampaignModel stays null and the table
    // simply has no rows.
    if (auto client = ZRClient::sharedClient()) {
        mCampaignModel = std::dynamic_pointer_cast<KMRecordModel>(client->campaignModel());
    }
    // Records already in the shared model are reused; the first page is requested only when it has
    // none.
    if (mCampaignModel && !mCampaignModel->hasData()) {
        mCampaignModel->loadFirstPage();
    }

    mBackgroundView = pf::UIView::create(pf::CGRectMake(30, 100, W - 60, H - 160));
    mBackgroundView->setBackgroundColor(gColorBackground);
    mBackgroundView->setExclusiveTouch(true);
    mBackgroundView->setClipsToBounds(true);
    mBackgroundView->layer()->setCornerRadius(5);
    mBackgroundView->layer()->setBorderWidth(1);
    mBackgroundView->layer()->setBorderColor(gColorTint);
    addSubview(mBackgroundView);

    mTitleLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(40, 10, W - 140, 24));
    mTitleLabel->setBackgroundColor(gColorBackground);
    mTitleLabel->setTextAlignment(pf::UITextAlignmentCenter);
    mTitleLabel->setTextColor(gColorWhite);
    mTitleLabel->setFont(gBoldFont16);
    mTitleLabel->setText(pf::localizedString("JOIN_CAMPAIGN"));
    mBackgroundView->addSubview(mTitleLabel);

    auto me = std::dynamic_pointer_cast<KMCampaignThemesPanel>(self());
    // Coordinates are the card's: 44 points are left for the title, and H - 204 is the card's
    // height H - 160 less those 44, so the table ends at the card's bottom edge.
    mTableView = ZRTableView::create(pf::CGRectMake(0, 44, W - 60, H - 204), pf::UITableViewStylePlain);
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
    mTableView->setSeparatorColor(gColorSeparator);
    mTableView->setRowHeight(kRowHeight);
    mTableView->setDataSource(me);
    mTableView->setDelegate(me);
    mBackgroundView->addSubview(mTableView);

    // The button belongs to the panel, so a strong pointer in its handler would form a cycle and
    // keep the panel alive.
    std::weak_ptr<KMCampaignThemesPanel> weak = me;
    mCloseButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    // Centred on the card's top right corner: with W = 320 the card ends at x = 290 and the button
    // spans 274 to 306. It is added to the panel because the card clips its subviews and would cut
    // it.
    mCloseButton->setFrame(pf::CGRectMake(W - 46, 84, 32, 32));
    mCloseButton->setImage(pf::UIImage::imageNamed("camera/video_iconmark_close_1.png"), pf::UIControlStateNormal);
    mCloseButton->setImage(pf::UIImage::imageNamed("camera/video_iconmark_close_2.png"), pf::UIControlStateHighlighted);
    mCloseButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto panel = weak.lock()) {
                panel->dismiss();
            }
        },
        pf::UIControlEventTouchUpInside);
    addSubview(mCloseButton);
    return true;
}

void KMCampaignThemesPanel::show() {
    setHidden(false);
    std::weak_ptr<KMCampaignThemesPanel> weak = std::dynamic_pointer_cast<KMCampaignThemesPanel>(self());
    pf::UIView::animateWithDuration(kFadeDuration, [weak] {
        if (auto panel = weak.lock()) {
            panel->setAlpha(1);
        }
    });
}

void KMCampaignThemesPanel::dismiss() {
    // A second tap during the fade must not start another animation and notify the delegate twice.
    if (mDismissing) {
        return;
    }
    mDismissing = true;
    std::weak_ptr<KMCampaignThemesPanel> weak = std::dynamic_pointer_cast<KMCampaignThemesPanel>(self());
    pf::UIView::animateWithDuration(
        kFadeDuration,
        [weak] {
            if (auto panel = weak.lock()) {
                panel->setAlpha(0);
            }
        },
        [weak](bool) {
            // If the panel is released during the fade, the delegate gets no dismissal call.
            auto panel = weak.lock();
            if (!panel) {
                return;
            }
            panel->setHidden(true);
            if (auto d = panel->delegate()) {
                d->campaignThemesPanelDidDismiss(*panel);
            }
        });
}

std::string KMCampaignThemesPanel::themeTitleAtRow(long row) const {
    // Empty means there is no such row. A record without a theme name gives "##" instead, which is
    // not empty.
    if (!mCampaignModel || row < 0 || static_cast<std::size_t>(row) >= mCampaignModel->records().size()) {
        return {};
    }
    auto campaign = pf::as<KMCampaign>(mCampaignModel->records()[static_cast<std::size_t>(row)]);
    const std::string name = campaign && campaign->themeName() ? *campaign->themeName() : std::string();
    return "#" + name + "#";
}

long KMCampaignThemesPanel::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return mCampaignModel ? static_cast<long>(mCampaignModel->records().size()) : 0;
}

std::shared_ptr<pf::UITableViewCell> KMCampaignThemesPanel::tableViewCellForRowAtIndexPath(
    pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZRTableViewCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    // Styling is the same for every row, so it is set once per new cell; only the text changes on
    // reuse.
    if (!cell) {
        cell = ZRTableViewCell::create(pf::UITableViewCellStyleDefault, kCellIdentifier);
        cell->setTintColor(gColorBackground);
        cell->setSelectedTintColor(gColorSelectedTint);
        cell->textLabel()->setFont(gFont14);
        cell->textLabel()->setTextColor(gColorTextLightGray);
    }
    cell->textLabel()->setText(themeTitleAtRow(indexPath.row));
    return cell;
}

void KMCampaignThemesPanel::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                             const pf::NSIndexPath& indexPath) {
    // The delegate may drop its last reference to the panel inside the callback; this one keeps it
    // alive through dismiss().
    auto keep = self();
    const std::string title = themeTitleAtRow(indexPath.row);
    if (auto d = delegate(); d && !title.empty()) {
        d->campaignThemesPanelDidSelectThemeWithTitle(*this, title);
    }
    table.deselectRowAtIndexPath(indexPath, true);
    dismiss();
}

void KMCampaignThemesPanel::touchesBegan(pf::UITouch& touch, pf::UIEvent* event) {
    // The card's frame and the touch point are both in the panel's coordinates, so they can be
    // compared directly.
    if (mBackgroundView && !pf::CGRectContainsPoint(mBackgroundView->frame(), touch.locationInView(this))) {
        dismiss();
        return;
    }
    pf::UIWindow::touchesBegan(touch, event);
}
