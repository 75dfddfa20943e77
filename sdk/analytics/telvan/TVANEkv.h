#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf

// A key-value event: the caller's dictionary of values, plain or timed by a primary key.
class TVANEkv {
public:
    static constexpr int kMaxEntries = 10;
    static constexpr int kMaxKeyBytes = 128;
    static constexpr int kMaxValueBytes = 256;

    TVANEkv(std::string id, std::optional<std::string> key, std::shared_ptr<pf::Dictionary> values);

    std::shared_ptr<pf::MutableDictionary> attributes() const;
    void updateDu();

    std::string id;
    std::optional<std::string> key;
    std::shared_ptr<pf::Dictionary> values;
    double ts = 0;
    int du = 0;
};
