#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sdk/analytics/telvan/TVANRecordLists.h"

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf

// The upload batch: lists of attribute dictionaries and the header, written as one JSON object.
class TVANJob : public TVANRecordLists {
public:
    bool hasTask() const { return !empty(); }
    // {"body": ..., "header": ...}; the header only when asked, the body always.
    std::shared_ptr<pf::MutableDictionary> toDictionary(bool withHeader) const;
    // Stores the header and answers the batch's JSON text (null when it cannot be written).
    std::optional<std::string> toJsonWithHeader(std::shared_ptr<pf::Dictionary> header);

    std::shared_ptr<pf::Dictionary> header;
};
