/*
 * Assembles an asset from ranges of other assets: each track keeps a time-ordered list of segments
 * mapping a source range to a target range, and the media itself is referenced, not copied. The
 * composition finds or creates a track for a source's media type and passes the range on; the
 * track clips it, makes room and records the segment. Durations are derived from the segment ends.
 * Composition and track each have their own non-recursive mutex, so it matters which helpers lock
 * and which expect the lock to be held.
 */
#include "platform/av/core/AVComposition.h"

#include <algorithm>

#include "platform/av/core/AVMediaFormat.h"
#include "platform/foundation/Error.h"

namespace pf {
namespace {

// Returns false in every case, so that callers can report and leave in one statement; a null
// `error` just drops the reason.
bool fail(std::shared_ptr<Error>* error, const std::string& reason) {
    if (error != nullptr) {
        *error = Error::createWithDescription(AVFoundationErrorDomain, AVErrorInvalidSourceMedia, reason);
    }
    return false;
}

} // namespace

AVMutableCompositionTrack::AVMutableCompositionTrack(int32_t trackID, CMMediaType type,
                                                     std::weak_ptr<const AVAsset> composition)
    : AVAssetTrack(std::string(), MediaTrackInfo{}, std::move(composition)) {
    // The zero range gives the empty track an end of 0, which the first insertion compares its
    // time with.
    mInfo.trackID = trackID;
    mInfo.mediaType = type;
    mInfo.timeRange = kCMTimeRangeZero;
}

bool AVMutableCompositionTrack::insertTimeRange(CMTimeRange timeRange, const std::shared_ptr<AVAssetTrack>& ofTrack,
                                                CMTime atTime, std::shared_ptr<Error>* error) {
    if (!ofTrack || ofTrack->info().mediaType != mInfo.mediaType) {
        return fail(error, "The source track is missing or of another media type.");
    }
    // The insertion time must be numeric, not merely valid: an infinite or indefinite time could
    // not be added to segment starts.
    if (!CMTIMERANGE_IS_VALID(timeRange) || !CMTIME_IS_NUMERIC(atTime)) {
        return fail(error, "The time range is invalid.");
    }
    // Asking for 0–10 s of a source track that covers 0–6 s inserts 6 s. From here on the clipped
    // duration counts, both for the target range and for how far later segments move.
    CMTimeRange clipped = CMTimeRangeGetIntersection(timeRange, ofTrack->timeRange());
    if (!CMTIMERANGE_IS_VALID(clipped) || CMTIMERANGE_IS_EMPTY(clipped)) {
        return fail(error, "The time range lies outside the source track.");
    }
    std::lock_guard<std::mutex> lock(mMutex);
    AVCompositionTrackSegment inserted{ofTrack, clipped, CMTimeRangeMake(atTime, clipped.duration)};
    const CMTime trackEnd = CMTimeRangeGetEnd(mInfo.timeRange);
    // Inserting past the end leaves a gap that no segment describes: with an end of 5 s, 3 s
    // inserted at 7 s gives a track range of 0–10 s with nothing recorded for 5–7 s.
    if (CMTimeCompare(atTime, trackEnd) >= 0) {
        // At or after the end (a join adds its clips so): nothing to split or move.
        const CMTime end = CMTimeMaximum(trackEnd, CMTimeRangeGetEnd(inserted.target));
        mSegments.push_back(std::move(inserted));
        mInfo.timeRange = CMTimeRangeMake(kCMTimeZero, end);
    } else {
        // The segments lie in time order: the range goes after every segment that starts before the insertion
        // point, and any of those that reaches past it is split there, its tail moving back with the later ones.
        auto at = std::partition_point(mSegments.begin(), mSegments.end(), [&](const AVCompositionTrackSegment& seg) {
            return CMTimeCompare(seg.target.start, atTime) < 0;
        });
        // Tails are gathered apart because inserting into mSegments inside the loop would
        // invalidate its iterators.
        std::vector<AVCompositionTrackSegment> tails;
        for (auto seg = mSegments.begin(); seg != at; ++seg) {
            const CMTime end = CMTimeRangeGetEnd(seg->target);
            if (CMTimeCompare(end, atTime) > 0) {
                // Source and target are cut by the same amount. A segment with target 0–10 s and
                // source 20–30 s, split at 4 s, keeps 0–4 s from 20–24 s; its tail is 4–10 s from
                // 24–30 s. A 3 s insertion then takes 4–7 s and the tail ends up at 7–13 s.
                const CMTime head = CMTimeSubtract(atTime, seg->target.start);
                AVCompositionTrackSegment tail = *seg;
                tail.target = CMTimeRangeFromTimeToTime(atTime, end);
                tail.source = CMTimeRangeMake(CMTimeAdd(seg->source.start, head), CMTimeSubtract(end, atTime));
                seg->target.duration = head;
                seg->source.duration = head;
                tails.push_back(std::move(tail));
            }
        }
        // The returned iterator replaces `at`, which the insertion may have invalidated; it points
        // to the first tail, or to the first later segment if nothing was split.
        at = mSegments.insert(at, std::make_move_iterator(tails.begin()), std::make_move_iterator(tails.end()));
        // Runs before the new segment goes in, so that only the tails and later segments move and
        // the list stays in time order.
        for (auto later = at; later != mSegments.end(); ++later) {
            later->target.start = CMTimeAdd(later->target.start, clipped.duration);
        }
        mSegments.insert(at, std::move(inserted));
        updateTimeRange();
    }
    // The track takes its format from its first segment's source, or from the first one with a
    // width if none was known yet. Later clips of another size do not change it.
    if (mSegments.size() == 1 || (mInfo.width == 0 && ofTrack->info().width > 0)) {
        mInfo.width = ofTrack->info().width;
        mInfo.height = ofTrack->info().height;
        mInfo.nominalFrameRate = ofTrack->info().nominalFrameRate;
        mInfo.audioFormat = ofTrack->info().audioFormat;
        mInfo.estimatedDataRate = ofTrack->info().estimatedDataRate;
        mInfo.codecName = ofTrack->info().codecName;
    }
    return true;
}

void AVMutableCompositionTrack::insertEmptyTimeRange(CMTimeRange timeRange) {
    if (!CMTIMERANGE_IS_VALID(timeRange) || CMTIMERANGE_IS_EMPTY(timeRange)) {
        return;
    }
    // shift takes mMutex itself, so it has to finish before the lock below is taken.
    shift(timeRange.start, timeRange.duration);
    std::lock_guard<std::mutex> lock(mMutex);
    // Appended out of order; update then sorts it into place, as partition_point in
    // insertTimeRange relies on ordered starts.
    mSegments.push_back(AVCompositionTrackSegment{nullptr, kCMTimeRangeInvalid, timeRange});
    update();
}

void AVMutableCompositionTrack::shift(CMTime from, CMTime by) {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& seg : mSegments) {
        if (CMTimeCompare(seg.target.start, from) >= 0) {
            seg.target.start = CMTimeAdd(seg.target.start, by);
        }
    }
}

// Expects the caller to hold mMutex, as does updateTimeRange.
void AVMutableCompositionTrack::update() {
    std::sort(mSegments.begin(), mSegments.end(),
              [](const auto& a, const auto& b) { return CMTimeCompare(a.target.start, b.target.start) < 0; });
    updateTimeRange();
}

void AVMutableCompositionTrack::updateTimeRange() {
    CMTime end = kCMTimeZero;
    for (const auto& seg : mSegments) {
        end = CMTimeMaximum(end, CMTimeRangeGetEnd(seg.target));
    }
    mInfo.timeRange = CMTimeRangeMake(kCMTimeZero, end);
}

std::vector<AVCompositionTrackSegment> AVMutableCompositionTrack::segments() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSegments;
}

std::shared_ptr<AVMutableComposition> AVMutableComposition::composition() {
    // The constructor is private, which rules out make_shared. The object must be owned by a
    // shared_ptr for weak_from_this to give new tracks a usable link back.
    return std::shared_ptr<AVMutableComposition>(new AVMutableComposition());
}

CMTime AVMutableComposition::duration() const {
    CMTime end = kCMTimeZero;
    // Works on a copy of the track list, so the composition's lock is not held while the tracks
    // are queried; without tracks the duration is zero.
    for (const auto& track : compositionTracks()) {
        end = CMTimeMaximum(end, CMTimeRangeGetEnd(track->timeRange()));
    }
    return end;
}

std::vector<std::shared_ptr<AVAssetTrack>> AVMutableComposition::tracks() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return {mTracks.begin(), mTracks.end()};
}

std::vector<std::shared_ptr<AVMutableCompositionTrack>> AVMutableComposition::compositionTracks() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTracks;
}

std::shared_ptr<AVMutableCompositionTrack>
AVMutableComposition::addMutableTrackWithMediaType(const std::string& mediaType, int32_t preferredTrackID) {
    CMMediaType type;
    if (mediaType == AVMediaTypeVideo) {
        type = kCMMediaType_Video;
    } else if (mediaType == AVMediaTypeAudio) {
        type = kCMMediaType_Audio;
    } else {
        // Media types other than video and audio get no track, so callers passing other types must
        // expect null.
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    int32_t id = preferredTrackID;
    auto taken = [&](int32_t candidate) {
        return std::any_of(mTracks.begin(), mTracks.end(), [&](const auto& t) { return t->trackID() == candidate; });
    };
    // A preferred id that is in use is replaced without an error by the lowest free one: with 1
    // and 3 taken, asking for 3 yields 2.
    if (id <= 0 || taken(id)) {
        id = 1;
        while (taken(id)) {
            ++id;
        }
    }
    auto track = std::make_shared<AVMutableCompositionTrack>(id, type, weak_from_this());
    mTracks.push_back(track);
    return track;
}

void AVMutableComposition::removeTrack(const std::shared_ptr<AVAssetTrack>& track) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Matches by object identity, not by track id; a null or foreign track leaves the list as it
    // was.
    mTracks.erase(std::remove_if(mTracks.begin(), mTracks.end(), [&](const auto& t) { return t == track; }),
                  mTracks.end());
}

bool AVMutableComposition::insertTimeRange(CMTimeRange timeRange, const std::shared_ptr<AVAsset>& ofAsset,
                                           CMTime atTime, std::shared_ptr<Error>* error) {
    if (!ofAsset || ofAsset->tracks().empty()) {
        return fail(error, "The asset has no tracks.");
    }
    for (const auto& source : ofAsset->tracks()) {
        std::shared_ptr<AVMutableCompositionTrack> target;
        // The first track of the same media type is reused, so clips joined by repeated calls
        // share tracks. mMutex is not held here because compositionTracks and
        // addMutableTrackWithMediaType lock it themselves.
        for (const auto& track : compositionTracks()) {
            if (track->mediaType() == source->mediaType()) {
                target = track;
                break;
            }
        }
        if (!target) {
            target = addMutableTrackWithMediaType(source->mediaType());
            // Set only on creation, so a reused track keeps the transform it already has.
            target->setPreferredTransform(source->preferredTransform());
        }
        if (!target->insertTimeRange(timeRange, source, atTime, error)) {
            return false;
        }
    }
    return true;
}

} // namespace pf
