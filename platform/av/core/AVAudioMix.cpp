/*
 * Answers what volume a track has at a given time, from a list of timed settings kept per track;
 * full volume is the fallback when nothing applies.
 */
#include "platform/av/core/AVAudioMix.h"

#include "platform/av/core/AVAssetTrack.h"

namespace pf {

float AVAudioMixInputParameters::volumeAtTime(CMTime time) const {
    float volume = 1.0f;
    CMTime best = kCMTimeInvalid;
    // Settings may be in any order, so all are scanned. With 0.2 at 0 s and 0.8 at 2 s, 1 s gives
    // 0.2 and 2 s gives 0.8; at equal times the one added last wins.
    for (const auto& [at, value] : mVolumes) {
        if (CMTimeCompare(at, time) <= 0 && (CMTIME_IS_INVALID(best) || CMTimeCompare(at, best) >= 0)) {
            best = at;
            volume = value;
        }
    }
    return volume;
}

std::shared_ptr<AVMutableAudioMixInputParameters>
AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(const std::shared_ptr<AVAssetTrack>& track) {
    auto params = std::make_shared<AVMutableAudioMixInputParameters>();
    params->mTrackID = track ? track->trackID() : 0;
    return params;
}

void AVMutableAudioMixInputParameters::setVolume(float volume, CMTime atTime) {
    // An invalid time counts as the start.
    mVolumes.emplace_back(CMTIME_IS_VALID(atTime) ? atTime : kCMTimeZero, volume);
}

float AVAudioMix::volumeForTrack(int32_t trackID, CMTime time) const {
    // The first entry for a track decides; further ones are ignored.
    for (const auto& input : mInputs) {
        if (input->trackID() == trackID) {
            return input->volumeAtTime(time);
        }
    }
    return 1.0f;
}

} // namespace pf
