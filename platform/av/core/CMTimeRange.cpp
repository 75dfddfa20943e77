/*
 * Implements half-open time ranges stored as a start and a duration, with the end computed on
 * demand. Queries and set operations first require a valid range, then work on starts and ends
 * through the CMTime comparisons, so ranges with different timescales can be mixed. Making a range
 * checks nothing: a negative duration is stored and only rejected by later validity tests.
 */
#include "platform/av/core/CMTimeRange.h"

namespace pf {

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) {
    return CMTimeRange{start, duration};
}

CMTimeRange CMTimeRangeFromTimeToTime(CMTime start, CMTime end) {
    // An end before the start gives a negative duration, hence an invalid range.
    return CMTimeRange{start, CMTimeSubtract(end, start)};
}

bool CMTIMERANGE_IS_VALID(const CMTimeRange& range) {
    if (!CMTIME_IS_VALID(range.start) || !CMTIME_IS_VALID(range.duration)) {
        return false;
    }
    // A range may be open-ended, so positive infinity is accepted before the numeric test that
    // would refuse it.
    if (CMTIME_IS_POSITIVE_INFINITY(range.duration)) {
        return true;
    }
    return CMTIME_IS_NUMERIC(range.duration) && range.duration.value >= 0;
}

bool CMTIMERANGE_IS_EMPTY(const CMTimeRange& range) {
    return CMTIMERANGE_IS_VALID(range) && CMTimeCompare(range.duration, kCMTimeZero) == 0;
}

CMTime CMTimeRangeGetEnd(CMTimeRange range) {
    if (!CMTIMERANGE_IS_VALID(range)) {
        return kCMTimeInvalid;
    }
    return CMTimeAdd(range.start, range.duration);
}

bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time) {
    if (!CMTIMERANGE_IS_VALID(range) || !CMTIME_IS_VALID(time)) {
        return false;
    }
    // The start belongs to the range and the end does not, so adjoining ranges never both contain
    // their shared boundary.
    return CMTimeCompare(time, range.start) >= 0 && CMTimeCompare(time, CMTimeRangeGetEnd(range)) < 0;
}

bool CMTimeRangeContainsTimeRange(CMTimeRange range, CMTimeRange other) {
    if (!CMTIMERANGE_IS_VALID(range) || !CMTIMERANGE_IS_VALID(other)) {
        return false;
    }
    // Ends may coincide, so a range contains itself.
    return CMTimeCompare(other.start, range.start) >= 0 &&
           CMTimeCompare(CMTimeRangeGetEnd(other), CMTimeRangeGetEnd(range)) <= 0;
}

CMTimeRange CMTimeRangeGetIntersection(CMTimeRange a, CMTimeRange b) {
    if (!CMTIMERANGE_IS_VALID(a) || !CMTIMERANGE_IS_VALID(b)) {
        return kCMTimeRangeInvalid;
    }
    CMTime start = CMTimeMaximum(a.start, b.start);
    CMTime end = CMTimeMinimum(CMTimeRangeGetEnd(a), CMTimeRangeGetEnd(b));
    // Ranges that are apart or merely touch give a valid empty range at the later start, not an
    // invalid one.
    if (CMTimeCompare(end, start) <= 0) {
        return CMTimeRange{start, kCMTimeZero};
    }
    return CMTimeRangeFromTimeToTime(start, end);
}

CMTimeRange CMTimeRangeGetUnion(CMTimeRange a, CMTimeRange b) {
    if (!CMTIMERANGE_IS_VALID(a) || !CMTIMERANGE_IS_VALID(b)) {
        return kCMTimeRangeInvalid;
    }
    // Covers any gap between the two: 0–2 s and 5–6 s give 0–6 s.
    CMTime start = CMTimeMinimum(a.start, b.start);
    CMTime end = CMTimeMaximum(CMTimeRangeGetEnd(a), CMTimeRangeGetEnd(b));
    return CMTimeRangeFromTimeToTime(start, end);
}

bool CMTimeRangeEqual(CMTimeRange a, CMTimeRange b) {
    // Compares by value, so durations 1/2 and 300/600 match, and so do invalid fields.
    return CMTimeCompare(a.start, b.start) == 0 && CMTimeCompare(a.duration, b.duration) == 0;
}

CMTime CMTimeMapTimeFromRangeToRange(CMTime t, CMTimeRange fromRange, CMTimeRange toRange) {
    if (!CMTIMERANGE_IS_VALID(fromRange) || !CMTIMERANGE_IS_VALID(toRange) || !CMTIME_IS_NUMERIC(t)) {
        return kCMTimeInvalid;
    }
    CMTime offset = CMTimeSubtract(t, fromRange.start);
    // Scaling is skipped for equal lengths, which keeps the shift exact, and for infinite or zero
    // lengths, which give no usable ratio.
    if (CMTimeCompare(fromRange.duration, toRange.duration) != 0 && CMTIME_IS_NUMERIC(fromRange.duration) &&
        CMTIME_IS_NUMERIC(toRange.duration) && fromRange.duration.value != 0) {
        // With timescale 600, mapping 3 s from start 2, length 4 to start 10, length 2 scales the
        // offset 1 by 0.5 and returns 10.5 s. Times outside fromRange are extrapolated, not
        // clamped.
        double scale = CMTimeGetSeconds(toRange.duration) / CMTimeGetSeconds(fromRange.duration);
        offset = CMTimeMultiplyByFloat64(offset, scale);
    }
    return CMTimeAdd(toRange.start, offset);
}

CMTime CMTimeClampToRange(CMTime time, CMTimeRange range) {
    if (!CMTIMERANGE_IS_VALID(range) || !CMTIME_IS_VALID(time)) {
        return kCMTimeInvalid;
    }
    // A late time becomes the end itself, which CMTimeRangeContainsTime does not count as inside.
    return CMTimeMinimum(CMTimeMaximum(time, range.start), CMTimeRangeGetEnd(range));
}

} // namespace pf
