#pragma once

#include <cstddef>
#include <limits>

namespace pf {

// Location and length, counted in UTF-16 units for strings and in elements for arrays.
struct Range {
    std::size_t location = 0;
    std::size_t length = 0;

    std::size_t end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

inline constexpr std::size_t kNotFound = std::numeric_limits<long>::max();

enum class ComparisonResult { Ascending = -1, Same = 0, Descending = 1 };

} // namespace pf
