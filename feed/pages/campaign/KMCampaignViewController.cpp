/*
 * Lists the client's campaigns as cards and opens the detail screen of the one tapped. Records
 * arrive through updateDataSource, where the page attaches itself to each campaign as a delegate
 * before the base class takes them. A later change in a campaign comes back through
 * recordDidUpdate and reloads the table, which asks again for heights and cells. The table methods
 * find their campaign through campaignAt, so a row without one is handled by a null check.
 */
#include "feed/pages/campaign/KMCampaignViewController.h"

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "core/model/KMCampaign.h"
#include "feed/pages/campaign/KMCampaignCell.h"
#include "feed/pages/campaign/KMCampaignDetailViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRTableView.h"

namespace {
// What the pager takes from the screen's height for its bars.
constexpr pf::CGFloat kPagerBarsHeight = 69;

std::shared_ptr<KMCampaign> campaignAt(const std::vector<pf::Id>& rows, const pf::NSIndexPath& indexPath) {
    // The sign is tested before the cast, since a negative row would turn into a huge unsigned
    // number. With 3 rows, 0 to 2 are valid and row 3 gives null, as does a record that is not a
    // KMCampaign.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= rows.size()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<KMCampaign>(rows[static_cast<std::size_t>(indexPath.row)]);
}
} // namespace

KMCampaignViewController::KMCampaignViewController() = default;

KMCampaignViewController::~KMCampaignViewController() {
    // The campaigns hold this page weakly; the expired entries go now rather than at their next notice.
    for (const auto& row : mDataSource) {
        if (auto campaign = std::dynamic_pointer_cast<KMCampaign>(row)) {
            // No shared pointer to this page can be had in its destructor any more, so null is
            // passed instead of the page.
            campaign->detachDelegate(nullptr);
        }
    }
}

bool KMCampaignViewController::init() {
    if (!KMWaterfallViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("CAMPAIGN"));
    setPageHeight(gScreenBounds.size.height - kPagerBarsHeight);
    auto client = ZRClient::sharedClient();
    // Without a client the page still initialises, with a null model.
    setRecordModel(client ? std::dynamic_pointer_cast<KMRecordModel>(client->campaignModel()) : nullptr);
    return true;
}

void KMCampaignViewController::loadView() {
    KMWaterfallViewController::loadView();
    mTableView->setAllowsSelection(true);
}

void KMCampaignViewController::updateDataSource(const std::vector<pf::Id>& records) {
    // If no shared reference to the page can be had, the records are still passed on, just without
    // update notices.
    if (auto self = std::dynamic_pointer_cast<KMCampaignViewController>(selfRef())) {
        for (const auto& record : records) {
            if (auto campaign = std::dynamic_pointer_cast<KMCampaign>(record)) {
                campaign->attachDelegate(std::static_pointer_cast<ZRRecordDelegate>(self));
            }
        }
    }
    KMWaterfallViewController::updateDataSource(records);
}

void KMCampaignViewController::recordDidUpdate(const std::shared_ptr<ZRRecord>&) {
    // A notice can come while there is no table. The whole table is reloaded because a campaign's
    // picture and text decide the height of its row as well as its content.
    if (mTableView) {
        mTableView->reloadData();
    }
}

std::shared_ptr<pf::UITableViewCell>
KMCampaignViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KMCampaignCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = KMCampaignCell::create(kCellIdentifier, std::dynamic_pointer_cast<ZRViewController>(selfRef()));
    }
    if (cell) {
        // Called for new and reused cells alike; a null campaign empties the card.
        cell->setCampaign(campaignAt(mDataSource, indexPath));
    }
    return cell;
}

std::optional<pf::CGFloat>
KMCampaignViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& indexPath) {
    auto campaign = campaignAt(mDataSource, indexPath);
    if (!campaign) {
        return 0;
    }
    // Uses the same two heights as KMCampaignCell::setCampaign, whose card adds 14 points of text
    // margin, with a 15-point gap below it. A change to either has to be matched in
    // kRowExtraHeight.
    return campaign->briefHeight() + campaign->snapshotHeight() + kRowExtraHeight;
}

void KMCampaignViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) {
    auto campaign = campaignAt(mDataSource, indexPath);
    auto detail = campaign ? KMCampaignDetailViewController::create(campaign) : nullptr;
    auto navigation = navigationController();
    if (!detail || !navigation) {
        // Nothing will be pushed, so the row's highlight is taken back.
        table.deselectRowAtIndexPath(indexPath, true);
        return;
    }
    navigation->pushViewController(detail, true);
}
