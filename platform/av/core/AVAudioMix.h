#pragma once
#include <memory>
#include <vector>

#include "platform/av/core/CMTime.h"

namespace pf {

class AVAssetTrack;

// The volume of one track in a mix (from a time on; the latest setting before a time holds).
class AVAudioMixInputParameters {
public:
    int32_t trackID() const { return mTrackID; }
    // The volume at a time: the latest setting at or before it, else 1.
    float volumeAtTime(CMTime time) const;

protected:
    int32_t mTrackID = 0;
    std::vector<std::pair<CMTime, float>> mVolumes;
};

class AVMutableAudioMixInputParameters : public AVAudioMixInputParameters {
public:
    static std::shared_ptr<AVMutableAudioMixInputParameters>
    audioMixInputParametersWithTrack(const std::shared_ptr<AVAssetTrack>& track);
    void setTrackID(int32_t trackID) { mTrackID = trackID; }
    void setVolume(float volume, CMTime atTime);
};

class AVAudioMix {
public:
    virtual ~AVAudioMix() = default;
    const std::vector<std::shared_ptr<AVAudioMixInputParameters>>& inputParameters() const { return mInputs; }
    // The volume of a track at a time (1 for a track the mix does not name).
    float volumeForTrack(int32_t trackID, CMTime time) const;

protected:
    std::vector<std::shared_ptr<AVAudioMixInputParameters>> mInputs;
};

class AVMutableAudioMix : public AVAudioMix {
public:
    static std::shared_ptr<AVMutableAudioMix> audioMix() { return std::make_shared<AVMutableAudioMix>(); }
    void setInputParameters(std::vector<std::shared_ptr<AVAudioMixInputParameters>> inputs) {
        mInputs = std::move(inputs);
    }
};

} // namespace pf
