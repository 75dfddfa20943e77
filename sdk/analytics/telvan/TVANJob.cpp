/*
 * Wraps the record lists and an optional header into the dictionary that is uploaded as JSON.
 */
#include "sdk/analytics/telvan/TVANJob.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "sdk/analytics/telvan/TVANUtil.h"

std::shared_ptr<pf::MutableDictionary> TVANJob::toDictionary(bool withHeader) const {
    auto out = pf::MutableDictionary::create();
    out->setObject(body(), "body");
    if (withHeader && header) out->setObject(header, "header");
    return out;
}

std::optional<std::string> TVANJob::toJsonWithHeader(std::shared_ptr<pf::Dictionary> newHeader) {
    // The new header replaces the stored one before the dictionary is built; passing null
    // therefore writes the batch without a "header" member.
    header = std::move(newHeader);
    return TVANUtil::JSONFragment(toDictionary(true));
}
