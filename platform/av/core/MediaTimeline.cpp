/*
 * Turns plain or composed tracks into pictures and sound at times on the target time line. Both
 * kinds of track are first reduced to segments that map a source range onto a target range. The
 * video cursor steps forward through a segment with one picture read ahead, while the audio
 * renderer sums the segments of its tracks into one float buffer. The cursor works best with
 * rising times, because going back before the current picture reopens the source.
 */
#include "platform/av/core/MediaTimeline.h"

#include <algorithm>
#include <atomic>

#include "platform/av/core/AVAudioMix.h"

namespace pf {

// A plain track becomes one segment with equal source and target ranges, so its times map onto
// themselves. A null track gives no segments.
std::vector<AVCompositionTrackSegment> segmentsOfTrack(const std::shared_ptr<AVAssetTrack>& track) {
    if (auto composed = std::dynamic_pointer_cast<AVMutableCompositionTrack>(track)) {
        return composed->segments();
    }
    if (!track) {
        return {};
    }
    return {AVCompositionTrackSegment{track, track->timeRange(), track->timeRange()}};
}

VideoTrackCursor::VideoTrackCursor(std::shared_ptr<AVAssetTrack> track, std::shared_ptr<MediaBackend> backend,
                                   bool decoded)
    : mTrack(std::move(track)), mBackend(std::move(backend)), mDecoded(decoded), mSegments(segmentsOfTrack(mTrack)) {}

// Fills only the member of mNext that matches mDecoded. Clearing it when nothing was read is what
// stops the loop in seek.
bool VideoTrackCursor::readNext() {
    bool got = mDecoded ? mSource->nextDecoded(mNext.decoded, mNextPts) : mSource->next(mNext.picture, mNextPts);
    if (!got) {
        mNext.reset();
    }
    return got;
}

bool VideoTrackCursor::open(size_t segment, CMTime sourceTime) {
    const auto& seg = mSegments[segment];
    // The range stops at the segment's source end, so the source does not run on into material
    // beyond the cut.
    CMTimeRange range = CMTimeRangeFromTimeToTime(sourceTime, CMTimeRangeGetEnd(seg.source));
    mSource = mBackend->openVideo(seg.sourceTrack->path(), seg.sourceTrack->trackID(), range);
    mSegment = segment;
    mCurrent.reset();
    mNext.reset();
    mCurrentPts = mNextPts = kCMTimeInvalid;
    if (!mSource) {
        mFailed = true;
        return false;
    }
    readNext();
    return true;
}

// Gives the latest picture at or before t. With pictures at 0, 0.04 and 0.08 s and a source time
// of 0.05 s, 0.04 becomes current and 0.08 waits in mNext. The result is null in a gap or before
// the first picture; otherwise it points at mCurrent, which a later seek may replace.
const VideoTrackCursor::Frame* VideoTrackCursor::seek(CMTime t, CMTime* frameTime) {
    size_t index = SIZE_MAX;
    for (size_t i = 0; i < mSegments.size(); ++i) {
        // Ranges are half-open, so a time exactly on a join belongs to the segment that starts
        // there.
        if (CMTimeRangeContainsTime(mSegments[i].target, t)) {
            index = i;
            break;
        }
    }
    if (index == SIZE_MAX || mSegments[index].isEmpty()) {
        return nullptr;
    }
    const auto& seg = mSegments[index];
    // With a target start of 10 s and a source start of 3 s, t = 12 s reads the source at 5 s.
    CMTime sourceTime = CMTimeAdd(seg.source.start, CMTimeSubtract(t, seg.target.start));
    // Sources only read forwards, so an earlier time needs a new one, as does another segment. The
    // numeric checks skip the comparison while no picture time is known.
    bool reopen = index != mSegment || !mSource ||
                  (CMTIME_IS_NUMERIC(mCurrentPts) && CMTimeCompare(sourceTime, mCurrentPts) < 0) ||
                  (!mCurrent && CMTIME_IS_NUMERIC(mNextPts) && CMTimeCompare(sourceTime, mNextPts) < 0);
    if (reopen && !open(index, sourceTime)) {
        return nullptr;
    }
    while (mNext && CMTimeCompare(mNextPts, sourceTime) <= 0) {
        mCurrent = std::move(mNext);
        // Must be saved before readNext overwrites mNextPts.
        mCurrentPts = mNextPts;
        mNext.reset();
        // A normal end is not a failure: the last picture stays current and is held for the rest
        // of the segment.
        if (!readNext() && mSource->failed()) {
            mFailed = true;
        }
    }
    // This is the picture's own time mapped back to the target, so it can be earlier than t.
    if (mCurrent && frameTime != nullptr) {
        *frameTime = CMTimeAdd(seg.target.start, CMTimeSubtract(mCurrentPts, seg.source.start));
    }
    return mCurrent ? &mCurrent : nullptr;
}

CVPixelBufferRef VideoTrackCursor::frameAt(CMTime t, CMTime* frameTime) {
    // A cursor made for decoded pictures never fills this member, so it gives null here.
    const Frame* frame = seek(t, frameTime);
    return frame != nullptr ? frame->picture : nullptr;
}

std::shared_ptr<DecodedVideoFrame> VideoTrackCursor::decodedFrameAt(CMTime t, CMTime* frameTime) {
    const Frame* frame = seek(t, frameTime);
    return frame != nullptr ? frame->decoded : nullptr;
}

bool renderAudioTimeline(const std::vector<std::shared_ptr<AVAssetTrack>>& tracks, const AVAudioMix* mix, CMTime start,
                         CMTime duration, int rate, int channels, MediaBackend& backend, std::vector<float>& out,
                         const std::atomic<bool>* cancel) {
    const int64_t first = CMTimeConvertScale(start, rate, kCMTimeRoundingMethod_Default).value;
    const int64_t total = CMTimeConvertScale(duration, rate, kCMTimeRoundingMethod_Default).value;
    // Starting from silence lets tracks be added together and leaves gaps silent. A negative
    // duration gives an empty buffer.
    out.assign(static_cast<size_t>(std::max<int64_t>(total, 0)) * channels, 0.0f);
    CMTimeRange window = CMTimeRangeMake(start, duration);
    std::vector<float> chunk(4096 * static_cast<size_t>(channels));
    for (const auto& track : tracks) {
        for (const auto& seg : segmentsOfTrack(track)) {
            if (seg.isEmpty()) {
                continue;
            }
            CMTimeRange target = CMTimeRangeGetIntersection(seg.target, window);
            if (CMTIMERANGE_IS_EMPTY(target) || !CMTIMERANGE_IS_VALID(target)) {
                continue;
            }
            // Trimming the target's start moves the source by the same amount: a segment from 10 s
            // with source start 3 s, in a window from 12 s, reads from 5 s.
            CMTime offset = CMTimeSubtract(target.start, seg.target.start);
            CMTimeRange source = CMTimeRangeMake(CMTimeAdd(seg.source.start, offset), target.duration);
            auto reader =
                backend.openAudio(seg.sourceTrack->path(), seg.sourceTrack->trackID(), source, rate, channels);
            if (!reader) {
                return false;
            }
            // Taken once, at the start of the part inside the window, and applied to all of that
            // part.
            float volume = mix != nullptr ? mix->volumeForTrack(track->trackID(), target.start) : 1.0f;
            // Samples are placed by count from the segment's first sample, so joins meet without gaps.
            int64_t at = CMTimeConvertScale(target.start, rate, kCMTimeRoundingMethod_Default).value - first;
            // Rounded from the end time itself, so the next segment's start at that time lands on
            // the same sample.
            int64_t end =
                CMTimeConvertScale(CMTimeRangeGetEnd(target), rate, kCMTimeRoundingMethod_Default).value - first;
            while (at < end) {
                if (cancel != nullptr && cancel->load()) {
                    return false;
                }
                CMTime pts;
                // A source that ends early leaves the remaining samples as they were.
                long n = reader->read(chunk.data(), std::min<long>(4096, static_cast<long>(end - at)), pts);
                if (n <= 0) {
                    break;
                }
                for (long i = 0; i < n * channels; ++i) {
                    // Separate rounding can put a segment past the buffer. At rate 10, a start and
                    // duration of 0.14 s each round to 1, but the end at 0.28 s rounds to 3,
                    // giving 2 frames for a total of 1; the extra one is dropped.
                    size_t k = static_cast<size_t>(at) * channels + i;
                    if (k < out.size()) {
                        out[k] += chunk[i] * volume;
                    }
                }
                at += n;
            }
        }
    }
    // Limited only after all tracks are summed: 0.8 + 0.7 - 0.6 gives 0.9, where limiting after
    // each addition would give 0.4.
    for (float& v : out) {
        v = std::clamp(v, -1.0f, 1.0f);
    }
    return true;
}

} // namespace pf
