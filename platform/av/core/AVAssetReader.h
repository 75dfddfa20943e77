#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/av/core/AVAsset.h"
#include "platform/av/core/CMSampleBuffer.h"

namespace pf {

class AVAssetReader;
class AVAudioMix;
class Dictionary;
class Error;

enum class AVAssetReaderStatus { Unknown = 0, Reading = 1, Completed = 2, Failed = 3, Cancelled = 4 };

// Where a reader's samples come from. Decoding happens on the caller's thread, in copyNextSampleBuffer().
class AVAssetReaderOutput {
public:
    virtual ~AVAssetReaderOutput() = default;
    virtual std::string mediaType() const = 0;
    // The next sample, or null at the end (or when the reader is not reading, or failed).
    CMSampleBufferRef copyNextSampleBuffer();
    bool alwaysCopiesSampleData() const { return mAlwaysCopies; }
    void setAlwaysCopiesSampleData(bool value) { mAlwaysCopies = value; }

protected:
    friend class AVAssetReader;
    virtual bool start(CMTimeRange range, std::shared_ptr<MediaBackend> backend) = 0;
    virtual CMSampleBufferRef next() = 0;
    virtual bool failed() const = 0;
    std::weak_ptr<AVAssetReader> mReader;
    bool mAlwaysCopies = true;
    bool mEnded = false;
};

// Audio output settings: linear PCM; AVLinearPCMIsFloatKey and AVLinearPCMBitDepthKey (32-bit float or 16-bit
// integer), AVSampleRateKey and AVNumberOfChannelsKey (the track's own by default).
struct LinearPCMOutputFormat {
    bool isFloat = true;
    int bitDepth = 32;
    int sampleRate = 0;
    int channels = 0;
};

// Decoded samples of one track: BGRA frames at the track's times, or linear PCM audio.
class AVAssetReaderTrackOutput : public AVAssetReaderOutput {
public:
    // Null for settings it cannot give (a pixel format other than 32BGRA, audio other than linear PCM).
    static std::shared_ptr<AVAssetReaderTrackOutput>
    assetReaderTrackOutputWithTrack(std::shared_ptr<AVAssetTrack> track,
                                    const std::shared_ptr<Dictionary>& outputSettings);
    std::string mediaType() const override { return mTrack->mediaType(); }
    const std::shared_ptr<AVAssetTrack>& track() const { return mTrack; }

private:
    bool start(CMTimeRange range, std::shared_ptr<MediaBackend> backend) override;
    CMSampleBufferRef next() override;
    bool failed() const override;

    std::shared_ptr<AVAssetTrack> mTrack;
    LinearPCMOutputFormat mFormat;
    std::unique_ptr<VideoFrameSource> mVideo;
    std::unique_ptr<AudioSampleSource> mAudio;
    CVPixelBufferRef mPendingFrame;
    CMTime mPendingPts = kCMTimeInvalid;
    CMTime mEnd = kCMTimeInvalid;
};

// The audio tracks resampled, scaled by the mix's volumes, summed and clipped: 32-bit float, one channel unless
// asked otherwise.
class AVAssetReaderAudioMixOutput : public AVAssetReaderOutput {
public:
    static std::shared_ptr<AVAssetReaderAudioMixOutput>
    assetReaderAudioMixOutputWithAudioTracks(std::vector<std::shared_ptr<AVAssetTrack>> audioTracks,
                                             const std::shared_ptr<Dictionary>& audioSettings);
    std::string mediaType() const override;
    void setAudioMix(std::shared_ptr<AVAudioMix> mix) { mMix = std::move(mix); }
    const std::shared_ptr<AVAudioMix>& audioMix() const { return mMix; }

private:
    bool start(CMTimeRange range, std::shared_ptr<MediaBackend> backend) override;
    CMSampleBufferRef next() override;
    bool failed() const override { return mFailed; }

    std::vector<std::shared_ptr<AVAssetTrack>> mTracks;
    std::shared_ptr<AVAudioMix> mMix;
    LinearPCMOutputFormat mFormat;
    std::vector<std::unique_ptr<AudioSampleSource>> mSources;
    std::vector<float> mVolumes;
    int64_t mPosition = 0;
    bool mFailed = false;
};

// Reads decoded samples from an asset.
class AVAssetReader : public std::enable_shared_from_this<AVAssetReader> {
public:
    // Null (and an error) for an asset that cannot be read.
    static std::shared_ptr<AVAssetReader> assetReaderWithAsset(std::shared_ptr<AVAsset> asset,
                                                               std::shared_ptr<Error>* error = nullptr);
    const std::shared_ptr<AVAsset>& asset() const { return mAsset; }
    AVAssetReaderStatus status() const;
    std::shared_ptr<Error> error() const;
    CMTimeRange timeRange() const { return mTimeRange; }
    // Before startReading only.
    void setTimeRange(CMTimeRange range);
    bool canAddOutput(const std::shared_ptr<AVAssetReaderOutput>& output) const;
    void addOutput(const std::shared_ptr<AVAssetReaderOutput>& output);
    const std::vector<std::shared_ptr<AVAssetReaderOutput>>& outputs() const { return mOutputs; }
    bool startReading();
    void cancelReading();

private:
    friend class AVAssetReaderOutput;
    AVAssetReader() = default;
    void outputEnded(bool failed);

    std::shared_ptr<AVAsset> mAsset;
    CMTimeRange mTimeRange = kCMTimeRangeInvalid;
    std::vector<std::shared_ptr<AVAssetReaderOutput>> mOutputs;
    mutable std::mutex mMutex;
    AVAssetReaderStatus mStatus = AVAssetReaderStatus::Unknown;
    std::shared_ptr<Error> mError;
};

} // namespace pf
