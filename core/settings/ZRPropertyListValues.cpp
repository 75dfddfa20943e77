/*
 * Removes nulls from nested dictionaries and arrays by copying only the containers that have one
 * somewhere below them. One recursive function looks for a null and a second rebuilds, asking the
 * first at each level.
 */
#include "core/settings/ZRPropertyListValues.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Null.h"

namespace ZRPropertyListValues {

namespace {

bool holdsNull(const pf::Id& value, int depth) {
    // Bounds the recursion; anything deeper than 512 levels counts as having no null and is kept
    // as it is.
    if (depth > 512) return false;
    if (pf::is<pf::Null>(value)) return true;
    if (auto dict = pf::as<pf::Dictionary>(value)) {
        bool found = false;
        dict->enumerateKeysAndObjects([&](const pf::Id&, const pf::Id& object, bool& stop) {
            found = holdsNull(object, depth + 1);
            // Stopping at the first null also keeps the result, since the next entry would
            // overwrite found.
            stop = found;
        });
        return found;
    }
    if (auto array = pf::as<pf::Array>(value)) {
        for (const auto& object : *array)
            if (holdsNull(object, depth + 1)) return true;
    }
    return false;
}

pf::Id strip(const pf::Id& value, int depth) {
    // A branch without nulls is returned as the same object: {a: null, b: [1, null], c: [2]}
    // becomes a new dictionary with a new b, [1], and the original c.
    if (depth > 512 || !holdsNull(value, depth)) return value;
    if (auto dict = pf::as<pf::Dictionary>(value)) {
        auto result = pf::MutableDictionary::create();
        dict->enumerateKeysAndObjects([&](const pf::Id& key, const pf::Id& object, bool&) {
            if (!pf::is<pf::Null>(object)) result->setObject(strip(object, depth + 1), key);
        });
        return result;
    }
    if (auto array = pf::as<pf::Array>(value)) {
        auto result = pf::MutableArray::create();
        for (const auto& object : *array)
            if (!pf::is<pf::Null>(object)) result->addObject(strip(object, depth + 1));
        return result;
    }
    return value;
}

} // namespace

pf::Id withoutNulls(const pf::Id& value) {
    // A null at the top has no container to be dropped from, so it becomes a null pointer.
    if (pf::is<pf::Null>(value)) return nullptr;
    return strip(value, 0);
}

} // namespace ZRPropertyListValues
