/*
 * Makes praise entries from a reply dictionary or from a user object, both giving null for null
 * input. Entries are matched by user id alone, so one made from a user equals one made from a
 * reply for the same person.
 */
#include "core/model/KMPraiser.h"

#include "core/model/ZRRecordValues.h"
#include "core/model/ZRUser.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<KMPraiser> KMPraiser::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) {
    if (!dictionary) return nullptr;
    auto praiser = std::shared_ptr<KMPraiser>(new KMPraiser());
    praiser->mUserId = ZRRecordValues::u32(dictionary->objectForKey("userId"));
    praiser->mAvatarURL = ZRRecordValues::text(dictionary->objectForKey("pic"));
    return praiser;
}

std::shared_ptr<KMPraiser> KMPraiser::initWithUser(const std::shared_ptr<ZRUser>& user) {
    if (!user) return nullptr;
    auto praiser = std::shared_ptr<KMPraiser>(new KMPraiser());
    praiser->mUserId = user->userId();
    praiser->mAvatarURL = user->avatarURL();
    return praiser;
}

// A different avatar address does not make two praisers unequal, and an object of another class is
// never equal.
bool KMPraiser::isEqual(const pf::Object& other) const {
    if (&other == this) return true;
    auto praiser = dynamic_cast<const KMPraiser*>(&other);
    return praiser && praiser->mUserId == mUserId;
}

std::optional<std::string> KMPraiser::avatarURLForSize(double points) const {
    if (!mAvatarURL) return std::nullopt;
    return ZRRecordValues::imageViewURL(*mAvatarURL, ZRRecordValues::scaledSide(points));
}
