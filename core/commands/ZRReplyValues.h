#pragma once

#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pf {
class Dictionary;
}
enum class ZRRecordKind;

// Reads of reply dictionaries: a missing dictionary or key, or a value of another type, reads as 0 or empty.
namespace ZRReplyValues {

std::int64_t integerForKey(const std::shared_ptr<pf::Dictionary>& dictionary, const char* key);
// The object under the key when it is a dictionary.
std::shared_ptr<pf::Dictionary> dictionaryForKey(const std::shared_ptr<pf::Dictionary>& dictionary, const char* key);
// Where an echoed value is read: "response" on status 0, "response_header" otherwise.
std::shared_ptr<pf::Dictionary> echoDictionary(const std::shared_ptr<pf::Dictionary>& envelope, std::uint32_t status);
// One record per dictionary entry of the array under the key, in order; other entries are skipped.
std::vector<pf::Id> recordsForKey(const std::shared_ptr<pf::Dictionary>& dictionary, const char* key,
                                  ZRRecordKind kind);

} // namespace ZRReplyValues
