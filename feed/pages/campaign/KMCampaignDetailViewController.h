#pragma once

#include <memory>

#include "app/recording/ZRVideoPickerController.h"
#include "feed/lists/activity/KMStyledActivitiesViewController.h"

class KMCampaign;
class KMCampaignHeaderView;
namespace pf {
class UIBarButtonItem;
}

// One campaign theme: its picture, whole description and join button as the table header above the theme's videos
// (grid style first; the bar button on the right switches to the other style and becomes the other button). Joining
// opens the recording road; the finished video goes to the publish screen, inside the road, with the theme as the
// campaign title. Main thread only.
class KMCampaignDetailViewController : public KMStyledActivitiesViewController, public ZRVideoPickerControllerDelegate {
public:
    static std::shared_ptr<KMCampaignDetailViewController> create(const std::shared_ptr<KMCampaign>& campaign);

    KMCampaignDetailViewController();
    ~KMCampaignDetailViewController() override;

    // Titled by the theme, in grid style with the list button, bound to a new model of the theme's videos.
    bool initWithCampaign(const std::shared_ptr<KMCampaign>& campaign);

    const std::shared_ptr<KMCampaign>& campaign() const { return mCampaign; }
    KMCampaignHeaderView* headerView() const { return mHeaderView.get(); }
    const std::shared_ptr<pf::UIBarButtonItem>& gridItem() const { return mGridItem; }
    const std::shared_ptr<pf::UIBarButtonItem>& listItem() const { return mListItem; }

    // The header (made once) given the campaign as it is now and set as the table header.
    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;

    void onGridStyle();
    void onListStyle();
    // Presents a new recording road, without animation, finishing with "next step".
    void onJoinCampaign();

    bool respondsToDidFinishPickingVideoWithInfo() const override { return true; }
    void videoPickerControllerDidFinishPickingVideoWithInfo(ZRVideoPickerController& picker,
                                                            const std::shared_ptr<pf::Dictionary>& info) override;
    // A cancelled road changes nothing here.
    bool respondsToDidCancel() const override { return true; }
    void videoPickerControllerDidCancel(ZRVideoPickerController&) override {}

    const char* className() const override { return "KMCampaignDetailViewController"; }

private:
    std::shared_ptr<pf::UIBarButtonItem> makeStyleItem(const char* normal, const char* highlighted,
                                                       void (KMCampaignDetailViewController::*method)());

    std::shared_ptr<KMCampaign> mCampaign;
    std::shared_ptr<pf::UIBarButtonItem> mGridItem;
    std::shared_ptr<pf::UIBarButtonItem> mListItem;
    std::shared_ptr<KMCampaignHeaderView> mHeaderView;
};
