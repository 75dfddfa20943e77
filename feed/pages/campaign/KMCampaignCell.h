#pragma once

#include <memory>
#include <string>

#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/text/RTRichTextLabel.h"

class KMCampaign;
class ZRViewController;
namespace pf {
class UIImageView;
}

// A campaign theme as a card of the campaign list: the theme's picture as wide as the screen, under it the brief
// description (two lines at most) with an opening arrow on its right, on a dark card with a 15-point gap below.
// A mention in the text opens that user's centre from the list's screen. Main thread only.
class KMCampaignCell : public ZRTableViewCell, public RTRichTextLabelDelegate {
public:
    static constexpr pf::CGFloat kTextLeft = 9;
    static constexpr pf::CGFloat kTextWidth = 270;
    // The gap under each card that a selection leaves dark.
    static constexpr pf::CGFloat kCardGap = 15;

    static std::shared_ptr<KMCampaignCell> create(const std::string& reuseIdentifier,
                                                  const std::shared_ptr<ZRViewController>& viewController);

    KMCampaignCell();
    ~KMCampaignCell() override;

    // The card's views; the screen is not retained.
    bool initWithReuseIdentifier(const std::string& reuseIdentifier,
                                 const std::shared_ptr<ZRViewController>& viewController);

    const std::shared_ptr<KMCampaign>& campaign() const { return mCampaign; }
    // Takes the campaign (also the one shown) and lays the card out for its picture and text.
    void setCampaign(const std::shared_ptr<KMCampaign>& campaign);

    // The selection covers the card only, not the gap below it.
    void layoutSubviews() override;
    void richTextLabelDidClickLink(RTRichTextLabel& label, const std::string& link) override;

    pf::UIView* layoutView() const { return mLayoutView.get(); }
    pf::UIImageView* snapshotView() const { return mSnapshotView.get(); }
    RTRichTextLabel* textLabelView() const { return mTextLabel.get(); }
    pf::UIImageView* arrowView() const { return mAccessoryView.get(); }

    const char* className() const override { return "KMCampaignCell"; }

private:
    std::weak_ptr<ZRViewController> mViewController;
    std::shared_ptr<pf::UIView> mLayoutView;
    std::shared_ptr<pf::UIImageView> mSnapshotView;
    std::shared_ptr<RTRichTextLabel> mTextLabel;
    std::shared_ptr<pf::UIImageView> mAccessoryView;
    std::shared_ptr<KMCampaign> mCampaign;
};
