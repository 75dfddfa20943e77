/*
 * Turns a media file back into plain values a test can compare. decodeAll puts one output for the
 * first video track and one for the first audio track on a single reader, starts it, drains the
 * pictures first and the sound second, and takes the reader's final status last. The other two
 * functions work on one picture: frameCodeOf rebuilds a pixel buffer from an image so that the
 * frame code reader used for decoded frames can read it too.
 */
#include "platform/av/testing/MediaDecoding.h"

#include <algorithm>

#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/sim/FrameCode.h"

namespace pf {

Decoded decodeAll(const std::string& path, CMTimeRange range, bool keepFrames) {
    Decoded out;
    auto asset = AVURLAsset::assetWithPath(path);
    auto reader = AVAssetReader::assetReaderWithAsset(asset);
    if (!reader) {
        out.status = AVAssetReaderStatus::Failed;
        return out;
    }
    // The time range and the outputs have to be set before startReading, as a reader takes neither
    // once it has started.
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
    // Without a video track the pointer is null and the loop is skipped. Each pass adds one entry
    // to codes, cropOk, mirrored and times, so the same index means the same frame in all four;
    // frames stays empty unless keepFrames is set.
    while (video) {
        auto sample = video->copyNextSampleBuffer();
        if (!sample) {
            break;
        }
        auto reading = FrameCode::read(*sample->imageBuffer());
        out.codes.push_back(reading.number);
        out.cropOk.push_back(reading.cropOk);
        out.mirrored.push_back(reading.mirrored);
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
        // Starts out invalid, so just the first buffer sets it, and it stays invalid when no audio
        // is read.
        if (CMTIME_IS_INVALID(out.firstAudioTime)) {
            out.firstAudioTime = sample->presentationTimeStamp();
        }
        const auto& bytes = sample->dataBuffer()->bytes;
        const auto* f = reinterpret_cast<const float*>(bytes.data());
        // The bytes are taken as 32-bit floats: a block of 4096 bytes adds 1024 samples.
        out.audio.insert(out.audio.end(), f, f + bytes.size() / sizeof(float));
    }
    // A null buffer ends a loop both at the end of a track and on a failure, so the status tells
    // the two apart.
    out.status = reader->status();
    return out;
}

Pixel pixelAt(const CVPixelBuffer& buffer, int x, int y) {
    // Rows are bytesPerRow apart, which can be more than width × 4. With 1920 bytes per row, pixel
    // (2, 1) starts at byte 1928. The caller keeps x and y inside the picture.
    const uint8_t* p = buffer.baseAddress() + static_cast<size_t>(y) * buffer.bytesPerRow() + x * 4;
    return Pixel{p[0], p[1], p[2]};
}

int frameCodeOf(const CGImage& picture) {
    CVPixelBufferRef buffer;
    CVPixelBufferCreate(nullptr, size_t(picture.width()), size_t(picture.height()), kCVPixelFormatType_32BGRA, nullptr,
                        &buffer);
    // The image and the buffer may pad their rows differently; copying the shorter length stays
    // inside both.
    const size_t row = std::min(size_t(picture.bytesPerRow()), buffer->bytesPerRow());
    for (int y = 0; y < picture.height(); ++y) {
        std::copy_n(picture.pixels() + size_t(y) * size_t(picture.bytesPerRow()), row,
                    buffer->baseAddress() + size_t(y) * buffer->bytesPerRow());
    }
    return FrameCode::read(*buffer).number;
}

} // namespace pf
