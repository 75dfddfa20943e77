/*
 * Builds a campaign record from a reply dictionary, laying out the brief text at once and leaving
 * the detail text until its height is first asked for. The picture takes a slower path: snapshot()
 * asks the web image cache for it, and webImageManagerDidFinishWithImage later stores it, updates
 * the height and tells the delegates. Picture heights are worked out for a picture stretched to
 * the full screen width.
 */
#include "core/model/KMCampaign.h"

#include "core/model/ZRRecordValues.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRRichTextInterface.h"
#include "platform/foundation/Dictionary.h"

#include <algorithm>

using namespace ZRRecordValues;

namespace {
// Keeps the proportions: a 640 x 320 picture on a 320-wide screen gives 320 * 320 / 640 = 160. A
// width below 1 gives 0 instead of a division by zero.
float screenWideHeight(const pf::CGSize& size) {
    if (size.width < 1) return 0;
    return size.height * ZRCoreServices::screenBounds().size.width / size.width;
}
} // namespace

ZRPicture KMCampaign::defaultPicture() {
    return ZRCoreServices::imageNamed(kDefaultPictureName);
}

float KMCampaign::defaultPictureHeight() {
    const ZRPicture picture = defaultPicture();
    return picture ? screenWideHeight(picture.size) : 0;
}

std::shared_ptr<KMCampaign> KMCampaign::initWithDictionary(const std::shared_ptr<pf::Dictionary>& d) {
    if (!d) return nullptr;
    auto campaign = std::shared_ptr<KMCampaign>(new KMCampaign());
    KMCampaign& c = *campaign;
    c.mCampaignId = u32(d->objectForKey("themeId"));
    c.mThemeName = text(d->objectForKey("themeName"));
    c.mURLString = text(d->objectForKey("url"));
    c.mContent = text(d->objectForKey("description"));
    c.mSnapshotHeight = defaultPictureHeight();
    c.mBriefText = ZRCoreServices::makeRichText(c.mContent.value_or(""));
    c.mBriefText->setFont(ZRCoreServices::systemFont16());
    c.mBriefText->setContrainedWidth(270);
    c.mBriefText->setMaximumLines(2);
    c.mBriefText->layoutIfNeeded();
    const float h = c.mBriefText->size().height;
    const float u = c.mBriefText->minCharSize().height + 1;
    // Holds the brief height between one and two lines, u being a line plus 1. With u = 20, a text
    // height of 57 gives 40, 30 stays 30 and 0 gives 20.
    c.mBriefHeight = h >= 2 * u ? 2 * u : (h >= u ? h : u);
    c.mDetailText = ZRCoreServices::makeRichText(c.mContent.value_or(""));
    c.mDetailText->setFont(ZRCoreServices::systemFont16());
    c.mDetailText->setContrainedWidth(302);
    return campaign;
}

ZRPicture KMCampaign::snapshot() {
    if (mSnapshot) return mSnapshot;
    if (auto cache = ZRCoreServices::webImageCache())
        if (mURLString) cache->loadImageWithURLString(*mURLString, selfAs<ZRWebImageDelegate>());
    return defaultPicture();
}

float KMCampaign::detailHeight() {
    // The height starts at 0, meaning not measured yet; once a height of at least 1 is stored, the
    // layout is not run again.
    if (mDetailHeight >= 1) return mDetailHeight;
    if (!mDetailText) return 1;
    mDetailText->layoutIfNeeded();
    const float u = mDetailText->minCharSize().height + 1;
    mDetailHeight = std::max(mDetailText->size().height, u);
    return mDetailHeight;
}

void KMCampaign::webImageManagerDidFinishWithImage(const ZRPicture& image) {
    // A delegate may drop the last outside reference during the notice, so the record holds itself
    // until the end.
    auto keepAlive = self();
    mSnapshot = image;
    // A picture less than 1 high leaves the previous height, at first the default picture's, in
    // place.
    if (image.size.height >= 1) mSnapshotHeight = screenWideHeight(image.size);
    notifyDelegates();
}
