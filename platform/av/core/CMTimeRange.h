#pragma once
#include "platform/av/core/CMTime.h"

// A half-open span of media time, [start, start + duration).
namespace pf {

struct CMTimeRange {
    CMTime start;
    CMTime duration;
};

inline constexpr CMTimeRange kCMTimeRangeZero{kCMTimeZero, kCMTimeZero};
inline constexpr CMTimeRange kCMTimeRangeInvalid{kCMTimeInvalid, kCMTimeInvalid};

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration);
CMTimeRange CMTimeRangeFromTimeToTime(CMTime start, CMTime end);
// Valid when both times are valid and the duration is numeric and not negative, or +∞.
bool CMTIMERANGE_IS_VALID(const CMTimeRange& range);
inline bool CMTIMERANGE_IS_INVALID(const CMTimeRange& range) {
    return !CMTIMERANGE_IS_VALID(range);
}
bool CMTIMERANGE_IS_EMPTY(const CMTimeRange& range);
CMTime CMTimeRangeGetEnd(CMTimeRange range);
bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time);
bool CMTimeRangeContainsTimeRange(CMTimeRange range, CMTimeRange other);
// The overlap; ranges that do not overlap give an empty range at the later start (invalid for invalid input).
CMTimeRange CMTimeRangeGetIntersection(CMTimeRange a, CMTimeRange b);
CMTimeRange CMTimeRangeGetUnion(CMTimeRange a, CMTimeRange b);
bool CMTimeRangeEqual(CMTimeRange a, CMTimeRange b);
// Maps a time from one range onto another, proportionally.
CMTime CMTimeMapTimeFromRangeToRange(CMTime t, CMTimeRange fromRange, CMTimeRange toRange);
CMTime CMTimeClampToRange(CMTime time, CMTimeRange range);

} // namespace pf
