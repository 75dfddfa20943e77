/*
 * Produces test movies from generated pictures and a generated tone in two ways. writeCameraClip
 * feeds an asset writer directly, interleaving 16-bit audio blocks with frames on one 30 fps
 * timeline. encodeWithTool dumps the same kind of material to raw files and has ffmpeg encode
 * them. Both derive the audio length from the frame count, so sound and picture cover the same
 * time, and both report failure by returning false.
 */
#include "platform/av/testing/MediaFixtures.h"

#include <fstream>
#include <thread>

#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/core/sim/MicrophoneSignal.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/foundation/Literals.h"

namespace pf {
namespace {

// Waits (yielding, never sleeping) until the input takes more data or the writer stops writing.
bool waitReady(const AVAssetWriter& writer, const AVAssetWriterInput& input) {
    // The status is checked on each pass because a writer that has failed may never become ready,
    // and the loop would then spin forever.
    while (!input.isReadyForMoreMediaData()) {
        if (writer.status() != AVAssetWriterStatus::Writing) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace

std::shared_ptr<Dictionary> MediaFixtures::cameraVideoSettings(int width, int height) {
    return dict(
        {{AVVideoCodecKey, str(AVVideoCodecH264)},
         {AVVideoScalingModeKey, str(AVVideoScalingModeResizeAspectFill)},
         {AVVideoWidthKey, num(width)},
         {AVVideoHeightKey, num(height)},
         {AVVideoCompressionPropertiesKey, dict({{AVVideoProfileLevelKey, str(AVVideoProfileLevelH264Baseline41)},
                                                 {AVVideoAverageBitRateKey, num(8388608)},
                                                 {AVVideoMaxKeyFrameIntervalKey, num(30)}})}});
}

std::shared_ptr<Dictionary> MediaFixtures::cameraAudioSettings(double sampleRate) {
    return dict({{AVFormatIDKey, num(static_cast<unsigned>(kAudioFormatMPEG4AAC))},
                 {AVSampleRateKey, num(static_cast<float>(sampleRate))},
                 {AVEncoderBitRateKey, num(131072)},
                 {AVNumberOfChannelsKey, num(1)}});
}

bool MediaFixtures::writeCameraClip(const std::string& path, const Clip& clip) {
    auto writer = AVAssetWriter::assetWriterWithPath(path, AVFileTypeMPEG4);
    auto video = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo, cameraVideoSettings());
    auto audio = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, cameraAudioSettings());
    // Has to be set before startWriting; an input's real-time flag can't change once writing has
    // begun.
    video->setExpectsMediaDataInRealTime(clip.realTime);
    audio->setExpectsMediaDataInRealTime(clip.realTime);
    writer->addInput(video);
    if (clip.audio) {
        writer->addInput(audio);
    }
    if (!writer->startWriting()) {
        return false;
    }
    // The session starts at the same base that is added to each timestamp below, so frame 0 falls
    // at the start of the movie whatever host time the clip uses.
    writer->startSessionAtSourceTime(clip.base);
    MicrophoneSignal mic(44100, clip.tone);
    // One frame lasts 44100 / 30 = 1470 samples, so 60 frames need 88200. The product is formed in
    // 64 bits because it would overflow a 32-bit int beyond 48695 frames.
    const int64_t totalSamples = static_cast<int64_t>(clip.frames) * 44100 / 30;
    int64_t nextSample = 0;
    CVPixelBufferRef picture;
    CVPixelBufferCreate(nullptr, FrameCode::kWidth, FrameCode::kHeight, kCVPixelFormatType_32BGRA, nullptr, &picture);
    // Runs one pass more than there are frames: the last pass only writes the audio that belongs
    // to the last frame. With 2 frames (2940 samples), pass 0 writes no audio, pass 1 writes
    // blocks at 0 and 1024, and pass 2 writes the rest from 2048 and leaves the loop.
    for (int k = 0; k <= clip.frames; ++k) {
        CMTime frameTime = CMTimeMake(k, 30);
        // Audio up to this frame's time.
        while (clip.audio && nextSample < totalSamples && CMTimeCompare(CMTimeMake(nextSample, 44100), frameTime) < 0) {
            // Blocks hold 1024 samples except perhaps the last, which is cut to end exactly at
            // totalSamples; in the 2-frame clip it has 892.
            int count = static_cast<int>(std::min<int64_t>(1024, totalSamples - nextSample));
            auto pcm = mic.samples(nextSample, count);
            // Samples are 16-bit mono, so the byte count is twice the sample count: 2048 bytes for
            // a full block.
            std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(pcm.data()),
                                       reinterpret_cast<uint8_t*>(pcm.data()) + pcm.size() * 2);
            // The time is computed from the running sample number rather than by adding up block
            // lengths, so no rounding error builds up over a long clip.
            auto sample = CMSampleBuffer::createForAudio(makeLinearPCMFormat(44100, 1, false, 16), std::move(bytes),
                                                         CMTimeAdd(clip.base, CMTimeMake(nextSample, 44100)));
            if (!waitReady(*writer, *audio) || !audio->appendSampleBuffer(sample)) {
                return false;
            }
            nextSample += count;
        }
        // The trailing audio is written by now, and there is no picture with this number to draw.
        if (k == clip.frames) {
            break;
        }
        FrameCode::draw(*picture, clip.firstNumber + k, clip.grey);
        auto sample = CMSampleBuffer::createForImageBuffer(picture, CMTimeAdd(clip.base, frameTime), CMTimeMake(1, 30));
        if (!waitReady(*writer, *video) || !video->appendSampleBuffer(sample)) {
            return false;
        }
    }
    video->markAsFinished();
    audio->markAsFinished();
    return writer->finishWriting();
}

bool MediaFixtures::encodeWithTool(const std::string& path, int frames, int width, int height, double tone,
                                   const std::string& videoArguments) {
    // The raw files sit next to the output under its name plus a suffix, so calls with different
    // output paths don't disturb each other.
    std::string rawVideo = path + ".bgra";
    std::string rawAudio = path + ".s16";
    {
        // The enclosing block matters: leaving it closes the stream and flushes the last bytes
        // before ffmpeg opens the file. The same holds for the audio below.
        std::ofstream out(rawVideo, std::ios::binary);
        CVPixelBufferRef picture;
        CVPixelBufferCreate(nullptr, width, height, kCVPixelFormatType_32BGRA, nullptr, &picture);
        for (int k = 0; k < frames; ++k) {
            FrameCode::draw(*picture, k);
            out.write(reinterpret_cast<const char*>(picture->baseAddress()),
                      static_cast<std::streamsize>(picture->dataSize()));
        }
    }
    {
        std::ofstream out(rawAudio, std::ios::binary);
        MicrophoneSignal mic(44100, tone);
        // As many samples as the frames last: 30 frames give 44100 samples, written as 88200
        // bytes.
        auto pcm = mic.samples(0, static_cast<int>(static_cast<int64_t>(frames) * 44100 / 30));
        out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    }
    // Raw files have no header, so the size, pixel format, frame rate and sample format on the
    // command line must match what was written above.
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    bool ok = FFprobe::ffmpeg("-f rawvideo -pix_fmt bgra -s " + size + " -r 30 -i " + FFprobe::quote(rawVideo) +
                              " -f s16le -ar 44100 -ac 1 -i " + FFprobe::quote(rawAudio) + " " + videoArguments + " " +
                              FFprobe::quote(path));
    // The raw files are removed whether or not the tool succeeded; its result is already kept in
    // ok.
    std::remove(rawVideo.c_str());
    std::remove(rawAudio.c_str());
    return ok;
}

} // namespace pf
