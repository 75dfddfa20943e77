#pragma once

#include <cstdint>

// The SDK's reading of time: whole seconds since 1970 from the app's clock, and local-time facts in the
// default time zone. Tests move both through the platform's clock and time zone.
namespace zta {

// The current time in whole seconds since 1970.
std::int64_t nowSeconds();
// The same, as the SDK keeps it: unsigned 32-bit.
inline std::uint32_t nowSeconds32() {
    return static_cast<std::uint32_t>(nowSeconds());
}
// The local midnight that follows t (t + 86400 - the seconds of the local day already passed).
std::int64_t nextLocalMidnight(std::int64_t t);
// The day of the year (0 = January 1st) of t in local time.
int localDayOfYear(std::int64_t t);

} // namespace zta
