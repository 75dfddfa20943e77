#pragma once
#include <cstdint>

// Media time: a rational number of seconds (value / timescale) with flags for the special values. Sums and
// differences are exact over the least common multiple of the timescales; when that does not fit, the result is
// rounded to the larger timescale and carries the rounded flag. Comparisons are exact (128-bit).
namespace pf {

using CMTimeValue = int64_t;
using CMTimeScale = int32_t;
using CMTimeEpoch = int64_t;
using CMTimeFlags = uint32_t;

inline constexpr CMTimeFlags kCMTimeFlags_Valid = 1u << 0;
inline constexpr CMTimeFlags kCMTimeFlags_HasBeenRounded = 1u << 1;
inline constexpr CMTimeFlags kCMTimeFlags_PositiveInfinity = 1u << 2;
inline constexpr CMTimeFlags kCMTimeFlags_NegativeInfinity = 1u << 3;
inline constexpr CMTimeFlags kCMTimeFlags_Indefinite = 1u << 4;
inline constexpr CMTimeFlags kCMTimeFlags_ImpliedValueFlagsMask =
    kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite;

inline constexpr CMTimeScale kCMTimeMaxTimescale = 0x7fffffff;

struct CMTime {
    CMTimeValue value = 0;
    CMTimeScale timescale = 0;
    CMTimeFlags flags = 0;
    CMTimeEpoch epoch = 0;
};

enum CMTimeRoundingMethod {
    kCMTimeRoundingMethod_RoundHalfAwayFromZero = 1,
    kCMTimeRoundingMethod_RoundTowardZero = 2,
    kCMTimeRoundingMethod_RoundAwayFromZero = 3,
    kCMTimeRoundingMethod_QuickTime = 4,
    kCMTimeRoundingMethod_RoundTowardPositiveInfinity = 5,
    kCMTimeRoundingMethod_RoundTowardNegativeInfinity = 6,
    kCMTimeRoundingMethod_Default = kCMTimeRoundingMethod_RoundHalfAwayFromZero,
};

inline constexpr CMTime kCMTimeInvalid{0, 0, 0, 0};
inline constexpr CMTime kCMTimeZero{0, 1, kCMTimeFlags_Valid, 0};
inline constexpr CMTime kCMTimePositiveInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
inline constexpr CMTime kCMTimeNegativeInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};
inline constexpr CMTime kCMTimeIndefinite{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};

inline bool CMTIME_IS_VALID(const CMTime& t) {
    return (t.flags & kCMTimeFlags_Valid) != 0;
}
inline bool CMTIME_IS_INVALID(const CMTime& t) {
    return !CMTIME_IS_VALID(t);
}
inline bool CMTIME_IS_POSITIVE_INFINITY(const CMTime& t) {
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_PositiveInfinity) != 0;
}
inline bool CMTIME_IS_NEGATIVE_INFINITY(const CMTime& t) {
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_NegativeInfinity) != 0;
}
inline bool CMTIME_IS_INDEFINITE(const CMTime& t) {
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_Indefinite) != 0;
}
inline bool CMTIME_IS_NUMERIC(const CMTime& t) {
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_ImpliedValueFlagsMask) == 0 && t.timescale > 0;
}
inline bool CMTIME_HAS_BEEN_ROUNDED(const CMTime& t) {
    return CMTIME_IS_NUMERIC(t) && (t.flags & kCMTimeFlags_HasBeenRounded) != 0;
}

// A numeric time; a timescale of 0 or less gives an invalid time.
CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale);
// seconds × preferredTimescale, rounded (flagged when it had to be); NaN gives invalid, ±∞ the infinities.
CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale);
// value / timescale; NaN for invalid and indefinite, ±∞ for the infinities.
double CMTimeGetSeconds(CMTime time);
CMTime CMTimeAdd(CMTime lhs, CMTime rhs);
CMTime CMTimeSubtract(CMTime lhs, CMTime rhs);
CMTime CMTimeMultiply(CMTime time, int32_t multiplier);
CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier);
CMTime CMTimeMultiplyByRatio(CMTime time, int32_t multiplier, int32_t divisor);
CMTime CMTimeConvertScale(CMTime time, CMTimeScale newTimescale, CMTimeRoundingMethod method);
// -1, 0 or 1. Order: -∞ < numeric times < +∞ < indefinite < invalid (invalid equals invalid).
int32_t CMTimeCompare(CMTime lhs, CMTime rhs);
CMTime CMTimeMinimum(CMTime a, CMTime b);
CMTime CMTimeMaximum(CMTime a, CMTime b);
CMTime CMTimeAbsoluteValue(CMTime time);

inline bool CMTIME_COMPARE_INLINE_EQ(CMTime a, CMTime b) {
    return CMTimeCompare(a, b) == 0;
}
inline bool operator==(const CMTime& a, const CMTime& b) {
    return CMTimeCompare(a, b) == 0;
}
inline bool operator<(const CMTime& a, const CMTime& b) {
    return CMTimeCompare(a, b) < 0;
}
inline bool operator<=(const CMTime& a, const CMTime& b) {
    return CMTimeCompare(a, b) <= 0;
}
inline bool operator>(const CMTime& a, const CMTime& b) {
    return CMTimeCompare(a, b) > 0;
}
inline bool operator>=(const CMTime& a, const CMTime& b) {
    return CMTimeCompare(a, b) >= 0;
}
inline CMTime operator+(const CMTime& a, const CMTime& b) {
    return CMTimeAdd(a, b);
}
inline CMTime operator-(const CMTime& a, const CMTime& b) {
    return CMTimeSubtract(a, b);
}

} // namespace pf
