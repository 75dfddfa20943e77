#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIView.h"
#include "widgets/text/RTRichTextLabel.h"

class KMCampaign;
class ZRViewController;
namespace pf {
class UIButton;
class UIImageView;
} // namespace pf

// The table header of a campaign's detail: the theme's picture as wide as the screen, its whole description and,
// under it, the button that joins the campaign (its owner adds the action). The header is laid out for the picture
// and heights of the moment the campaign is given. A mention in the text opens that user's centre. Main thread
// only.
class KMCampaignHeaderView : public pf::UIView, public RTRichTextLabelDelegate, public pf::UIScrollViewDelegate {
public:
    static constexpr pf::CGFloat kTextWidth = 302;
    static constexpr pf::CGFloat kJoinButtonWidth = 195;
    static constexpr pf::CGFloat kJoinButtonHeight = 42;
    // What the header adds to the picture and the text: margins and the join button.
    static constexpr pf::CGFloat kExtraHeight = 76;

    static std::shared_ptr<KMCampaignHeaderView> create(pf::CGRect frame,
                                                        const std::shared_ptr<ZRViewController>& viewController);

    bool initWithFrame(pf::CGRect frame) override;

    const std::shared_ptr<KMCampaign>& campaign() const { return mCampaign; }
    // Takes the campaign and lays the header out for it (its own frame too).
    void setCampaign(const std::shared_ptr<KMCampaign>& campaign);
    pf::UIButton* joinButton() const { return mJoinButton.get(); }
    pf::UIImageView* snapshotView() const { return mSnapshotView.get(); }
    RTRichTextLabel* textLabelView() const { return mTextLabel.get(); }

    void richTextLabelDidClickLink(RTRichTextLabel& label, const std::string& link) override;
    void scrollViewDidScroll(pf::UIScrollView&) override {}

    const char* className() const override { return "KMCampaignHeaderView"; }

private:
    std::weak_ptr<ZRViewController> mViewController;
    std::shared_ptr<pf::UIImageView> mSnapshotView;
    std::shared_ptr<RTRichTextLabel> mTextLabel;
    std::shared_ptr<pf::UIButton> mJoinButton;
    std::shared_ptr<KMCampaign> mCampaign;
};
