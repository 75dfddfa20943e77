#pragma once

#include <string>

namespace pf {

// A row of a table: its section and its row in that section. A value; "no index path" is std::optional's empty.
struct NSIndexPath {
    long section = 0;
    long row = 0;

    static NSIndexPath indexPathForRowInSection(long row, long section) { return NSIndexPath{section, row}; }
    bool operator==(const NSIndexPath&) const = default;
    // Section first, then row.
    auto operator<=>(const NSIndexPath&) const = default;
    std::string description() const { return "{" + std::to_string(section) + ", " + std::to_string(row) + "}"; }
};

} // namespace pf
