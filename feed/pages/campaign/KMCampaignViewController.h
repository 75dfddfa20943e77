#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/model/ZRRecord.h"
#include "feed/lists/waterfall/KMWaterfallViewController.h"

// The campaign themes as a page of the home pager: one card per theme of the client's campaign model, a card as
// high as its picture and its brief text. The page watches every theme it has listed and reloads when one of them
// changes (its picture arrived); a selected card opens the theme's detail. Main thread only.
class KMCampaignViewController : public KMWaterfallViewController, public ZRRecordDelegate {
public:
    static constexpr const char* kCellIdentifier = "CellIdentifier";
    // What a row adds to the brief text and the picture: the card's margins and the gap under it.
    static constexpr pf::CGFloat kRowExtraHeight = 29;

    KMCampaignViewController();
    ~KMCampaignViewController() override;

    // The waterfall screen titled "CAMPAIGN", a page the screen's height less 69, bound to the client's campaign
    // model.
    bool init() override;
    void loadView() override;

    void updateDataSource(const std::vector<pf::Id>& records) override;
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;

    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    const char* className() const override { return "KMCampaignViewController"; }
};
