/*
 * Checks a settings dictionary and turns it into encoder settings, then passes appends and
 * readiness questions on to the writer. The input holds its writer weakly, so a method that needs
 * the writer locks that reference first and refuses or does nothing when it is gone. Pulling is a
 * loop: a request stores a queue and a block, one task at a time is posted to run the block, and
 * the task posts the next one while there is reason to. The loop's state is guarded by the
 * writer's mutex, which is released before the block runs; marking the input finished ends the
 * loop.
 */
#include "platform/av/core/AVAssetWriterInput.h"

#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace pf {
namespace {

// A missing key and a value of another type both give null, so callers treat a mistyped entry as
// absent. Null settings are accepted too, which lets parseVideo look into a compression dictionary
// that was not given.
std::shared_ptr<Dictionary> dictionaryFor(const std::shared_ptr<Dictionary>& settings, const char* key) {
    return settings ? std::dynamic_pointer_cast<Dictionary>(settings->objectForKey(key)) : nullptr;
}

std::shared_ptr<Number> numberFor(const std::shared_ptr<Dictionary>& settings, const char* key) {
    return settings ? std::dynamic_pointer_cast<Number>(settings->objectForKey(key)) : nullptr;
}

std::string stringFor(const std::shared_ptr<Dictionary>& settings, const char* key) {
    auto value = settings ? std::dynamic_pointer_cast<String>(settings->objectForKey(key)) : nullptr;
    return value ? value->utf8() : std::string();
}

// Optional entries that are absent leave the defaults of the settings struct in place. On false
// the struct may be partly filled, so the caller must discard it.
bool parseVideo(const std::shared_ptr<Dictionary>& settings, VideoEncoderSettings& video) {
    if (!settings) {
        return false;
    }
    std::string codec = stringFor(settings, AVVideoCodecKey);
    // An empty string stands for an absent codec, which is accepted as H.264.
    if (!codec.empty() && codec != AVVideoCodecH264) {
        return false;
    }
    auto width = numberFor(settings, AVVideoWidthKey);
    auto height = numberFor(settings, AVVideoHeightKey);
    // The range is checked on the 64-bit values, before the casts to int below could truncate
    // them: 8192 passes, 0 and 8193 are refused.
    if (!width || !height || width->longLongValue() <= 0 || height->longLongValue() <= 0 ||
        width->longLongValue() > 8192 || height->longLongValue() > 8192) {
        return false;
    }
    video.width = static_cast<int>(width->longLongValue());
    video.height = static_cast<int>(height->longLongValue());
    std::string scaling = stringFor(settings, AVVideoScalingModeKey);
    // Any other mode, or none, falls to aspect fill.
    video.scalingMode = scaling == AVVideoScalingModeResize         ? VideoScalingMode::Resize
                        : scaling == AVVideoScalingModeResizeAspect ? VideoScalingMode::ResizeAspect
                                                                    : VideoScalingMode::ResizeAspectFill;
    auto compression = dictionaryFor(settings, AVVideoCompressionPropertiesKey);
    if (auto rate = numberFor(compression, AVVideoAverageBitRateKey)) {
        video.averageBitRate = rate->longLongValue();
    }
    if (auto interval = numberFor(compression, AVVideoMaxKeyFrameIntervalKey)) {
        video.maxKeyFrameInterval = static_cast<int>(interval->longLongValue());
    }
    if (auto fps = numberFor(compression, AVVideoExpectedSourceFrameRateKey)) {
        video.frameRate = fps->doubleValue();
    }
    std::string profile = stringFor(compression, AVVideoProfileLevelKey);
    // rfind from position 0 can match only at the start, so this is a prefix test:
    // "H264_Baseline_3_1" passes, "H264_High_4_0" makes the whole settings unusable.
    return profile.empty() || profile.rfind("H264_Baseline", 0) == 0;
}

bool parseAudio(const std::shared_ptr<Dictionary>& settings, AudioEncoderSettings& audio) {
    if (!settings) {
        return false;
    }
    auto format = numberFor(settings, AVFormatIDKey);
    if (format && format->unsignedIntValue() != kAudioFormatMPEG4AAC) {
        return false;
    }
    if (auto rate = numberFor(settings, AVSampleRateKey)) {
        // Adding a half before the cast rounds to the nearest rate: 44099.6 becomes 44100 instead
        // of 44099.
        audio.sampleRate = static_cast<int>(rate->doubleValue() + 0.5);
    }
    if (auto channels = numberFor(settings, AVNumberOfChannelsKey)) {
        audio.channels = static_cast<int>(channels->longLongValue());
    }
    if (auto bitRate = numberFor(settings, AVEncoderBitRateKey)) {
        audio.bitRate = bitRate->longLongValue();
    }
    // Checked after the entries are merged in, so defaults that were kept must meet the same
    // limits, ends included.
    return audio.sampleRate >= 8000 && audio.sampleRate <= 96000 && audio.channels >= 1 && audio.channels <= 2;
}

} // namespace

std::shared_ptr<AVAssetWriterInput>
AVAssetWriterInput::assetWriterInputWithMediaType(const std::string& mediaType,
                                                  const std::shared_ptr<Dictionary>& outputSettings) {
    // The constructor is private, so make_shared could not call it.
    auto input = std::shared_ptr<AVAssetWriterInput>(new AVAssetWriterInput());
    input->mMediaType = mediaType;
    if (mediaType == AVMediaTypeVideo) {
        if (!parseVideo(outputSettings, input->mVideo)) {
            return nullptr;
        }
    } else if (mediaType == AVMediaTypeAudio) {
        if (!parseAudio(outputSettings, input->mAudio)) {
            return nullptr;
        }
    } else {
        return nullptr;
    }
    return input;
}

bool AVAssetWriterInput::isReadyForMoreMediaData() const {
    auto writer = mWriter.lock();
    if (!writer) {
        return false;
    }
    // The mutex is not recursive: code already holding it must call readyLocked directly.
    std::lock_guard<std::mutex> lock(writer->mMutex);
    return writer->readyLocked(*this);
}

bool AVAssetWriterInput::appendSampleBuffer(const CMSampleBufferRef& sample) {
    auto writer = mWriter.lock();
    if (!writer || !sample) {
        return false;
    }
    if (mMediaType == AVMediaTypeVideo) {
        auto image = CMSampleBufferGetImageBuffer(sample);
        if (!image) {
            return false;
        }
        return writer->appendVideo(*this, *image, sample->presentationTimeStamp(), sample->duration());
    }
    return writer->appendAudio(*this, sample);
}

bool AVAssetWriterInput::appendPixelBuffer(const CVPixelBufferRef& buffer, CMTime pts, CMTime duration) {
    auto writer = mWriter.lock();
    if (!writer || !buffer) {
        return false;
    }
    return writer->appendVideo(*this, *buffer, pts, duration);
}

void AVAssetWriterInput::markAsFinished() {
    auto writer = mWriter.lock();
    if (!writer) {
        // With no writer there is no mutex to take, and no pull can be under way that needs
        // waking.
        mFinished = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(writer->mMutex);
        mFinished = true;
        // With the block gone, schedulePullIfReady returns at its first check. A call already
        // running keeps its own copy, so the block may mark its input finished from inside itself.
        mPullBlock = nullptr;
    }
    // The other input may have been held back waiting for this one.
    writer->scheduleAllPulls();
}

bool AVAssetWriterInput::isFinished() const {
    auto writer = mWriter.lock();
    if (!writer) {
        return mFinished;
    }
    std::lock_guard<std::mutex> lock(writer->mMutex);
    return mFinished;
}

void AVAssetWriterInput::requestMediaDataWhenReadyOnQueue(std::shared_ptr<DispatchQueue> queue,
                                                          std::function<void()> block) {
    auto writer = mWriter.lock();
    if (!writer || !queue || !block) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(writer->mMutex);
        // A block stored after the finish would never be called, yet would keep its captures
        // alive.
        if (mFinished) {
            return;
        }
        mPullQueue = std::move(queue);
        mPullBlock = std::move(block);
    }
    // Outside the scope above, because this call takes the same mutex again.
    schedulePullIfReady();
}

// Posts at most one task. mPullPosted covers the time from posting to the start of the task and
// mInCallback the run of the block, so two calls of the block never overlap, even on a concurrent
// queue.
void AVAssetWriterInput::schedulePullIfReady() {
    auto writer = mWriter.lock();
    if (!writer) {
        return;
    }
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard<std::mutex> lock(writer->mMutex);
        if (!mPullBlock || mPullPosted) {
            return;
        }
        if (mInCallback) {
            // Looked at again when the call returns: a change while it runs is not lost.
            mChangedDuringCallback = true;
            return;
        }
        if (!writer->readyLocked(*this)) {
            return;
        }
        // Set under the same lock as the checks, so two threads arriving together cannot both
        // post.
        mPullPosted = true;
        queue = mPullQueue;
    }
    // A weak reference keeps a waiting task from prolonging the input's life; if the input is gone
    // by then, the task does nothing.
    std::weak_ptr<AVAssetWriterInput> weakSelf = shared_from_this();
    queue->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        auto writer = self->mWriter.lock();
        if (!writer) {
            return;
        }
        std::function<void()> block;
        {
            std::lock_guard<std::mutex> lock(writer->mMutex);
            self->mPullPosted = false;
            // The input may have been finished between the posting and this point.
            if (!self->mPullBlock || self->mFinished) {
                return;
            }
            // Copied so that the block can run unlocked and outlive a reset of mPullBlock.
            block = self->mPullBlock;
            self->mInCallback = true;
            self->mCallbackThread = std::this_thread::get_id();
            self->mAppendsThisCallback = 0;
            self->mChangedDuringCallback = false;
        }
        // The mutex must be free here: the block is expected to append, ask for readiness or mark
        // the input finished, and each of these locks it.
        block();
        bool again = false;
        {
            std::lock_guard<std::mutex> lock(writer->mMutex);
            // Read before the reset below. Three appends by the block give true; none, but an
            // append encoded meanwhile, also gives true; neither lets the loop rest.
            again = self->mAppendsThisCallback > 0 || self->mChangedDuringCallback;
            self->mInCallback = false;
            self->mCallbackThread = {};
            self->mAppendsThisCallback = 0;
            self->mChangedDuringCallback = false;
        }
        // A call that appended nothing itself has handed the work elsewhere (or has nothing yet): calling it again
        // at once would only spin this queue, however far the thread it handed the work to has got. It is called
        // again on the next change (an append encoded, the session started, an input finished), also one that
        // came while it ran.
        if (again) {
            // Readiness is checked again in there, so a full backlog pauses the loop until a later
            // change schedules it.
            self->schedulePullIfReady();
        }
    });
}

} // namespace pf
