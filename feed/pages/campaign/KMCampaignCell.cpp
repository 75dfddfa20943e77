/*
 * Builds a reusable list card once and refills it through setCampaign each time a row is shown.
 * The picture, the text and the arrow sit in one layout view, and their positions are computed
 * from the heights the campaign reports, so the row height given by the table has to follow the
 * same heights. Taps on links in the text come back through the label's delegate call and are
 * passed to the host screen, which is held weakly.
 */
#include "feed/pages/campaign/KMCampaignCell.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/model/KMCampaign.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/text/UIRichText.h"

namespace {
// The arrow's centre on the card.
constexpr pf::CGFloat kArrowCentreX = 290;
// The space above the text and under it, inside the card.
constexpr pf::CGFloat kTextMargin = 7;
} // namespace

std::shared_ptr<KMCampaignCell> KMCampaignCell::create(const std::string& reuseIdentifier,
                                                       const std::shared_ptr<ZRViewController>& viewController) {
    // The cell must already be owned by a shared_ptr when it is initialised, because the
    // initialiser calls shared_from_this to set the label's delegate.
    auto cell = std::make_shared<KMCampaignCell>();
    if (!cell->initWithReuseIdentifier(reuseIdentifier, viewController)) {
        return nullptr;
    }
    return cell;
}

KMCampaignCell::KMCampaignCell() = default;
KMCampaignCell::~KMCampaignCell() = default;

bool KMCampaignCell::initWithReuseIdentifier(const std::string& reuseIdentifier,
                                             const std::shared_ptr<ZRViewController>& viewController) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleDefault, reuseIdentifier)) {
        return false;
    }
    mViewController = viewController;
    setSelectionStyle(pf::UITableViewCellSelectionStyleGray);
    setTintColor(gColorBackground);
    setSelectedTintColor(gColorSelectedTint);
    contentView()->setClipsToBounds(true);

    // All frames start at zero here; setCampaign gives the views their real ones.
    mLayoutView = pf::UIView::create<pf::UIView>(pf::CGRectZero);
    mLayoutView->setBackgroundColor(gColorTint);
    mLayoutView->setClipsToBounds(true);
    contentView()->addSubview(mLayoutView);

    mSnapshotView = pf::UIImageView::createWithImage(nullptr);
    mSnapshotView->setClipsToBounds(true);
    mLayoutView->addSubview(mSnapshotView);

    mTextLabel = RTRichTextLabel::create(pf::CGRectZero);
    mTextLabel->setFont(gFont16);
    mTextLabel->setTextColor(gColorWhite);
    mTextLabel->setTagColor(gColorLink);
    mTextLabel->setDelegate(std::static_pointer_cast<KMCampaignCell>(shared_from_this()));
    mLayoutView->addSubview(mTextLabel);

    mAccessoryView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed("discovering/find_icon_open_1.png"));
    mLayoutView->addSubview(mAccessoryView);
    return true;
}

// With a picture 160 high and a brief of 40, the card is 160 + 40 + 14 = 214 high, the text starts
// at 167 and the arrow's centre is at 187, the middle of the text. A null campaign gives zero
// heights and clears picture and text, so a reused cell keeps nothing of its former row.
void KMCampaignCell::setCampaign(const std::shared_ptr<KMCampaign>& campaign) {
    mCampaign = campaign;
    const pf::CGFloat width = gScreenBounds.size.width;
    const pf::CGFloat snapshotHeight = campaign ? campaign->snapshotHeight() : 0;
    const pf::CGFloat briefHeight = campaign ? campaign->briefHeight() : 0;
    mLayoutView->setFrame(pf::CGRectMake(0, 0, width, snapshotHeight + briefHeight + 2 * kTextMargin));
    mSnapshotView->setFrame(pf::CGRectMake(0, 0, width, snapshotHeight));
    if (campaign) {
        const ZRPicture snapshot = campaign->snapshot();
        // The cast yields null when there is no image or it is of another type, and the picture of
        // the former row is then cleared.
        mSnapshotView->setImage(std::dynamic_pointer_cast<const pf::UIImage>(snapshot.image));
    } else {
        mSnapshotView->setImage(nullptr);
    }
    mTextLabel->setFrame(pf::CGRectMake(kTextLeft, snapshotHeight + kTextMargin, kTextWidth, briefHeight));
    mTextLabel->setRichText(campaign ? std::dynamic_pointer_cast<UIRichText>(campaign->briefText()) : nullptr);
    mAccessoryView->setCenter(pf::CGPointMake(kArrowCentreX, snapshotHeight + kTextMargin + briefHeight / 2));
}

void KMCampaignCell::layoutSubviews() {
    ZRTableViewCell::layoutSubviews();
    // The base layout runs first, so this frame is the one that stays. In a cell 229 high the
    // selection is 214 high, leaving the lowest 15 points uncovered.
    if (auto selected = selectedBackgroundView()) {
        const pf::CGRect bounds = this->bounds();
        selected->setFrame(pf::CGRectMake(0, 0, bounds.size.width, bounds.size.height - kCardGap));
    }
}

void KMCampaignCell::richTextLabelDidClickLink(RTRichTextLabel&, const std::string& link) {
    auto host = mViewController.lock();
    // "@sky" opens the user "sky"; a lone "@", a link without the sign, or a screen that is gone
    // does nothing.
    if (host && link.size() > 1 && link.front() == '@') {
        host->navigateToUserCenterWithNickName(link.substr(1));
    }
}
