/*
 * Does rational time arithmetic in 128-bit integers and narrows results to 64 bits only after a
 * range check. Public operations first settle invalid, indefinite and infinite operands, because
 * those carry timescale 0 and would break the divisions. Sums go through combine and ratios
 * through fromRational, both of which rely on divideRounded when a result does not fit its
 * timescale exactly. Values beyond the 64-bit range become an infinity, and the rounded flag
 * passes from operands to results in these integer paths. Results built by CMTimeMake have epoch
 * 0.
 */
#include "platform/av/core/CMTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace pf {
namespace {

using Int128 = __int128;

// Kept as Int128 so that comparisons with wide intermediates happen before any narrowing.
constexpr Int128 kMaxValue = std::numeric_limits<CMTimeValue>::max();
constexpr Int128 kMinValue = std::numeric_limits<CMTimeValue>::min();

// numerator / denominator (denominator > 0) rounded by the method; sets *inexact when a remainder was dropped.
Int128 divideRounded(Int128 numerator, Int128 denominator, CMTimeRoundingMethod method, bool* inexact) {
    // C++ division truncates toward zero and the remainder takes the numerator's sign, so each
    // mode below only decides whether to step q by one. For -7 / 2, q is -3 and r is -1; the
    // default gives -4, toward zero gives -3.
    Int128 q = numerator / denominator;
    Int128 r = numerator % denominator;
    // Leaves *inexact untouched, so a flag inherited from an operand survives an exact division.
    if (r == 0) {
        return q;
    }
    *inexact = true;
    bool negative = numerator < 0;
    Int128 twice = (r < 0 ? -r : r) * 2;
    switch (method) {
    case kCMTimeRoundingMethod_RoundTowardZero:
        return q;
    case kCMTimeRoundingMethod_RoundAwayFromZero:
        return negative ? q - 1 : q + 1;
    case kCMTimeRoundingMethod_RoundTowardPositiveInfinity:
        return negative ? q : q + 1;
    case kCMTimeRoundingMethod_RoundTowardNegativeInfinity:
        return negative ? q - 1 : q;
    case kCMTimeRoundingMethod_QuickTime:
    case kCMTimeRoundingMethod_RoundHalfAwayFromZero:
    default:
        // Comparing twice the remainder with the denominator tests for a half without fractions; a
        // tie counts as a step away from zero.
        if (twice >= denominator) {
            return negative ? q - 1 : q + 1;
        }
        return q;
    }
}

CMTime infinityOf(bool positive) {
    return positive ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
}

// value / timescale with 128-bit parts; reduced or rounded into a CMTime of the given preferred scale.
CMTime fromRational(Int128 numerator, Int128 denominator, CMTimeScale preferredScale, bool alreadyRounded) {
    // Exact when the denominator divides into the preferred scale.
    bool inexact = alreadyRounded;
    Int128 value;
    CMTimeScale scale;
    // The size test must come first, since a larger denominator would be mangled by the cast. When
    // it divides the scale, only a multiplication is needed: 3/4 at scale 600 is 3 × 150 = 450.
    if (denominator <= kCMTimeMaxTimescale && preferredScale % static_cast<CMTimeScale>(denominator) == 0) {
        value = numerator * (preferredScale / static_cast<CMTimeScale>(denominator));
        scale = preferredScale;
    } else {
        // The product stays within 128 bits: numerators passed in reach at most about 2^95 and the
        // scale is below 2^31.
        value = divideRounded(numerator * preferredScale, denominator, kCMTimeRoundingMethod_Default, &inexact);
        scale = preferredScale;
    }
    if (value > kMaxValue || value < kMinValue) {
        return infinityOf(value > 0);
    }
    CMTime t = CMTimeMake(static_cast<CMTimeValue>(value), scale);
    if (inexact) {
        t.flags |= kCMTimeFlags_HasBeenRounded;
    }
    return t;
}

// Handles both addition and subtraction. Invalid wins over indefinite, and indefinite over the
// infinities, so the order of these checks decides the result.
CMTime combine(CMTime a, CMTime b, bool subtract) {
    if (CMTIME_IS_INVALID(a) || CMTIME_IS_INVALID(b)) {
        return kCMTimeInvalid;
    }
    if (CMTIME_IS_INDEFINITE(a) || CMTIME_IS_INDEFINITE(b)) {
        return kCMTimeIndefinite;
    }
    bool aPos = CMTIME_IS_POSITIVE_INFINITY(a), aNeg = CMTIME_IS_NEGATIVE_INFINITY(a);
    bool bPos = CMTIME_IS_POSITIVE_INFINITY(b), bNeg = CMTIME_IS_NEGATIVE_INFINITY(b);
    if (subtract) {
        // Subtracting an infinity is adding the opposite one.
        std::swap(bPos, bNeg);
    }
    // Opposite infinities have no defined sum.
    if ((aPos && bNeg) || (aNeg && bPos)) {
        return kCMTimeInvalid;
    }
    if (aPos || bPos) {
        return kCMTimePositiveInfinity;
    }
    if (aNeg || bNeg) {
        return kCMTimeNegativeInfinity;
    }
    bool rounded = ((a.flags | b.flags) & kCMTimeFlags_HasBeenRounded) != 0;
    // Widened before negation because the smallest 64-bit value has no 64-bit negative.
    Int128 bValue = subtract ? -static_cast<Int128>(b.value) : static_cast<Int128>(b.value);
    // The common timescale keeps sums exact: 1/30 + 1/25 has lcm 150, giving 5/150 + 6/150 =
    // 11/150.
    int64_t lcm = std::lcm(static_cast<int64_t>(a.timescale), static_cast<int64_t>(b.timescale));
    if (lcm <= kCMTimeMaxTimescale) {
        Int128 sum = static_cast<Int128>(a.value) * (lcm / a.timescale) + bValue * (lcm / b.timescale);
        if (sum <= kMaxValue && sum >= kMinValue) {
            CMTime t = CMTimeMake(static_cast<CMTimeValue>(sum), static_cast<CMTimeScale>(lcm));
            if (rounded) {
                t.flags |= kCMTimeFlags_HasBeenRounded;
            }
            return t;
        }
    }
    // Reached when the lcm exceeds the timescale limit or the sum overflows at that scale.
    // Cross-multiplying gives the exact fraction, which is then rounded to the larger of the two
    // timescales.
    Int128 numerator = static_cast<Int128>(a.value) * b.timescale + bValue * a.timescale;
    Int128 denominator = static_cast<Int128>(a.timescale) * b.timescale;
    return fromRational(numerator, denominator, std::max(a.timescale, b.timescale), rounded);
}

// Position of each kind of time in the ordering used by CMTimeCompare; all numeric times share
// rank 1 and need a further comparison.
int rank(const CMTime& t) {
    if (CMTIME_IS_INVALID(t)) {
        return 4;
    }
    if (CMTIME_IS_INDEFINITE(t)) {
        return 3;
    }
    if (CMTIME_IS_POSITIVE_INFINITY(t)) {
        return 2;
    }
    if (CMTIME_IS_NEGATIVE_INFINITY(t)) {
        return 0;
    }
    return 1;
}

} // namespace

CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale) {
    if (timescale <= 0) {
        return kCMTimeInvalid;
    }
    return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale) {
    if (std::isnan(seconds) || preferredTimescale <= 0) {
        return kCMTimeInvalid;
    }
    if (std::isinf(seconds)) {
        return infinityOf(seconds > 0);
    }
    double scaled = seconds * preferredTimescale;
    // The bound sits just under the 64-bit limit of about 9.22e18, so the later cast to an integer
    // is defined.
    if (scaled >= 9.2e18 || scaled <= -9.2e18) {
        return infinityOf(scaled > 0);
    }
    // Halves go away from zero: 0.5 s at timescale 25 is 12.5, stored as 13 with the rounded flag.
    double rounded = std::round(scaled);
    CMTime t = CMTimeMake(static_cast<CMTimeValue>(rounded), preferredTimescale);
    if (rounded != scaled) {
        t.flags |= kCMTimeFlags_HasBeenRounded;
    }
    return t;
}

double CMTimeGetSeconds(CMTime time) {
    if (CMTIME_IS_POSITIVE_INFINITY(time)) {
        return std::numeric_limits<double>::infinity();
    }
    if (CMTIME_IS_NEGATIVE_INFINITY(time)) {
        return -std::numeric_limits<double>::infinity();
    }
    if (!CMTIME_IS_NUMERIC(time)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return static_cast<double>(time.value) / time.timescale;
}

CMTime CMTimeAdd(CMTime lhs, CMTime rhs) {
    return combine(lhs, rhs, false);
}

CMTime CMTimeSubtract(CMTime lhs, CMTime rhs) {
    return combine(lhs, rhs, true);
}

CMTime CMTimeMultiply(CMTime time, int32_t multiplier) {
    // A divisor of 1 keeps the timescale exact, so the product is not rounded; it can only
    // overflow to an infinity.
    return CMTimeMultiplyByRatio(time, multiplier, 1);
}

CMTime CMTimeMultiplyByRatio(CMTime time, int32_t multiplier, int32_t divisor) {
    if (!CMTIME_IS_VALID(time) || divisor == 0) {
        return kCMTimeInvalid;
    }
    if (!CMTIME_IS_NUMERIC(time)) {
        if (CMTIME_IS_INDEFINITE(time)) {
            return time;
        }
        if (multiplier == 0) {
            return kCMTimeInvalid;
        }
        // The infinity keeps its sign when multiplier and divisor have the same sign and flips
        // otherwise: negative infinity times -2/1 compares false with false and becomes positive.
        bool positive = CMTIME_IS_POSITIVE_INFINITY(time) == ((multiplier > 0) == (divisor > 0));
        return infinityOf(positive);
    }
    Int128 numerator = static_cast<Int128>(time.value) * multiplier;
    Int128 denominator = static_cast<Int128>(time.timescale) * divisor;
    // divideRounded and fromRational require a positive denominator, so the sign moves to the
    // numerator.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // The result keeps the original timescale, even when a finer one would be exact: half of 1/30
    // is 0.5 units, rounded to 1/30 and flagged.
    return fromRational(numerator, denominator, time.timescale, (time.flags & kCMTimeFlags_HasBeenRounded) != 0);
}

CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier) {
    if (!CMTIME_IS_NUMERIC(time)) {
        // Only the multiplier's sign matters to an infinity; a NaN multiplier counts as 0 here and
        // makes it invalid.
        return CMTimeMultiplyByRatio(time, multiplier < 0 ? -1 : (multiplier > 0 ? 1 : 0), 1);
    }
    // Goes through seconds as a double, so large values lose precision that the integer ratio
    // version keeps.
    return CMTimeMakeWithSeconds(CMTimeGetSeconds(time) * multiplier, time.timescale);
}

CMTime CMTimeConvertScale(CMTime time, CMTimeScale newTimescale, CMTimeRoundingMethod method) {
    if (newTimescale <= 0 || !CMTIME_IS_VALID(time)) {
        return kCMTimeInvalid;
    }
    if (!CMTIME_IS_NUMERIC(time)) {
        return time;
    }
    bool inexact = (time.flags & kCMTimeFlags_HasBeenRounded) != 0;
    // For example, 1/30 at timescale 600 is exactly 20, while at 1000 it is 33.33 and the default
    // method stores 33 with the flag.
    Int128 value = divideRounded(static_cast<Int128>(time.value) * newTimescale, time.timescale, method, &inexact);
    if (value > kMaxValue || value < kMinValue) {
        return infinityOf(value > 0);
    }
    CMTime t = CMTimeMake(static_cast<CMTimeValue>(value), newTimescale);
    if (inexact) {
        t.flags |= kCMTimeFlags_HasBeenRounded;
    }
    return t;
}

int32_t CMTimeCompare(CMTime lhs, CMTime rhs) {
    int ra = rank(lhs), rb = rank(rhs);
    if (ra != rb) {
        return ra < rb ? -1 : 1;
    }
    // Equal ranks other than numeric mean the same special value, so there are no timescales to
    // compare.
    if (ra != 1) {
        return 0;
    }
    // Cross-multiplication compares without dividing: 1/2 and 300/600 both give 600 and are equal.
    Int128 a = static_cast<Int128>(lhs.value) * rhs.timescale;
    Int128 b = static_cast<Int128>(rhs.value) * lhs.timescale;
    return a < b ? -1 : (a > b ? 1 : 0);
}

CMTime CMTimeMinimum(CMTime a, CMTime b) {
    // Without this check an invalid time, which sorts highest, would lose to the other operand and
    // go unnoticed. On a tie a is returned, with its own timescale.
    if (CMTIME_IS_INVALID(a) || CMTIME_IS_INVALID(b)) {
        return kCMTimeInvalid;
    }
    return CMTimeCompare(a, b) <= 0 ? a : b;
}

CMTime CMTimeMaximum(CMTime a, CMTime b) {
    if (CMTIME_IS_INVALID(a) || CMTIME_IS_INVALID(b)) {
        return kCMTimeInvalid;
    }
    // Indefinite sorts above positive infinity, so it wins here against every other valid time.
    return CMTimeCompare(a, b) >= 0 ? a : b;
}

// Numeric times keep their timescale and flags; invalid and indefinite times pass through
// unchanged.
CMTime CMTimeAbsoluteValue(CMTime time) {
    if (CMTIME_IS_NEGATIVE_INFINITY(time)) {
        return kCMTimePositiveInfinity;
    }
    if (CMTIME_IS_NUMERIC(time) && time.value < 0) {
        time.value = -time.value;
    }
    return time;
}

} // namespace pf
