/*
 * Writes an asset to a new file on a worker thread, copying packets where the sources allow it and
 * decoding where they do not. run() checks the settings, picks how the video is made and then
 * takes one of three paths: whole clips copied, a join with copied video and encoded sound, or the
 * general path that writes the video first and the mixed sound after it. In each, tracks are added
 * to the muxer before begin(), and finish() on the muxer completes the file. mMutex guards the
 * status, error and handler; progress and the cancel flag are atomics.
 */
#include "platform/av/core/AVAssetExportSession.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/av/core/AVAudioMix.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AVVideoComposition.h"
#include "platform/av/core/MediaTimeline.h"
#include "platform/base/WorkerPool.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"

namespace pf {
namespace {

// Targets for encoded tracks under every preset but passthrough: the low, medium and highest
// presets share them.
constexpr int64_t kMediumVideoBitRate = 1048576;
constexpr int64_t kMediumAudioBitRate = 64000;
// Used under passthrough when the sound has to be encoded and its source states no rate.
constexpr int64_t kDefaultAudioBitRate = 128000;
// Sample frames given to the muxer in one write: about 23 ms at 44100 Hz.
constexpr int kAudioFrame = 1024;

bool knownPreset(const std::string& preset) {
    for (const auto& p : AVAssetExportSession::allExportPresets()) {
        if (p == preset) {
            return true;
        }
    }
    return false;
}

// Whether every segment of the video track can be copied: each starts on a key frame and all share one codec
// configuration.
bool canCopyVideo(const std::vector<AVCompositionTrackSegment>& segments, MediaBackend& backend) {
    const MediaTrackInfo* first = nullptr;
    for (const auto& seg : segments) {
        // A gap has no packets to copy, so a single one rules out copying for the whole track.
        if (seg.isEmpty()) {
            return false;
        }
        const MediaTrackInfo& info = seg.sourceTrack->info();
        // With B-frames the decoding order differs from the display order, so a cut by time does
        // not fall neatly between packets.
        if (info.codecName != "h264" || info.hasBFrames) {
            return false;
        }
        // The output track is described once, from the first segment, so the later ones must match
        // it or their packets could not be decoded.
        if (first == nullptr) {
            first = &info;
        } else if (info.magicCookie != first->magicCookie || info.width != first->width ||
                   info.height != first->height) {
            return false;
        }
        // A track starts with a key frame; only a later start needs the file's index.
        bool atStart = CMTimeCompare(seg.source.start, seg.sourceTrack->timeRange().start) <= 0;
        // Packets copied from between key frames would refer to pictures that are not in the
        // output. The start test comes first to spare the look into the file's index.
        if (!atStart && !backend.isKeyFrameAt(seg.sourceTrack->path(), info.trackID, seg.source.start)) {
            return false;
        }
    }
    // False for an empty list too, so after a true answer the caller can take the first segment.
    return first != nullptr;
}

// Whether an audio segment holds the same part of its clip as the video segment: the same range, or, where the
// clip's sound ends before its picture, all of the sound from the same start (silence follows it up to the video's
// end, as a join pads each clip's audio to its video).
bool sameClipPart(const AVCompositionTrackSegment& v, const AVCompositionTrackSegment& a) {
    if (CMTimeRangeEqual(v.source, a.source) && CMTimeRangeEqual(v.target, a.target)) {
        return true;
    }
    // Take a clip with 10 s of picture and 9.8 s of sound, both from 0: the starts agree, 9.8 is
    // less than 10, the sound is not stretched and it reaches the end of its track, so it is the
    // same part. The same sound cut at 9 s is not, since some of it was left out on purpose.
    return CMTimeCompare(v.source.start, a.source.start) == 0 && CMTimeCompare(v.target.start, a.target.start) == 0 &&
           CMTimeCompare(a.source.duration, v.source.duration) < 0 &&
           CMTimeCompare(a.target.duration, a.source.duration) == 0 &&
           CMTimeCompare(CMTimeRangeGetEnd(a.source), CMTimeRangeGetEnd(a.sourceTrack->timeRange())) >= 0;
}

// Whether a passthrough export is a plain join: one audio track whose segments take the same parts of the same
// files as the video's, each from the start of its tracks, over the whole time line and without a mix.
bool isPlainJoin(const std::vector<AVCompositionTrackSegment>& video,
                 const std::vector<AVCompositionTrackSegment>& audio) {
    if (video.empty() || video.size() != audio.size()) {
        return false;
    }
    // Segments are paired by position, so both tracks must hold the clips in the same order.
    for (size_t i = 0; i < video.size(); ++i) {
        const auto& v = video[i];
        const auto& a = audio[i];
        // The empty test stands first because the later ones read the source tracks. The source
        // must start at zero and no later than the start of either track, so nothing is trimmed
        // from the front of the clip.
        if (v.isEmpty() || a.isEmpty() || v.sourceTrack->path() != a.sourceTrack->path() || !sameClipPart(v, a) ||
            CMTimeCompare(v.source.start, v.sourceTrack->timeRange().start) > 0 ||
            CMTimeCompare(a.source.start, a.sourceTrack->timeRange().start) > 0 ||
            CMTimeCompare(v.source.start, kCMTimeZero) != 0) {
            return false;
        }
    }
    return true;
}

// Whether every segment's sound is AAC in one format (rate, channels, codec configuration), so a join can copy its
// packets one after another.
bool oneAudioFormat(const std::vector<AVCompositionTrackSegment>& segments) {
    const MediaTrackInfo* first = nullptr;
    for (const auto& seg : segments) {
        if (seg.isEmpty()) {
            return false;
        }
        const MediaTrackInfo& info = seg.sourceTrack->info();
        if (info.codecName != "aac") {
            return false;
        }
        // The copied packets share one track description, made from the first segment. A 48000 Hz
        // clip among 44100 Hz ones, for instance, would play at the wrong speed under it.
        if (first == nullptr) {
            first = &info;
        } else if (info.audioFormat.mSampleRate != first->audioFormat.mSampleRate ||
                   info.audioFormat.mChannelsPerFrame != first->audioFormat.mChannelsPerFrame ||
                   info.audioFormat.mFramesPerPacket != first->audioFormat.mFramesPerPacket ||
                   info.magicCookie != first->magicCookie) {
            return false;
        }
    }
    return first != nullptr;
}

// Audio handed from the export's thread to the encoding job, in time order.
class AudioHandOver {
public:
    // `at` is the position of the first sample frame on the output's time line, counted at the
    // output rate. The queue has no limit, so the reading thread does not wait for the encoder,
    // and clips not yet encoded stay in memory.
    void push(std::vector<float> samples, int64_t at) {
        std::lock_guard<std::mutex> lock(mMutex);
        mChunks.push_back(Chunk{std::move(samples), at});
        mChanged.notify_all();
    }
    // Lets encode() end once it has worked through what is queued. It must be called after a
    // failed join as well, or encode() would wait for more and wait() would not return.
    void close() {
        std::lock_guard<std::mutex> lock(mMutex);
        mClosed = true;
        mChanged.notify_all();
    }
    // Encodes chunks until the hand-over closes or a write fails (then the rest are dropped).
    void encode(MediaMuxer& muxer, int rate, int channels) {
        AudioStreamBasicDescription format = makeLinearPCMFormat(rate, static_cast<uint32_t>(channels), true, 32);
        std::unique_lock<std::mutex> lock(mMutex);
        while (true) {
            mChanged.wait(lock, [&] { return !mChunks.empty() || mClosed; });
            // Nothing queued after the wait means the hand-over is closed. Testing the queue and
            // not the flag keeps chunks pushed just before close() from being lost.
            if (mChunks.empty()) {
                break;
            }
            Chunk chunk = std::move(mChunks.front());
            mChunks.pop_front();
            // After a failed write the chunks are still taken out and freed, so the queue does not
            // grow while the other thread goes on pushing.
            if (mFailed) {
                continue;
            }
            // Encoding is the slow part and runs without the lock, so push() is not held up. The
            // chunk was moved out of the queue and belongs to this thread now.
            lock.unlock();
            const int64_t frames = static_cast<int64_t>(chunk.samples.size()) / channels;
            bool ok = true;
            // A chunk of 3000 frames goes out as 1024, 1024 and 952. The sample offset is
            // multiplied by the channels because the samples are interleaved, while the time
            // counts frames.
            for (int64_t at = 0; ok && at < frames; at += kAudioFrame) {
                long n = static_cast<long>(std::min<int64_t>(kAudioFrame, frames - at));
                ok = muxer.writeAudio(format, reinterpret_cast<const uint8_t*>(chunk.samples.data() + at * channels), n,
                                      CMTimeMake(chunk.at + at, rate));
            }
            lock.lock();
            mFailed = mFailed || !ok;
        }
        // Set after the last use of the muxer, so the thread in wait() may destroy it afterwards.
        mDone = true;
        mChanged.notify_all();
    }
    // Waits for the encoding job to end; whether every chunk was written.
    bool wait() {
        std::unique_lock<std::mutex> lock(mMutex);
        // Waits for the end of the job and not for an empty queue, because the last chunk leaves
        // the queue before it is written.
        mChanged.wait(lock, [&] { return mDone; });
        return !mFailed;
    }

private:
    struct Chunk {
        std::vector<float> samples;
        int64_t at;
    };
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Chunk> mChunks;
    bool mClosed = false;
    bool mDone = false;
    bool mFailed = false;
};

// Reads each clip of a join once, copying its video packets and handing its audio (placed by sample count from the
// clip's first sample, so joins meet without gaps) to the encoding job.
bool joinClips(const std::vector<AVCompositionTrackSegment>& video, const std::vector<AVCompositionTrackSegment>& audio,
               CMTime duration, int rate, int channels, MediaBackend& backend, MediaMuxer& muxer,
               AudioHandOver& handOver, const std::atomic<bool>& cancel, std::atomic<float>& progress) {
    // The floor keeps the progress from being divided by zero.
    const double total = std::max(CMTimeGetSeconds(duration), 1e-6);
    std::vector<float> chunk(4096 * static_cast<size_t>(channels));
    for (size_t i = 0; i < video.size(); ++i) {
        const auto& seg = video[i];
        if (cancel.load()) {
            return false;
        }
        // Reading this source yields the clip's decoded sound and, on the way, copies its video
        // packets to the muxer at the segment's target time, so the file is not opened a second
        // time for the picture.
        auto source = backend.openAudioCopyingVideo(seg.sourceTrack->path(), audio[i].sourceTrack->trackID(),
                                                    seg.sourceTrack->trackID(), seg.source, rate, channels, muxer,
                                                    seg.target.start);
        if (!source) {
            return false;
        }
        // Both ends come from the time line and not from added-up lengths, so rounding does not
        // build up. A clip from 1.5 s to 2.5 s at 44100 Hz takes frames 66150 to 110250, and the
        // next one starts at exactly 110250.
        const int64_t at = CMTimeConvertScale(seg.target.start, rate, kCMTimeRoundingMethod_Default).value;
        const int64_t end =
            CMTimeConvertScale(CMTimeRangeGetEnd(seg.target), rate, kCMTimeRoundingMethod_Default).value;
        // Silence over the clip's whole place: sound that ends before its picture leaves zeros
        // behind it, and the next clip still starts on time.
        std::vector<float> samples(static_cast<size_t>(std::max<int64_t>(end - at, 0)) * channels, 0.0f);
        int64_t filled = 0;
        while (true) {
            CMTime pts;
            long n = source->read(chunk.data(), 4096, pts);
            if (n <= 0) {
                break; // read to its end, so the rest of the clip's video is copied too
            }
            // Sound beyond the clip's end is read and dropped. With 1000 frames still to fill and
            // 4096 read, 1000 are kept, and later reads keep 0.
            long keep = static_cast<long>(std::clamp<int64_t>(end - at - filled, 0, n));
            for (long k = 0; k < keep * channels; ++k) {
                // Decoded floats can go past full scale, so they are limited before they reach the
                // encoder.
                samples[static_cast<size_t>(filled * channels + k)] = std::clamp(chunk[k], -1.0f, 1.0f);
            }
            filled += keep;
        }
        // The loop ends in the same way at the end of the clip and on an error, so the source is
        // asked which it was before the sound is handed over.
        if (source->failed()) {
            return false;
        }
        handOver.push(std::move(samples), at);
        // The last tenth is left for completing the file: a clip ending at 5 s of 10 s gives 0.45,
        // and finish() sets 1 on success.
        progress.store(static_cast<float>(CMTimeGetSeconds(CMTimeRangeGetEnd(seg.target)) / total * 0.9));
    }
    return true;
}

} // namespace

std::shared_ptr<AVAssetExportSession> AVAssetExportSession::exportSessionWithAsset(std::shared_ptr<AVAsset> asset,
                                                                                   const std::string& presetName) {
    // A null asset or an unknown preset gives no session, so the caller has to check the result.
    if (!asset || !knownPreset(presetName)) {
        return nullptr;
    }
    auto session = std::shared_ptr<AVAssetExportSession>(new AVAssetExportSession());
    session->mAsset = std::move(asset);
    session->mPreset = presetName;
    return session;
}

std::vector<std::string> AVAssetExportSession::allExportPresets() {
    return {AVAssetExportPresetPassthrough, AVAssetExportPresetLowQuality, AVAssetExportPresetMediumQuality,
            AVAssetExportPresetHighestQuality};
}

std::vector<std::string> AVAssetExportSession::exportPresetsCompatibleWithAsset(const std::shared_ptr<AVAsset>& asset) {
    if (!asset || !asset->isExportable()) {
        return {};
    }
    return allExportPresets();
}

void AVAssetExportSession::setOutputURL(const std::shared_ptr<URL>& url) {
    // A null URL, or one that is not a file URL, leaves the path empty; run() then reports the
    // failure, not this call.
    mPath = url ? filePathOfURL(*url) : std::string();
}

AVAssetExportSessionStatus AVAssetExportSession::status() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatus;
}

std::shared_ptr<Error> AVAssetExportSession::error() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mError;
}

void AVAssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A session runs once. A second call, or one after a cancel, returns here, and its handler
        // is neither kept nor called.
        if (mStatus != AVAssetExportSessionStatus::Unknown) {
            return;
        }
        mStatus = AVAssetExportSessionStatus::Waiting;
        mHandler = std::move(handler);
    }
    // The job holds the session, so the caller may let go of its own pointer while the export
    // runs.
    auto self = shared_from_this();
    WorkerPool::shared().submit([self] { self->run(); });
}

void AVAssetExportSession::cancelExport() {
    // Set before the status is looked at: an export started at this very moment finds the flag in
    // run(), and one not yet started is stopped below.
    mCancelRequested.store(true);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStatus != AVAssetExportSessionStatus::Unknown) {
            return; // the export job sees the flag and ends itself
        }
        // No job exists yet, so there is no handler to call. Leaving Unknown also keeps a later
        // start from running.
        mStatus = AVAssetExportSessionStatus::Cancelled;
    }
}

// The one way out of a started export. The code and the reason count for a failure alone; the
// other endings pass 0 and an empty text.
void AVAssetExportSession::finish(AVAssetExportSessionStatus status, long code, const std::string& reason) {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStatus = status;
        if (status == AVAssetExportSessionStatus::Failed) {
            mError = Error::createWithDescription(AVFoundationErrorDomain, code, reason);
        }
        if (status == AVAssetExportSessionStatus::Completed) {
            mProgress.store(1.0f);
        }
        // Moved out under the lock and called without it, so the handler can call status() or
        // error(), which take the same mutex. Emptying the member also frees what the handler
        // captured, which may be the session itself.
        handler = std::move(mHandler);
        mHandler = nullptr;
    }
    if (handler) {
        handler();
    }
}

void AVAssetExportSession::run() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStatus = AVAssetExportSessionStatus::Exporting;
    }
    // Catches a cancel made while the job was waiting for a worker, before anything touches the
    // disk.
    if (cancelled()) {
        finish(AVAssetExportSessionStatus::Cancelled, 0, "");
        return;
    }
    if (mPath.empty() || mFileType.empty()) {
        finish(AVAssetExportSessionStatus::Failed, AVErrorUnknown, "No output URL or file type.");
        return;
    }
    // Has to come before `fail` can be used, since that removes the file at mPath: a file that was
    // there before the export must not be deleted.
    if (FileUtil::exists(mPath)) {
        finish(AVAssetExportSessionStatus::Failed, AVErrorFileAlreadyExists,
               "Cannot Save: the output file already exists.");
        return;
    }
    auto backend = MediaBackend::shared();
    auto videoTracks = mAsset->tracksWithMediaType(AVMediaTypeVideo);
    auto audioTracks = mAsset->tracksWithMediaType(AVMediaTypeAudio);
    if (!backend || (videoTracks.empty() && audioTracks.empty())) {
        finish(AVAssetExportSessionStatus::Failed, AVErrorInvalidSourceMedia, "Cannot Open");
        return;
    }
    // Cuts the wanted range to the asset: 5 s to 20 s of a 12 s asset leaves 5 s to 12 s.
    CMTimeRange window = CMTimeRangeGetIntersection(mTimeRange, CMTimeRangeMake(kCMTimeZero, mAsset->duration()));
    if (!CMTIMERANGE_IS_VALID(window) || CMTIMERANGE_IS_EMPTY(window)) {
        finish(AVAssetExportSessionStatus::Failed, AVErrorInvalidSourceMedia, "The time range holds no media.");
        return;
    }
    std::string reason;
    auto muxer = backend->createMuxer(mPath, mFileType, &reason);
    if (!muxer) {
        finish(AVAssetExportSessionStatus::Failed, AVErrorExportFailed, "Cannot Export. " + reason);
        return;
    }
    // The muxer goes first, so it no longer holds the output when the file is removed. A cancel
    // shows up as a step that did not succeed, so the flag is what decides between Cancelled and
    // Failed here.
    auto fail = [&](long code, const std::string& text) {
        muxer.reset();
        FileUtil::remove(mPath);
        if (cancelled()) {
            finish(AVAssetExportSessionStatus::Cancelled, 0, "");
        } else {
            finish(AVAssetExportSessionStatus::Failed, code, text);
        }
    };

    // Video: rendered, copied or re-encoded.
    enum class VideoMode { None, Render, Copy, Encode } mode = VideoMode::None;
    std::shared_ptr<AVAssetTrack> video = videoTracks.empty() ? nullptr : videoTracks.front();
    // True for every preset but passthrough, the highest one included.
    bool medium = mPreset != AVAssetExportPresetPassthrough;
    std::vector<AVCompositionTrackSegment> videoSegments = segmentsOfTrack(video);
    bool ok = true;
    if (video) {
        // Under passthrough a video composition is left out of account, and the video is copied or
        // encoded as it is.
        if (medium && mVideoComposition) {
            mode = VideoMode::Render;
            VideoEncoderSettings settings;
            settings.width = static_cast<int>(mVideoComposition->renderSize().width);
            settings.height = static_cast<int>(mVideoComposition->renderSize().height);
            settings.averageBitRate = kMediumVideoBitRate;
            settings.maxKeyFrameInterval = 30;
            CMTime fd = mVideoComposition->frameDuration();
            // A frame duration of 1/25 s gives 25 frames a second; an unusable one gives 30, the
            // same fallback as the render loop's step.
            settings.frameRate = CMTIME_IS_NUMERIC(fd) && fd.value > 0 ? 1.0 / CMTimeGetSeconds(fd) : 30;
            settings.scalingMode = VideoScalingMode::Resize;
            ok = settings.width > 0 && settings.height > 0 && muxer->addVideo(settings);
        } else if (canCopyVideo(videoSegments, *backend)) {
            // Copying is preferred under the other presets too, when no composition has to be
            // drawn.
            mode = VideoMode::Copy;
            const auto& first = videoSegments.front().sourceTrack;
            ok = muxer->addVideoPassthrough(first->path(), first->info(), video->preferredTransform());
        } else {
            mode = VideoMode::Encode;
            VideoEncoderSettings settings;
            CGSize size = video->naturalSize();
            settings.width = static_cast<int>(size.width);
            settings.height = static_cast<int>(size.height);
            // Under passthrough the encoded video keeps about the rate of its source.
            settings.averageBitRate = medium ? kMediumVideoBitRate : static_cast<int64_t>(video->estimatedDataRate());
            settings.maxKeyFrameInterval = 30;
            settings.frameRate = video->nominalFrameRate() > 0 ? video->nominalFrameRate() : 30;
            settings.transform = video->preferredTransform();
            ok = settings.width > 0 && settings.height > 0 && muxer->addVideo(settings);
        }
    }
    // A join of whole clips (each clip's sound with its own picture) copies the video; its sound is copied too when
    // every clip's is in one format, or else decoded and encoded again.
    const auto audioSegments =
        audioTracks.empty() ? std::vector<AVCompositionTrackSegment>() : segmentsOfTrack(audioTracks.front());
    // The join paths write whole clips: a trimmed window would cut into them, and a mix or a
    // second audio track would change the samples.
    const bool plainJoin = mode == VideoMode::Copy && audioTracks.size() == 1 && !mAudioMix &&
                           CMTimeCompare(window.start, kCMTimeZero) == 0 &&
                           CMTimeCompare(window.duration, mAsset->duration()) == 0 &&
                           isPlainJoin(videoSegments, audioSegments);
    bool copyAudio = false;
    if (ok && plainJoin && oneAudioFormat(audioSegments)) {
        const auto& first = audioSegments.front().sourceTrack;
        // When the muxer does not take the track, copyAudio stays false and the sound gets an
        // encoder below, while the video is still copied.
        copyAudio = muxer->addAudioPassthrough(first->path(), first->info());
    }
    // Audio: decoded, mixed, encoded.
    int rate = 44100, channels = 1;
    if (ok && !copyAudio && !audioTracks.empty()) {
        AudioEncoderSettings settings;
        // The first clip sets the output's rate and channels. When the track opens with a gap,
        // there is no clip to ask and the track's own values serve.
        const auto first = segmentsOfTrack(audioTracks.front());
        const AVAssetTrack* source =
            !first.empty() && !first.front().isEmpty() ? first.front().sourceTrack.get() : audioTracks.front().get();
        rate = static_cast<int>(source->info().audioFormat.mSampleRate);
        // The output is mono or stereo: 0 channels become 1, and 6 become 2.
        channels = static_cast<int>(std::clamp<uint32_t>(source->info().audioFormat.mChannelsPerFrame, 1, 2));
        if (rate <= 0) {
            rate = 44100;
        }
        settings.sampleRate = rate;
        settings.channels = channels;
        int64_t sourceRate = source->info().estimatedDataRate;
        settings.bitRate = medium ? kMediumAudioBitRate : (sourceRate > 0 ? sourceRate : kDefaultAudioBitRate);
        ok = muxer->addAudio(settings);
    }
    // The muxer begins once the last track is in place. When adding one has failed, begin() is
    // skipped and the export ends here.
    if (!ok || !muxer->begin(&reason)) {
        fail(AVErrorExportFailed, "Cannot Export. " + reason);
        return;
    }

    if (copyAudio) {
        // Each clip read once, its video and sound packets copied.
        const double total = std::max(CMTimeGetSeconds(mAsset->duration()), 1e-6);
        // The same index names the same clip in both lists, which isPlainJoin() has established.
        for (size_t i = 0; i < videoSegments.size(); ++i) {
            const auto& v = videoSegments[i];
            const auto& a = audioSegments[i];
            if (cancelled() || !backend->copyClip(v.sourceTrack->path(), v.sourceTrack->trackID(), v.source,
                                                  a.sourceTrack->trackID(), a.source, v.target, *muxer)) {
                fail(AVErrorExportFailed, "Cannot Export");
                return;
            }
            mProgress.store(static_cast<float>(CMTimeGetSeconds(CMTimeRangeGetEnd(v.target)) / total * 0.9));
        }
        // A cancel that comes after the last packet still counts: the finished work is thrown away
        // and the file removed.
        if (cancelled() || !muxer->finish(&reason)) {
            fail(AVErrorExportFailed, "Cannot Export. " + reason);
            return;
        }
        // Released before the handler is told, so the handler does not find the muxer still
        // holding the file.
        muxer.reset();
        finish(AVAssetExportSessionStatus::Completed, 0, "");
        return;
    }
    if (plainJoin) {
        // A join: each clip read once, its audio encoded on a second thread while the next clips are read.
        auto handOver = std::make_shared<AudioHandOver>();
        // A plain pointer is enough: handOver->wait() below returns only after the job's last use
        // of the muxer, on the failing path too. Until then the muxer gets video from this thread
        // and sound from the job.
        MediaMuxer* target = muxer.get();
        WorkerPool::shared().submit([handOver, target, rate, channels] { handOver->encode(*target, rate, channels); });
        bool joined = joinClips(videoSegments, audioSegments, mAsset->duration(), rate, channels, *backend, *muxer,
                                *handOver, mCancelRequested, mProgress);
        // Must come before the wait, whatever joinClips() answered: the job sleeps until there is
        // a chunk or the close, so in the other order both threads would wait for each other.
        handOver->close();
        bool encoded = handOver->wait();
        if (!joined || !encoded) {
            // When the encoder wrote everything it was given, the failure lies in reading the
            // clips; otherwise a write failed.
            fail(encoded ? AVErrorDecodeFailed : AVErrorExportFailed, encoded ? "Cannot Decode" : "Cannot Export");
            return;
        }
        if (cancelled() || !muxer->finish(&reason)) {
            fail(AVErrorExportFailed, "Cannot Export. " + reason);
            return;
        }
        muxer.reset();
        finish(AVAssetExportSessionStatus::Completed, 0, "");
        return;
    }

    std::vector<float> audio;
    // The sound of the whole window is decoded and mixed into memory before the first picture is
    // written, so a sound that cannot be decoded ends the export before the video work.
    if (!audioTracks.empty() && !renderAudioTimeline(audioTracks, mAudioMix.get(), window.start, window.duration, rate,
                                                     channels, *backend, audio, &mCancelRequested)) {
        fail(AVErrorDecodeFailed, "Cannot Decode");
        return;
    }

    const double total = std::max(CMTimeGetSeconds(window.duration), 1e-6);
    if (mode == VideoMode::Copy) {
        for (const auto& seg : videoSegments) {
            CMTimeRange target = CMTimeRangeGetIntersection(seg.target, window);
            if (!CMTIMERANGE_IS_VALID(target) || CMTIMERANGE_IS_EMPTY(target)) {
                continue;
            }
            // Say a segment fills 4 s to 10 s from source time 2 s, and the window is 5 s to 8 s.
            // The target becomes 5 s to 8 s, the offset 1 s and the source 3 s to 6 s, and the
            // packets are placed from 0.
            CMTime offset = CMTimeSubtract(target.start, seg.target.start);
            CMTimeRange source = CMTimeRangeMake(CMTimeAdd(seg.source.start, offset), target.duration);
            if (cancelled() || !muxer->copyVideoPackets(seg.sourceTrack->path(), seg.sourceTrack->trackID(), source,
                                                        CMTimeSubtract(target.start, window.start))) {
                fail(AVErrorExportFailed, "Cannot Export");
                return;
            }
            mProgress.store(static_cast<float>(CMTimeGetSeconds(CMTimeRangeGetEnd(target)) / total * 0.9));
        }
    } else if (mode == VideoMode::Encode) {
        for (const auto& seg : videoSegments) {
            CMTimeRange target = CMTimeRangeGetIntersection(seg.target, window);
            // A gap gets no pictures. Its length is kept, because the frames after it are placed
            // by their target time and not by what was written before.
            if (seg.isEmpty() || !CMTIMERANGE_IS_VALID(target) || CMTIMERANGE_IS_EMPTY(target)) {
                continue;
            }
            CMTime offset = CMTimeSubtract(target.start, seg.target.start);
            CMTimeRange source = CMTimeRangeMake(CMTimeAdd(seg.source.start, offset), target.duration);
            auto frames = backend->openVideo(seg.sourceTrack->path(), seg.sourceTrack->trackID(), source);
            if (!frames) {
                fail(AVErrorDecodeFailed, "Cannot Decode");
                return;
            }
            CVPixelBufferRef frame;
            CMTime pts;
            while (frames->next(frame, pts)) {
                // From source time to output time: with the source from 3 s, the target from 5 s
                // and the window from 5 s, a picture at 3.5 s is written at 0.5 s.
                CMTime at = CMTimeSubtract(CMTimeAdd(target.start, CMTimeSubtract(pts, source.start)), window.start);
                // A picture that began before the source range would get a negative time, so it is
                // moved to the start.
                if (CMTimeCompare(at, kCMTimeZero) < 0) {
                    at = kCMTimeZero;
                }
                auto prepared = muxer->prepareVideoFrame(*frame);
                if (cancelled() || !prepared || !muxer->writeVideoFrame(prepared, at)) {
                    fail(AVErrorExportFailed, "Cannot Export");
                    return;
                }
                mProgress.store(static_cast<float>(CMTimeGetSeconds(at) / total * 0.9));
            }
            // next() ends the loop at the last picture and on an error alike, so the difference is
            // asked for here.
            if (frames->failed()) {
                fail(AVErrorDecodeFailed, "Cannot Decode");
                return;
            }
        }
    } else if (mode == VideoMode::Render) {
        const int renderWidth = static_cast<int>(mVideoComposition->renderSize().width);
        const int renderHeight = static_cast<int>(mVideoComposition->renderSize().height);
        // One track drawn by at most one layer at a time: the backend draws each decoded picture straight into the
        // encoder's frame (no BGRA copy of the picture or of the canvas).
        bool direct = backend->drawsDecodedFrames() && videoTracks.size() == 1;
        // A single instruction with two layers turns direct drawing off for the whole export,
        // since the cursors below are made for one kind of frame.
        for (const auto& instruction : mVideoComposition->instructions()) {
            direct = direct && instruction->layerInstructions().size() <= 1;
        }
        CVPixelBufferRef canvas;
        // One canvas serves the whole export, so it is filled anew for each picture.
        if (!direct) {
            CVPixelBufferCreate(nullptr, static_cast<size_t>(renderWidth), static_cast<size_t>(renderHeight),
                                kCVPixelFormatType_32BGRA, nullptr, &canvas);
        }
        // A cursor lasts over the whole loop, which asks it for times in rising order.
        std::vector<std::pair<int32_t, std::unique_ptr<VideoTrackCursor>>> cursors;
        for (const auto& track : videoTracks) {
            cursors.emplace_back(track->trackID(), std::make_unique<VideoTrackCursor>(track, backend, direct));
        }
        CMTime step = mVideoComposition->frameDuration();
        // The step must be positive, or the time would not advance and the loop below would not
        // end.
        if (!CMTIME_IS_NUMERIC(step) || step.value <= 0) {
            step = CMTimeMake(1, 30);
        }
        for (int64_t k = 0;; ++k) {
            // Multiplied from k and not summed up, so no rounding gathers. A 2 s window at 1/30 s
            // gives k from 0 to 59; 60 falls on the window's end and is left out.
            CMTime at = CMTimeMultiply(step, static_cast<int32_t>(k));
            if (CMTimeCompare(at, window.duration) >= 0) {
                break;
            }
            // `at` counts from the start of the output, `t` from the start of the asset: in a
            // window from 5 s, the picture written at 1 s shows the asset at 6 s.
            CMTime t = CMTimeAdd(window.start, at);
            auto instruction = mVideoComposition->instructionAtTime(t);
            // Opaque black where no instruction covers the time.
            uint32_t bg = instruction ? instruction->backgroundColor() : 0xff000000;
            if (direct) {
                std::shared_ptr<DecodedVideoFrame> frame;
                CGAffineTransform transform;
                float opacity = 1.0f;
                if (instruction && !instruction->layerInstructions().empty()) {
                    const auto& layer = instruction->layerInstructions().front();
                    auto& [id, cursor] = cursors.front();
                    if (id == layer->trackID()) {
                        frame = cursor->decodedFrameAt(t);
                        transform = layer->transformAtTime(t);
                        opacity = layer->opacityAtTime(t);
                        if (cursor->failed()) {
                            fail(AVErrorDecodeFailed, "Cannot Decode");
                            return;
                        }
                    }
                }
                // Called with a null frame too, so a time without a layer, or without a picture
                // for it, still gets an output frame with the background.
                auto prepared = muxer->drawVideoFrame(frame.get(), transform, opacity, bg, renderWidth, renderHeight);
                if (cancelled() || !prepared || !muxer->writeVideoFrame(prepared, at)) {
                    fail(AVErrorExportFailed, "Cannot Export");
                    return;
                }
                mProgress.store(static_cast<float>(CMTimeGetSeconds(at) / total * 0.9));
                continue;
            }
            uint8_t* p = canvas->baseAddress();
            // The lowest byte is blue: 0xff336699 is stored as 0x99, 0x66, 0x33 and 255. The
            // canvas is opaque whatever alpha the colour has.
            for (size_t i = 0; i < canvas->dataSize(); i += 4) {
                p[i] = bg & 0xff;
                p[i + 1] = (bg >> 8) & 0xff;
                p[i + 2] = (bg >> 16) & 0xff;
                p[i + 3] = 255;
            }
            if (instruction) {
                const auto& layers = instruction->layerInstructions();
                // Drawn from the last layer to the first, so the first one in the list ends up on
                // top.
                for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
                    for (auto& [id, cursor] : cursors) {
                        if (id != (*it)->trackID()) {
                            continue;
                        }
                        // Without a picture at this time the layer draws nothing and what lies
                        // under it stays; failed() tells that from a decoding error.
                        if (auto frame = cursor->frameAt(t)) {
                            renderTransformed(*frame, (*it)->transformAtTime(t), *canvas, (*it)->opacityAtTime(t));
                        }
                        if (cursor->failed()) {
                            fail(AVErrorDecodeFailed, "Cannot Decode");
                            return;
                        }
                    }
                }
            }
            auto prepared = muxer->prepareVideoFrame(*canvas);
            if (cancelled() || !prepared || !muxer->writeVideoFrame(prepared, at)) {
                fail(AVErrorExportFailed, "Cannot Export");
                return;
            }
            mProgress.store(static_cast<float>(CMTimeGetSeconds(at) / total * 0.9));
        }
    }
    // Empty when the asset has no audio track. The samples start at the window's start, so their
    // index over the rate is already the output time and needs no shift.
    if (!audio.empty()) {
        AudioStreamBasicDescription format = makeLinearPCMFormat(rate, static_cast<uint32_t>(channels), true, 32);
        const int64_t frames = static_cast<int64_t>(audio.size()) / channels;
        for (int64_t at = 0; at < frames; at += kAudioFrame) {
            long n = static_cast<long>(std::min<int64_t>(kAudioFrame, frames - at));
            if (cancelled() ||
                !muxer->writeAudio(format, reinterpret_cast<const uint8_t*>(audio.data() + at * channels), n,
                                   CMTimeMake(at, rate))) {
                fail(AVErrorExportFailed, "Cannot Export");
                return;
            }
        }
    }
    if (cancelled() || !muxer->finish(&reason)) {
        fail(AVErrorExportFailed, "Cannot Export. " + reason);
        return;
    }
    muxer.reset();
    finish(AVAssetExportSessionStatus::Completed, 0, "");
}

} // namespace pf
