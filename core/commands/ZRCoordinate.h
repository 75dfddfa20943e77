#pragma once

// A position in degrees, latitude then longitude. The invalid coordinate lies outside the valid ranges and stands
// for "no position known".
struct ZRCoordinate {
    double latitude = -180.0;
    double longitude = -180.0;

    static constexpr ZRCoordinate invalid() { return ZRCoordinate{-180.0, -180.0}; }
    // What a request carries for a position when none is known: 0 and 0.
    static constexpr ZRCoordinate zero() { return ZRCoordinate{0.0, 0.0}; }
    // The coordinate when valid, else zero().
    constexpr ZRCoordinate validOrZero() const { return isValid() ? *this : zero(); }
    constexpr bool isValid() const {
        return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
    }
};
