/*
 * Pulls decoded samples out of an asset on the thread that asks for them. A reader is made for an
 * asset, given outputs and started once; starting opens a backend source for each track over the
 * part of the time range that the track covers. After that, copyNextSampleBuffer() runs the
 * output's next(), and the first null ends that output and reports to the reader. The reader
 * completes when all its outputs have ended, or fails as soon as one reports a failure. It owns
 * its outputs, which point back to it weakly, and its mutex guards the status and the error.
 */
#include "platform/av/core/AVAssetReader.h"

#include <algorithm>
#include <cstring>

#include "platform/av/core/AVAudioMix.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Number.h"

namespace pf {
namespace {

// Frames per audio sample buffer.
constexpr long kAudioChunk = 4096;

std::shared_ptr<Number> numberFor(const std::shared_ptr<Dictionary>& settings, const char* key) {
    return settings ? std::dynamic_pointer_cast<Number>(settings->objectForKey(key)) : nullptr;
}

// Rate and channel count are overwritten only when the settings name them, so the caller's values
// act as defaults; null settings leave format untouched. False means a format that is not offered.
// Zero passes for rate and channels, and the callers replace it later.
bool parsePCM(const std::shared_ptr<Dictionary>& settings, LinearPCMOutputFormat& format) {
    if (!settings) {
        return true;
    }
    if (auto id = numberFor(settings, AVFormatIDKey); id && id->unsignedIntValue() != kAudioFormatLinearPCM) {
        return false;
    }
    if (auto isFloat = numberFor(settings, AVLinearPCMIsFloatKey)) {
        format.isFloat = isFloat->boolValue();
    }
    if (auto depth = numberFor(settings, AVLinearPCMBitDepthKey)) {
        format.bitDepth = static_cast<int>(depth->longLongValue());
    } else {
        // Depends on the float flag read just above: integer samples without a depth get 16 bits.
        // A depth of 16 without the float key is refused below, because isFloat starts out true.
        format.bitDepth = format.isFloat ? 32 : 16;
    }
    if (auto rate = numberFor(settings, AVSampleRateKey)) {
        // Rounded to the nearest whole rate: 44099.6 gives 44100.
        format.sampleRate = static_cast<int>(rate->doubleValue() + 0.5);
    }
    if (auto channels = numberFor(settings, AVNumberOfChannelsKey)) {
        format.channels = static_cast<int>(channels->longLongValue());
    }
    if (auto big = numberFor(settings, AVLinearPCMIsBigEndianKey); big && big->boolValue()) {
        return false;
    }
    // Separate planes are the interleaved layout itself for one channel; for more they are not offered.
    if (auto planar = numberFor(settings, AVLinearPCMIsNonInterleaved);
        planar && planar->boolValue() && format.channels != 1) {
        return false;
    }
    bool ok = (format.isFloat && format.bitDepth == 32) || (!format.isFloat && format.bitDepth == 16);
    return ok && format.sampleRate >= 0 && format.sampleRate <= 192000 && format.channels >= 0 && format.channels <= 8;
}

// Float samples into a sample buffer of the output format.
CMSampleBufferRef makeAudioBuffer(const LinearPCMOutputFormat& format, int rate, int channels, const float* samples,
                                  long frames, CMTime pts) {
    AudioStreamBasicDescription asbd =
        makeLinearPCMFormat(rate, static_cast<uint32_t>(channels), format.isFloat, format.isFloat ? 32 : 16);
    size_t count = static_cast<size_t>(frames) * channels;
    std::vector<uint8_t> bytes(count * asbd.mBitsPerChannel / 8);
    if (format.isFloat) {
        std::memcpy(bytes.data(), samples, count * sizeof(float));
    } else {
        auto* out = reinterpret_cast<int16_t*>(bytes.data());
        for (size_t i = 0; i < count; ++i) {
            float v = std::clamp(samples[i], -1.0f, 1.0f);
            // The two halves scale differently because a 16-bit integer reaches one further down
            // than up: -1.0 gives -32768 and 1.0 gives 32767. The cast drops the fraction, so 0.5
            // gives 16383.
            out[i] = static_cast<int16_t>(v < 0 ? v * 32768.0f : v * 32767.0f);
        }
    }
    return CMSampleBuffer::createForAudio(asbd, std::move(bytes), pts);
}

} // namespace

CMSampleBufferRef AVAssetReaderOutput::copyNextSampleBuffer() {
    auto reader = mReader.lock();
    if (!reader || reader->status() != AVAssetReaderStatus::Reading || mEnded) {
        return nullptr;
    }
    CMSampleBufferRef sample = next();
    if (!sample) {
        // Set before the call below, because outputEnded() looks at mEnded of the reader's
        // outputs, this one included. Once it is set, next() is not called again.
        mEnded = true;
        reader->outputEnded(failed());
    }
    return sample;
}

std::shared_ptr<AVAssetReaderTrackOutput>
AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(std::shared_ptr<AVAssetTrack> track,
                                                          const std::shared_ptr<Dictionary>& outputSettings) {
    if (!track) {
        return nullptr;
    }
    auto output = std::shared_ptr<AVAssetReaderTrackOutput>(new AVAssetReaderTrackOutput());
    output->mTrack = std::move(track);
    if (output->mTrack->mediaType() == AVMediaTypeVideo) {
        auto format = numberFor(outputSettings, kCVPixelBufferPixelFormatTypeKey);
        if (format && format->unsignedIntValue() != kCVPixelFormatType_32BGRA) {
            return nullptr;
        }
    } else if (!parsePCM(outputSettings, output->mFormat)) {
        return nullptr;
    }
    return output;
}

bool AVAssetReaderTrackOutput::start(CMTimeRange range, std::shared_ptr<MediaBackend> backend) {
    CMTimeRange span = CMTimeRangeGetIntersection(range, mTrack->timeRange());
    // Kept for next(), which has no following frame to measure the last one against.
    mEnd = CMTimeRangeGetEnd(span);
    if (mTrack->mediaType() == AVMediaTypeVideo) {
        mVideo = backend->openVideo(mTrack->path(), mTrack->trackID(), span);
        return static_cast<bool>(mVideo);
    }
    const auto& stored = mTrack->info().audioFormat;
    // Zero means the settings did not ask: the stored rate and channel count take over. Written
    // into mFormat, they also size and label the buffers that next() makes.
    if (mFormat.sampleRate == 0) {
        mFormat.sampleRate = static_cast<int>(stored.mSampleRate);
    }
    if (mFormat.channels == 0) {
        mFormat.channels = static_cast<int>(stored.mChannelsPerFrame);
    }
    mAudio = backend->openAudio(mTrack->path(), mTrack->trackID(), span, mFormat.sampleRate, mFormat.channels);
    return static_cast<bool>(mAudio);
}

CMSampleBufferRef AVAssetReaderTrackOutput::next() {
    if (mVideo) {
        // Each frame lasts until the next one; the last until the track's end.
        if (!mPendingFrame) {
            if (!mVideo->next(mPendingFrame, mPendingPts)) {
                return nullptr;
            }
        }
        // Frame and time are taken out before the look-ahead read overwrites them. With frames at
        // 0 and 1/30 s, the first call reads both and returns the first with a duration of 1/30 s;
        // the second call starts from the one held back.
        CVPixelBufferRef frame = std::move(mPendingFrame);
        CMTime pts = mPendingPts;
        mPendingFrame.reset();
        CMTime nextPts = mEnd;
        if (mVideo->next(mPendingFrame, mPendingPts)) {
            nextPts = mPendingPts;
        } else {
            // Nothing held back makes the next call ask the source again and end the output if
            // there is still no frame. A decoding failure met here therefore lets the frame in
            // hand out first.
            mPendingFrame.reset();
        }
        CMTime duration = CMTimeSubtract(nextPts, pts);
        // A frame at or past mEnd, or times that give no number, would leave no usable duration,
        // so 1/30 s stands in.
        if (!CMTIME_IS_NUMERIC(duration) || duration.value <= 0) {
            duration = CMTimeMake(1, 30);
        }
        return CMSampleBuffer::createForImageBuffer(std::move(frame), pts, duration);
    }
    if (!mAudio) {
        return nullptr;
    }
    std::vector<float> samples(static_cast<size_t>(kAudioChunk) * mFormat.channels);
    CMTime pts;
    // One read, whatever its length: the buffer may hold fewer than kAudioChunk frames, and its
    // time is the one the source reports.
    long frames = mAudio->read(samples.data(), kAudioChunk, pts);
    if (frames <= 0) {
        return nullptr;
    }
    return makeAudioBuffer(mFormat, mFormat.sampleRate, mFormat.channels, samples.data(), frames, pts);
}

// A null sample means either the end or a decoding error, and this tells copyNextSampleBuffer()
// which. The sources are null until start() opens them, hence the tests.
bool AVAssetReaderTrackOutput::failed() const {
    return (mVideo && mVideo->failed()) || (mAudio && mAudio->failed());
}

std::shared_ptr<AVAssetReaderAudioMixOutput> AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
    std::vector<std::shared_ptr<AVAssetTrack>> audioTracks, const std::shared_ptr<Dictionary>& audioSettings) {
    if (audioTracks.empty()) {
        return nullptr;
    }
    for (const auto& track : audioTracks) {
        if (!track || track->mediaType() != AVMediaTypeAudio) {
            return nullptr;
        }
    }
    auto output = std::shared_ptr<AVAssetReaderAudioMixOutput>(new AVAssetReaderAudioMixOutput());
    output->mTracks = std::move(audioTracks);
    // Set before parsing, so settings that name no rate or channels keep these. With one channel
    // preset, the non-interleaved flag is also accepted when no channel count is given.
    output->mFormat.channels = 1;
    output->mFormat.sampleRate = 44100;
    if (!parsePCM(audioSettings, output->mFormat)) {
        return nullptr;
    }
    // An explicit zero gets through parsePCM(). It is replaced here, since a mix of several tracks
    // has no single stored format to fall back on.
    if (output->mFormat.channels == 0) {
        output->mFormat.channels = 1;
    }
    if (output->mFormat.sampleRate == 0) {
        output->mFormat.sampleRate = 44100;
    }
    return output;
}

std::string AVAssetReaderAudioMixOutput::mediaType() const {
    return AVMediaTypeAudio;
}

bool AVAssetReaderAudioMixOutput::start(CMTimeRange range, std::shared_ptr<MediaBackend> backend) {
    CMTime start = CMTIME_IS_NUMERIC(range.start) ? range.start : kCMTimeZero;
    // The start as a count of samples: 2 s at 44100 Hz gives 88200. next() stamps its buffers from
    // this count, not from the times the sources report.
    mPosition = CMTimeConvertScale(start, mFormat.sampleRate, kCMTimeRoundingMethod_Default).value;
    for (const auto& track : mTracks) {
        CMTimeRange span = CMTimeRangeGetIntersection(range, track->timeRange());
        auto source = backend->openAudio(track->path(), track->trackID(), span, mFormat.sampleRate, mFormat.channels);
        if (!source) {
            return false;
        }
        mSources.push_back(std::move(source));
        // Read once, at the start of the range, and used for the whole run. mVolumes and mSources
        // share their indexes.
        mVolumes.push_back(mMix ? mMix->volumeForTrack(track->trackID(), start) : 1.0f);
    }
    return true;
}

CMSampleBufferRef AVAssetReaderAudioMixOutput::next() {
    const size_t count = static_cast<size_t>(kAudioChunk) * mFormat.channels;
    std::vector<float> mix(count, 0.0f);
    std::vector<float> part(count);
    long longest = 0;
    for (size_t i = 0; i < mSources.size(); ++i) {
        // Sources decode in packets of their own size: fill the whole chunk so the tracks stay aligned.
        long got = 0;
        while (got < kAudioChunk) {
            CMTime pts;
            long n = mSources[i]->read(part.data() + got * mFormat.channels, kAudioChunk - got, pts);
            if (n <= 0) {
                break;
            }
            got += n;
        }
        if (mSources[i]->failed()) {
            // One failing track does not stop the mix: the others go on, and the failure reaches
            // the reader when no track has samples left.
            mFailed = true;
        }
        for (long k = 0; k < got * mFormat.channels; ++k) {
            mix[k] += part[k] * mVolumes[i];
        }
        // A track that runs short adds silence for the rest: with 4096 frames from one and 1000
        // from another, 4096 go out.
        longest = std::max(longest, got);
    }
    if (longest <= 0) {
        return nullptr;
    }
    // Clipped once, after the whole sum: 0.8 + 0.7 - 0.6 gives 0.9, while clipping after each
    // track would give 0.4.
    for (long k = 0; k < longest * mFormat.channels; ++k) {
        mix[k] = std::clamp(mix[k], -1.0f, 1.0f);
    }
    CMTime pts = CMTimeMake(mPosition, mFormat.sampleRate);
    mPosition += longest;
    return makeAudioBuffer(mFormat, mFormat.sampleRate, mFormat.channels, mix.data(), longest, pts);
}

std::shared_ptr<AVAssetReader> AVAssetReader::assetReaderWithAsset(std::shared_ptr<AVAsset> asset,
                                                                   std::shared_ptr<Error>* error) {
    if (!asset || !asset->isReadable()) {
        if (error != nullptr) {
            *error =
                Error::createWithDescription(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized, "Cannot Open");
        }
        return nullptr;
    }
    auto reader = std::shared_ptr<AVAssetReader>(new AVAssetReader());
    reader->mAsset = std::move(asset);
    reader->mTimeRange = CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity);
    return reader;
}

AVAssetReaderStatus AVAssetReader::status() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatus;
}

std::shared_ptr<Error> AVAssetReader::error() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mError;
}

void AVAssetReader::setTimeRange(CMTimeRange range) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Once reading has started the sources are open on the old range, so a change is ignored, as
    // is an invalid range.
    if (mStatus == AVAssetReaderStatus::Unknown && CMTIMERANGE_IS_VALID(range)) {
        mTimeRange = range;
    }
}

bool AVAssetReader::canAddOutput(const std::shared_ptr<AVAssetReaderOutput>& output) const {
    std::lock_guard<std::mutex> lock(mMutex);
    // A live mReader means the output already belongs to a reader.
    return output && mStatus == AVAssetReaderStatus::Unknown && output->mReader.expired();
}

void AVAssetReader::addOutput(const std::shared_ptr<AVAssetReaderOutput>& output) {
    // canAddOutput() takes mMutex itself, so it must not be held here. A refused output is dropped
    // without notice.
    if (!canAddOutput(output)) {
        return;
    }
    // Weak, because the reader owns the output: strong pointers both ways would keep the two alive
    // for good.
    output->mReader = weak_from_this();
    mOutputs.push_back(output);
}

// Works once: success and failure both leave Unknown, so a failed reader cannot be started again.
// Having no outputs counts as a failure. The lock is not held while the sources open, so status()
// does not wait for them.
bool AVAssetReader::startReading() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStatus != AVAssetReaderStatus::Unknown) {
            return false;
        }
    }
    auto backend = MediaBackend::shared();
    bool ok = backend && !mOutputs.empty();
    for (const auto& output : mOutputs) {
        if (!ok) {
            break;
        }
        ok = output->start(mTimeRange, backend);
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (!ok) {
        mStatus = AVAssetReaderStatus::Failed;
        mError = Error::createWithDescription(AVFoundationErrorDomain, AVErrorDecodeFailed, "Cannot Decode");
        return false;
    }
    mStatus = AVAssetReaderStatus::Reading;
    return true;
}

// Only the status changes: a copyNextSampleBuffer() already past its check can still return its
// sample, and later calls get null. Completed and Failed are kept.
void AVAssetReader::cancelReading() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStatus == AVAssetReaderStatus::Unknown || mStatus == AVAssetReaderStatus::Reading) {
        mStatus = AVAssetReaderStatus::Cancelled;
    }
}

// An output that is not read to its end keeps the reader at Reading. After a failure the other
// outputs return null too, because the status is no longer Reading. An end that arrives after a
// cancel changes nothing.
void AVAssetReader::outputEnded(bool failed) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStatus != AVAssetReaderStatus::Reading) {
        return;
    }
    if (failed) {
        mStatus = AVAssetReaderStatus::Failed;
        mError = Error::createWithDescription(AVFoundationErrorDomain, AVErrorDecodeFailed, "Cannot Decode");
        return;
    }
    bool all = std::all_of(mOutputs.begin(), mOutputs.end(), [](const auto& o) { return o->mEnded; });
    if (all) {
        mStatus = AVAssetReaderStatus::Completed;
    }
}

} // namespace pf
