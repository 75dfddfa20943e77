#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Range.h"

namespace pf {

// Immutable bytes. A data object made with createNoCopy() is a view of bytes it does not own; the given
// owner is kept alive as long as the view.
class Data : public Object {
public:
    static std::shared_ptr<Data> create(const void* bytes, std::size_t length);
    static std::shared_ptr<Data> create(std::string_view bytes);
    static std::shared_ptr<Data> create(std::vector<std::uint8_t> bytes);
    static std::shared_ptr<Data> createNoCopy(const void* bytes, std::size_t length,
                                              std::shared_ptr<const void> owner = nullptr);

    Data() = default;
    explicit Data(std::vector<std::uint8_t> bytes);
    Data(const void* bytes, std::size_t length, std::shared_ptr<const void> owner);
    ~Data() override;

    const std::uint8_t* bytes() const { return mBytes; }
    std::size_t length() const { return mLength; }
    std::string_view view() const { return {reinterpret_cast<const char*>(mBytes), mLength}; }
    std::string toString() const { return std::string(view()); }

    // Out-of-range raises NSRangeException.
    std::shared_ptr<Data> subdataWithRange(Range range) const;
    bool isEqualToData(const Data& other) const { return view() == other.view(); }

    const char* className() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    // "<48656c6c 6f>": hexadecimal bytes in groups of four.
    std::string description() const override;
    Id copy() const override;
    Id mutableCopy() const override;

protected:
    void adoptStorage() {
        mBytes = mStorage.data();
        mLength = mStorage.size();
    }

    std::vector<std::uint8_t> mStorage;
    const std::uint8_t* mBytes = nullptr;
    std::size_t mLength = 0;
    std::shared_ptr<const void> mOwner;
};

} // namespace pf
