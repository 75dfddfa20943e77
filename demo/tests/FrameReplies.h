// What the tests read of a reply the demo's app server gives over a frame (parsed by pf::FrameClient): its response,
// its status, and every dictionary it holds.
#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"

namespace demotest {

// The reply's "response"; none for no reply.
inline std::shared_ptr<pf::Dictionary> responseOf(const std::shared_ptr<pf::Dictionary>& reply) {
    return reply ? reply->dictionaryForKey("response") : nullptr;
}

// The status its "response_header" gives; -1 for none.
inline int statusOf(const std::shared_ptr<pf::Dictionary>& reply) {
    auto header = reply ? reply->dictionaryForKey("response_header") : nullptr;
    return header ? header->intForKey("status") : -1;
}

// Every dictionary in the value, depth first.
inline void eachDictionary(const pf::Id& value, const std::function<void(const pf::Dictionary&)>& visit) {
    if (auto array = pf::as<pf::Array>(value)) {
        for (const pf::Id& item : *array) {
            eachDictionary(item, visit);
        }
    } else if (auto dictionary = pf::as<pf::Dictionary>(value)) {
        visit(*dictionary);
        for (const auto& [key, child] : dictionary->keyObjectPairs()) {
            eachDictionary(child, visit);
        }
    }
}

} // namespace demotest
