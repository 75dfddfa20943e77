/*
 * Reads values out of reply dictionaries so that callers need not test for null first. Every
 * function accepts a null dictionary, so reads can be chained: a null from echoDictionary() may go
 * straight into integerForKey(), which then gives 0.
 */
#include "core/commands/ZRReplyValues.h"

#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"

namespace ZRReplyValues {

std::int64_t integerForKey(const std::shared_ptr<pf::Dictionary>& dictionary, const char* key) {
    return dictionary ? dictionary->longLongForKey(key) : 0;
}

std::shared_ptr<pf::Dictionary> dictionaryForKey(const std::shared_ptr<pf::Dictionary>& dictionary, const char* key) {
    return dictionary ? dictionary->dictionaryForKey(key) : nullptr;
}

std::shared_ptr<pf::Dictionary> echoDictionary(const std::shared_ptr<pf::Dictionary>& envelope, std::uint32_t status) {
    return dictionaryForKey(envelope, status == 0 ? "response" : "response_header");
}

std::vector<pf::Id> recordsForKey(const std::shared_ptr<pf::Dictionary>& dictionary, const char* key,
                                  ZRRecordKind kind) {
    std::vector<pf::Id> records;
    auto list = dictionary ? dictionary->arrayForKey(key) : nullptr;
    if (!list) return records;
    records.reserve(list->count());
    for (const pf::Id& entry : *list) {
        // An entry that gives no record is dropped, so the result can be shorter than the array:
        // three entries with one unusable give two records, and positions no longer match.
        if (auto record = ZRCoreServices::recordWithDictionary(kind, pf::as<pf::Dictionary>(entry)))
            records.push_back(std::move(record));
    }
    return records;
}

} // namespace ZRReplyValues
