/*
 * Lays out a campaign's picture, full description and join button from top to bottom, and sizes
 * itself to hold them. The views are made once in initWithFrame with no content, and setCampaign
 * fills and places them, so it has to be called again whenever the campaign's heights or picture
 * change. Links tapped in the description go to the host screen, held weakly.
 */
#include "feed/pages/campaign/KMCampaignHeaderView.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/model/KMCampaign.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/text/UIRichText.h"

namespace {
constexpr pf::CGFloat kTextLeft = 9;
constexpr pf::CGFloat kTextTop = 7;
constexpr pf::CGFloat kJoinButtonLeft = 62;
// From the end of the text to the join button.
constexpr pf::CGFloat kJoinButtonGap = 19;
} // namespace

std::shared_ptr<KMCampaignHeaderView>
KMCampaignHeaderView::create(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) {
    auto header = pf::UIView::create<KMCampaignHeaderView>(frame);
    if (header) {
        // The host is set after creation, as initWithFrame takes only a frame; code there cannot
        // count on mViewController.
        header->mViewController = viewController;
    }
    return header;
}

bool KMCampaignHeaderView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorBackground);
    setClipsToBounds(true);

    mSnapshotView = pf::UIImageView::createWithImage(nullptr);
    mSnapshotView->setClipsToBounds(true);
    addSubview(mSnapshotView);

    mTextLabel = RTRichTextLabel::create(pf::CGRectZero);
    mTextLabel->setFont(gFont16);
    mTextLabel->setTextColor(gColorWhite);
    mTextLabel->setTagColor(gColorLink);
    mTextLabel->setDelegate(std::static_pointer_cast<KMCampaignHeaderView>(shared_from_this()));
    addSubview(mTextLabel);

    mJoinButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mJoinButton->setBackgroundImage(pf::UIImage::imageNamed("huodong_btnbg_blue_1.png"), pf::UIControlStateNormal);
    mJoinButton->setImage(pf::UIImage::imageNamed("huodong_icon_add_1.png"), pf::UIControlStateNormal);
    // The leading space keeps the title apart from the icon before it.
    mJoinButton->setTitle(" " + pf::localizedString("JOIN_CAMPAIGN"), pf::UIControlStateNormal);
    mJoinButton->titleLabel()->setFont(gFont16);
    addSubview(mJoinButton);
    return true;
}

void KMCampaignHeaderView::setCampaign(const std::shared_ptr<KMCampaign>& campaign) {
    mCampaign = campaign;
    const pf::CGFloat width = gScreenBounds.size.width;
    const pf::CGFloat snapshotHeight = campaign ? campaign->snapshotHeight() : 0;
    const pf::CGFloat detailHeight = campaign ? campaign->detailHeight() : 0;
    // With a picture 160 high and a text of 60, the header is 160 + 60 + 76 = 296 high. The text
    // runs from 167 to 227 and the button from 239 to 281, which leaves 15 points under it. A
    // change to the margins or to the button's height has to be matched in kExtraHeight.
    setFrame(pf::CGRectMake(0, 0, width, snapshotHeight + detailHeight + kExtraHeight));
    mSnapshotView->setFrame(pf::CGRectMake(0, 0, width, snapshotHeight));
    // A null campaign, a missing image or one of another type clears the picture.
    mSnapshotView->setImage(campaign ? std::dynamic_pointer_cast<const pf::UIImage>(campaign->snapshot().image)
                                     : nullptr);
    mTextLabel->setFrame(pf::CGRectMake(kTextLeft, snapshotHeight + kTextTop, kTextWidth, detailHeight));
    mTextLabel->setRichText(campaign ? std::dynamic_pointer_cast<UIRichText>(campaign->detailText()) : nullptr);
    mJoinButton->setFrame(pf::CGRectMake(kJoinButtonLeft, snapshotHeight + detailHeight + kJoinButtonGap,
                                         kJoinButtonWidth, kJoinButtonHeight));
}

void KMCampaignHeaderView::richTextLabelDidClickLink(RTRichTextLabel&, const std::string& link) {
    auto host = mViewController.lock();
    // The sign is cut off, so "@sky" is passed on as "sky"; a lone "@" and other links are
    // ignored.
    if (host && link.size() > 1 && link.front() == '@') {
        host->navigateToUserCenterWithNickName(link.substr(1));
    }
}
