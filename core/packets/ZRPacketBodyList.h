#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pf {
class MutableDictionary;
}

// Builds a request body as a key list in a fixed order that ends at the first absent value: once a value is
// absent, its key and every key added after it are left out.
class ZRPacketBodyList {
public:
    ZRPacketBodyList();

    ZRPacketBodyList& add(std::string_view key, const std::optional<std::string>& value);
    ZRPacketBodyList& add(std::string_view key, long long value);

    const std::shared_ptr<pf::MutableDictionary>& body() const { return mBody; }

private:
    std::shared_ptr<pf::MutableDictionary> mBody;
    bool mEnded = false;
};
