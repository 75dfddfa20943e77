#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/av/core/AVAsset.h"

namespace pf {

class AVAudioMix;
class AVVideoComposition;
class Error;
class URL;

inline constexpr const char* AVAssetExportPresetPassthrough = "AVAssetExportPresetPassthrough";
inline constexpr const char* AVAssetExportPresetLowQuality = "AVAssetExportPresetLowQuality";
inline constexpr const char* AVAssetExportPresetMediumQuality = "AVAssetExportPresetMediumQuality";
inline constexpr const char* AVAssetExportPresetHighestQuality = "AVAssetExportPresetHighestQuality";

enum class AVAssetExportSessionStatus {
    Unknown = 0,
    Waiting = 1,
    Exporting = 2,
    Completed = 3,
    Failed = 4,
    Cancelled = 5
};

// Writes an asset (a file or a composition) to a new movie file on a worker thread; the handler runs there.
//
// Passthrough: video packets are copied when every segment starts on a key frame and all sources share their
// parameter sets, otherwise re-encoded at the source's bit rate; a video composition is ignored; the output track
// takes the composition track's preferred transform. Medium quality: with a video composition, frames are rendered
// per frame duration at the render size and encoded H.264 Baseline at 1 Mbit/s; without one, as passthrough.
// Audio is always decoded, mixed (with the audio mix's volumes) and encoded to AAC without gaps at the joins
// (passthrough: the first source's bit rate; medium: 64 kbit/s). An existing output file fails the export; cancel
// deletes the output.
class AVAssetExportSession : public std::enable_shared_from_this<AVAssetExportSession> {
public:
    // Null for an unknown preset.
    static std::shared_ptr<AVAssetExportSession> exportSessionWithAsset(std::shared_ptr<AVAsset> asset,
                                                                        const std::string& presetName);
    static std::vector<std::string> allExportPresets();
    static std::vector<std::string> exportPresetsCompatibleWithAsset(const std::shared_ptr<AVAsset>& asset);

    const std::shared_ptr<AVAsset>& asset() const { return mAsset; }
    const std::string& presetName() const { return mPreset; }
    void setOutputURL(const std::shared_ptr<URL>& url);
    const std::string& outputPath() const { return mPath; }
    void setOutputFileType(const std::string& type) { mFileType = type; }
    const std::string& outputFileType() const { return mFileType; }
    void setVideoComposition(std::shared_ptr<AVVideoComposition> composition) {
        mVideoComposition = std::move(composition);
    }
    void setAudioMix(std::shared_ptr<AVAudioMix> mix) { mAudioMix = std::move(mix); }
    void setTimeRange(CMTimeRange range) { mTimeRange = range; }
    CMTimeRange timeRange() const { return mTimeRange; }
    void setShouldOptimizeForNetworkUse(bool value) { mOptimizeForNetwork = value; }

    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    void cancelExport();
    AVAssetExportSessionStatus status() const;
    std::shared_ptr<Error> error() const;
    float progress() const { return mProgress.load(); }

private:
    AVAssetExportSession() = default;
    void run();
    void finish(AVAssetExportSessionStatus status, long code, const std::string& reason);
    bool cancelled() const { return mCancelRequested.load(); }

    std::shared_ptr<AVAsset> mAsset;
    std::string mPreset;
    std::string mPath;
    std::string mFileType;
    std::shared_ptr<AVVideoComposition> mVideoComposition;
    std::shared_ptr<AVAudioMix> mAudioMix;
    CMTimeRange mTimeRange = CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity);
    bool mOptimizeForNetwork = false;

    mutable std::mutex mMutex;
    AVAssetExportSessionStatus mStatus = AVAssetExportSessionStatus::Unknown;
    std::shared_ptr<Error> mError;
    std::function<void()> mHandler;
    std::atomic<bool> mCancelRequested{false};
    std::atomic<float> mProgress{0};
};

} // namespace pf
