/*
 * Pins down the arithmetic of rational media times: exact sums across timescales, the rounded
 * flag, special values, conversions and ranges. Results are mostly compared with CMTimeCompare,
 * which goes by the time meant and not by the stored fraction, so a sum may come back in another
 * timescale and still pass. The flag is checked separately, because a rounded time can otherwise
 * look like an exact one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/av/core/CMTimeRange.h"

namespace pf {
namespace {

// One sum or difference with its expected time; the last field says whether the result must carry
// the rounded flag.
struct SumCase {
    CMTime a;
    CMTime b;
    bool subtract;
    CMTime expected;
    bool rounded;
};

TEST(CMTimeTest, SumsAreExactAcrossTimescalesOrRoundedAndFlagged) {
    // The exact rows have a common timescale that fits. For 1/30 + 1/44100 it is 44100, giving
    // 1470 + 1 = 1471. For 90000/90000 - 1024/44100 it is 4410000, giving 4410000 - 102400 =
    // 4307600.
    const SumCase cases[] = {
        {CMTimeMake(1, 30), CMTimeMake(1, 44100), false, CMTimeMake(1471, 44100), false},
        {CMTimeMake(1, 3), CMTimeMake(1, 2), false, CMTimeMake(5, 6), false},
        {CMTimeMake(90000, 90000), CMTimeMake(1024, 44100), true, CMTimeMake(4307600, 4410000), false},
        {CMTimeMake(1, 600), CMTimeMake(-1, 600), false, CMTimeMake(0, 600), false},
        // The least common multiple of two large primes does not fit: rounded to the larger scale.
        {CMTimeMake(1, 2147483647), CMTimeMake(1, 2147483629), false, CMTimeMake(2, 2147483647), true},
    };
    for (const auto& c : cases) {
        CMTime sum = c.subtract ? CMTimeSubtract(c.a, c.b) : CMTimeAdd(c.a, c.b);
        EXPECT_EQ(CMTimeCompare(sum, c.expected), 0) << sum.value << "/" << sum.timescale;
        EXPECT_EQ(CMTIME_HAS_BEEN_ROUNDED(sum), c.rounded) << sum.value << "/" << sum.timescale;
    }
    // Ten steps of 1/10 s make exactly one second.
    CMTime t = kCMTimeZero;
    // In binary floating point, ten additions of 0.1 miss 1.0; rational times must hit it exactly
    // and stay unflagged.
    for (int i = 0; i < 10; ++i) {
        t = CMTimeAdd(t, CMTimeMake(1, 10));
    }
    EXPECT_EQ(CMTimeCompare(t, CMTimeMake(1, 1)), 0);
    EXPECT_FALSE(CMTIME_HAS_BEEN_ROUNDED(t));
}

TEST(CMTimeTest, SpecialValuesOrderAndPropagate) {
    // Listed in ascending order: indefinite sorts above positive infinity, and invalid above
    // everything else here.
    const CMTime ordered[] = {
        kCMTimeNegativeInfinity,  CMTimeMake(-5, 1),       kCMTimeZero,       CMTimeMake(1, 1000000000),
        CMTimeMake(INT64_MAX, 1), kCMTimePositiveInfinity, kCMTimeIndefinite, kCMTimeInvalid};
    const int n = sizeof ordered / sizeof ordered[0];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // The expected sign comes from the two positions alone, so the double loop also checks
            // that each value equals itself and that swapping the operands flips the sign.
            int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(CMTimeCompare(ordered[i], ordered[j]), expected) << i << " vs " << j;
        }
    }
    // Opposite infinities have no meaningful sum, whereas an infinity absorbs a finite operand,
    // and subtracting positive infinity yields the negative one.
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeAdd(kCMTimePositiveInfinity, kCMTimeNegativeInfinity)));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeAdd(kCMTimeInvalid, kCMTimeZero)));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeAdd(kCMTimePositiveInfinity, CMTimeMake(-7, 3))));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeSubtract(CMTimeMake(1, 1), kCMTimePositiveInfinity)));
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(CMTimeAdd(kCMTimeIndefinite, CMTimeMake(1, 1))));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMake(1, 0)));
    EXPECT_TRUE(std::isinf(CMTimeGetSeconds(kCMTimePositiveInfinity)));
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid)));
    // Overflowing values become infinities rather than wrapping.
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeAdd(CMTimeMake(INT64_MAX, 1), CMTimeMake(INT64_MAX, 1))));
}

TEST(CMTimeTest, SecondsConversionsRoundAndFlag) {
    CMTime half = CMTimeMakeWithSeconds(0.5, 1000);
    EXPECT_EQ(half.value, 500);
    EXPECT_FALSE(CMTIME_HAS_BEEN_ROUNDED(half));
    CMTime third = CMTimeMakeWithSeconds(1.0 / 3, 1000);
    // 333.33 is rounded to 333, so the flag must be set; 0.5 s is exactly 500/1000 and stays clean
    // of it.
    EXPECT_EQ(third.value, 333);
    EXPECT_TRUE(CMTIME_HAS_BEEN_ROUNDED(third));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMakeWithSeconds(NAN, 600)));
    CMTime converted = CMTimeConvertScale(CMTimeMake(1, 30), 90000, kCMTimeRoundingMethod_Default);
    // 90000 / 30 = 3000 with no remainder, hence no flag.
    EXPECT_EQ(converted.value, 3000);
    EXPECT_FALSE(CMTIME_HAS_BEEN_ROUNDED(converted));
    // One third at scale 10 is 3.33, cut to 3 here; on the next line -3.33 moves away from zero to
    // -4.
    EXPECT_EQ(CMTimeConvertScale(CMTimeMake(1, 3), 10, kCMTimeRoundingMethod_RoundTowardZero).value, 3);
    EXPECT_EQ(CMTimeConvertScale(CMTimeMake(-1, 3), 10, kCMTimeRoundingMethod_RoundAwayFromZero).value, -4);
}

TEST(CMTimeRangeTest, ContainmentAndIntersections) {
    CMTimeRange all = CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity);
    EXPECT_TRUE(CMTIMERANGE_IS_VALID(all));
    EXPECT_TRUE(CMTimeRangeContainsTime(all, kCMTimeZero));
    EXPECT_TRUE(CMTimeRangeContainsTime(all, CMTimeMake(INT64_MAX, 1)));
    // One audio sample before the start is already outside, and an endless range still excludes
    // positive infinity itself.
    EXPECT_FALSE(CMTimeRangeContainsTime(all, CMTimeMake(-1, 44100)));
    EXPECT_FALSE(CMTimeRangeContainsTime(all, kCMTimePositiveInfinity));
    EXPECT_FALSE(CMTimeRangeContainsTime(all, kCMTimeInvalid));

    CMTimeRange second = CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(1, 1));
    // 30/30 is the start written in another timescale, and the start belongs to the range.
    EXPECT_TRUE(CMTimeRangeContainsTime(second, CMTimeMake(30, 30)));
    EXPECT_FALSE(CMTimeRangeContainsTime(second, CMTimeMake(88200, 44100))); // the end is outside

    struct Case {
        CMTimeRange a, b, expected;
    };
    // Ranges 0 to 2 s and 0.5 to 3.5 s share 0.5 to 2 s, a duration of 3/2. Disjoint ranges give
    // an empty range placed at the later start, not an invalid one.
    const Case cases[] = {
        {CMTimeRangeMake(kCMTimeZero, CMTimeMake(2, 1)), CMTimeRangeMake(CMTimeMake(1, 2), CMTimeMake(3, 1)),
         CMTimeRangeMake(CMTimeMake(1, 2), CMTimeMake(3, 2))},
        {CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), CMTimeRangeMake(CMTimeMake(2, 1), CMTimeMake(1, 1)),
         CMTimeRangeMake(CMTimeMake(2, 1), kCMTimeZero)},
        {all, CMTimeRangeMake(CMTimeMake(1, 30), CMTimeMake(1, 44100)),
         CMTimeRangeMake(CMTimeMake(1, 30), CMTimeMake(1, 44100))},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(CMTimeRangeEqual(CMTimeRangeGetIntersection(c.a, c.b), c.expected));
    }
    EXPECT_TRUE(CMTIMERANGE_IS_EMPTY(cases[1].expected));
    EXPECT_TRUE(CMTIMERANGE_IS_INVALID(CMTimeRangeGetIntersection(kCMTimeRangeInvalid, all)));
    // A negative duration makes the whole range invalid instead of being turned round.
    EXPECT_TRUE(CMTIMERANGE_IS_INVALID(CMTimeRangeMake(kCMTimeZero, CMTimeMake(-1, 1))));
}

} // namespace
} // namespace pf
