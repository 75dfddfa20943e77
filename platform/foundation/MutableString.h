#pragma once

#include "platform/foundation/String.h"

namespace pf {

// A text that can change. Its copy is an immutable String.
class MutableString : public String {
public:
    static std::shared_ptr<MutableString> create(std::string utf8 = {});
    static std::shared_ptr<MutableString> stringWithCapacity(std::size_t capacity);

    using String::String;

    void appendString(std::string_view text);
    void setString(std::string text);
    // Ranges in UTF-16 units, widened so as never to cut a surrogate pair; out-of-range raises NSRangeException.
    void insertString(std::string_view text, std::size_t index);
    void deleteCharactersInRange(Range range);
    void replaceCharactersInRange(Range range, std::string_view text);
    // Replaces every occurrence; returns the number replaced.
    std::size_t replaceOccurrencesOfString(std::string_view target, std::string_view replacement);

    const char* className() const override;
    std::size_t hash() const override;
    Id copy() const override;

private:
    void changed() {
        mLength16.store(static_cast<std::size_t>(-1), std::memory_order_relaxed);
        mUtf8State.store(0, std::memory_order_relaxed);
    }
};

} // namespace pf
