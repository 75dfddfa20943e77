/*
 * Turns a reply dictionary into a campaign record and compares campaigns by id. The record is
 * filled once here, and the header offers getters but no setters.
 */
#include "core/model/ZRCampaign.h"

#include "core/model/ZRRecordValues.h"
#include "platform/foundation/Dictionary.h"

using namespace ZRRecordValues;

std::shared_ptr<ZRCampaign> ZRCampaign::initWithDictionary(const std::shared_ptr<pf::Dictionary>& d) {
    if (!d) return nullptr;
    // The constructor is private, so std::make_shared could not reach it.
    auto campaign = std::shared_ptr<ZRCampaign>(new ZRCampaign());
    campaign->mCampaignId = u32(d->objectForKey("id"));
    campaign->mType = u32(d->objectForKey("type"));
    campaign->mBannerURL = text(d->objectForKey("pic"));
    campaign->mMainURL = text(d->objectForKey("url"));
    campaign->mContent = text(d->objectForKey("content"));
    campaign->mTime = text(d->objectForKey("update_time"));
    return campaign;
}

bool ZRCampaign::isEqual(const pf::Object& other) const {
    if (&other == this) return true;
    // The cast gives null for an object of another class, which then compares as not equal.
    auto campaign = dynamic_cast<const ZRCampaign*>(&other);
    return campaign && campaign->mCampaignId == mCampaignId;
}
