/*
 * Lets tests watch and stall the encoding of video, and decodes a finished file into plain vectors
 * to compare. The backend wraps each FFmpeg muxer it makes in one that notes the encoder settings
 * and stops before a frame is written while the hold is on. Backend and muxers share one record,
 * whose mutex and condition variable guard the settings, the hold flag and the count of waiting
 * frames. A test sets the hold, waits until a frame is stuck, then lifts the hold to let the
 * writer go on.
 */
#include "MediaTestSupport.h"

#include <thread>

#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/sim/FrameCode.h"

namespace pf::testing_media {
namespace {

// Forwards each call to the muxer it owns. The record is shared with the backend, so what was
// noted stays readable after this muxer is gone.
class HoldingMuxer : public MediaMuxer {
public:
    HoldingMuxer(std::unique_ptr<MediaMuxer> inner, std::shared_ptr<RecordingBackend::Record> record)
        : mInner(std::move(inner)), mRecord(std::move(record)) {}
    bool addVideo(const VideoEncoderSettings& s) override {
        std::lock_guard<std::mutex> lock(mRecord->mutex);
        mRecord->video.push_back(s);
        return mInner->addVideo(s);
    }
    bool addVideoPassthrough(const std::string& p, const MediaTrackInfo& t, const CGAffineTransform& m) override {
        return mInner->addVideoPassthrough(p, t, m);
    }
    bool addAudio(const AudioEncoderSettings& s) override {
        std::lock_guard<std::mutex> lock(mRecord->mutex);
        mRecord->audio.push_back(s);
        return mInner->addAudio(s);
    }
    bool begin(std::string* e) override { return mInner->begin(e); }
    std::shared_ptr<PreparedVideoFrame> prepareVideoFrame(const CVPixelBuffer& f) override {
        return mInner->prepareVideoFrame(f);
    }
    std::shared_ptr<PreparedVideoFrame> copyVideoFrame(const CVPixelBuffer& f) override {
        return mInner->copyVideoFrame(f);
    }
    std::shared_ptr<PreparedVideoFrame> drawVideoFrame(const DecodedVideoFrame* f, const CGAffineTransform& t, float o,
                                                       uint32_t bg, int w, int h) override {
        return mInner->drawVideoFrame(f, t, o, bg, w, h);
    }
    bool writeVideoFrame(const std::shared_ptr<PreparedVideoFrame>& f, CMTime pts) override {
        std::unique_lock<std::mutex> lock(mRecord->mutex);
        // The count goes up before the notify, so that a test in waitUntilHeldFrame wakes to a
        // value above zero. With no hold on, the wait returns without giving up the lock and the
        // count is back down before anyone can see it: a count above zero seen from outside means
        // a frame that is really held.
        ++mRecord->framesWaiting;
        mRecord->cv.notify_all();
        mRecord->cv.wait(lock, [&] { return !mRecord->held; });
        --mRecord->framesWaiting;
        // The lock is let go before encoding, so a slow write does not block hold() or another
        // muxer that shares the record.
        lock.unlock();
        return mInner->writeVideoFrame(f, pts);
    }
    bool writeAudio(const AudioStreamBasicDescription& fmt, const uint8_t* d, long n, CMTime pts) override {
        return mInner->writeAudio(fmt, d, n, pts);
    }
    bool copyVideoPackets(const std::string& p, int32_t id, CMTimeRange r, CMTime at) override {
        return mInner->copyVideoPackets(p, id, r, at);
    }
    bool finish(std::string* e) override { return mInner->finish(e); }
    int64_t framesEncoded() const override { return mInner->framesEncoded(); }

private:
    std::unique_ptr<MediaMuxer> mInner;
    std::shared_ptr<RecordingBackend::Record> mRecord;
};

} // namespace

std::unique_ptr<MediaMuxer> RecordingBackend::createMuxer(const std::string& path, const std::string& fileType,
                                                          std::string* error) {
    // A failed creation is passed on as null, with the error pointer handed to the inner call, so
    // a HoldingMuxer has an inner muxer from the start.
    auto inner = FFmpegBackend::createMuxer(path, fileType, error);
    if (!inner) {
        return nullptr;
    }
    return std::make_unique<HoldingMuxer>(std::move(inner), record);
}

void RecordingBackend::hold(bool held) {
    std::lock_guard<std::mutex> lock(record->mutex);
    record->held = held;
    // Both kinds of waiter sleep on this one condition variable, so all are woken and each checks
    // its own condition again.
    record->cv.notify_all();
}

// Blocks with no time limit: the hold has to be on, and another thread has to be writing video, or
// this does not return.
void RecordingBackend::waitUntilHeldFrame() {
    std::unique_lock<std::mutex> lock(record->mutex);
    record->cv.wait(lock, [&] { return record->framesWaiting > 0; });
}

// Reads the first video track to its end, then the first audio track; a missing track is skipped.
// With no reader or a failed start the vectors stay empty and the status tells why.
Decoded decodeAll(const std::string& path, CMTimeRange range, bool keepFrames) {
    Decoded out;
    auto asset = AVURLAsset::assetWithPath(path);
    auto reader = AVAssetReader::assetReaderWithAsset(asset);
    if (!reader) {
        out.status = AVAssetReaderStatus::Failed;
        return out;
    }
    reader->setTimeRange(range);
    std::shared_ptr<AVAssetReaderTrackOutput> video, audio;
    if (auto tracks = asset->tracksWithMediaType(AVMediaTypeVideo); !tracks.empty()) {
        video = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(tracks[0], nullptr);
        reader->addOutput(video);
    }
    if (auto tracks = asset->tracksWithMediaType(AVMediaTypeAudio); !tracks.empty()) {
        audio = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(tracks[0], nullptr);
        reader->addOutput(audio);
    }
    if (!reader->startReading()) {
        out.status = reader->status();
        return out;
    }
    while (video) {
        auto sample = video->copyNextSampleBuffer();
        if (!sample) {
            break;
        }
        auto reading = FrameCode::read(*sample->imageBuffer());
        out.codes.push_back(reading.number);
        out.cropOk.push_back(reading.cropOk);
        out.times.push_back(sample->presentationTimeStamp());
        if (keepFrames) {
            out.frames.push_back(sample->imageBuffer());
        }
    }
    while (audio) {
        auto sample = audio->copyNextSampleBuffer();
        if (!sample) {
            break;
        }
        // Only the first audio buffer sets this, so a trimmed read can be checked for where its
        // sound starts.
        if (CMTIME_IS_INVALID(out.firstAudioTime)) {
            out.firstAudioTime = sample->presentationTimeStamp();
        }
        const auto& bytes = sample->dataBuffer()->bytes;
        const auto* f = reinterpret_cast<const float*>(bytes.data());
        // The bytes are taken as 32-bit floats: 4096 bytes add 1024 values.
        out.audio.insert(out.audio.end(), f, f + bytes.size() / sizeof(float));
    }
    // Taken after both tracks are drained, since only then does it tell a read that completed from
    // one that failed midway.
    out.status = reader->status();
    return out;
}

// Rows are stepped by bytesPerRow, which may exceed width * 4, and the fourth byte of the pixel is
// left out. With 640 bytes a row, x = 2 and y = 1 start at byte 648. The caller keeps x and y
// inside the picture.
Pixel pixelAt(const CVPixelBuffer& buffer, int x, int y) {
    const uint8_t* p = buffer.baseAddress() + static_cast<size_t>(y) * buffer.bytesPerRow() + x * 4;
    return Pixel{p[0], p[1], p[2]};
}

} // namespace pf::testing_media
