/*
 * Turns one entry of a statistics reply into a record, for praise and bad reviews alike. The kind
 * is read from which keys are present, as the entry is not asked for a type.
 */
#include "core/model/ZRAppraisement.h"

#include "core/model/ZRRecordValues.h"
#include "platform/foundation/Dictionary.h"

using namespace ZRRecordValues;

std::shared_ptr<ZRAppraisement> ZRAppraisement::initWithDictionary(const std::shared_ptr<pf::Dictionary>& d) {
    if (!d) return nullptr;
    auto entry = std::shared_ptr<ZRAppraisement>(new ZRAppraisement());
    entry->mUserId = u32(d->objectForKey("userId"));
    // The key's presence decides, not its number: an entry with a praiseId of 0 is still praise,
    // and one without the key is taken as a bad review.
    if (d->objectForKey("praiseId")) {
        entry->mAppraisementId = u32(d->objectForKey("praiseId"));
        entry->mAppraisementCount = u32(d->objectForKey("praiseNum"));
    } else {
        entry->mAppraisementId = u32(d->objectForKey("badReviewId"));
        entry->mAppraisementCount = u32(d->objectForKey("badReviewNum"));
        entry->mNegative = true;
    }
    entry->mRelation = u32(d->objectForKey("relation"));
    entry->mNickName = text(d->objectForKey("petName"));
    entry->mAvatarURL = text(d->objectForKey("pic"));
    entry->mUpdateTime = text(d->objectForKey("update_time"));
    return entry;
}

std::optional<std::string> ZRAppraisement::avatarURLForSize(double points) const {
    // An entry without an avatar has no address to resize, so none is given.
    if (!mAvatarURL) return std::nullopt;
    return imageViewURL(*mAvatarURL, scaledSide(points));
}
