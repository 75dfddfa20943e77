/*
 * Carries out the media backend's work with FFmpeg: describing a file, opening its tracks for
 * decoding, copying packets into a muxer and creating that muxer. Each method first makes sure
 * that the FFmpeg libraries are loaded and gives a failure value if they aren't. Track ids come
 * from probe, and the other methods turn them back into streams of a freshly opened input, so no
 * file stays open between calls here. Where a range begins at the start of the file, sound and
 * picture are handled in one pass; for later starts the base class's separate passes are used.
 */
#include "platform/av/ffmpeg/FFmpegBackend.h"

#include <algorithm>
#include <cmath>

#include "platform/av/ffmpeg/FFmpegInput.h"
#include "platform/av/ffmpeg/FFmpegLibraries.h"
#include "platform/av/ffmpeg/FFmpegMuxer.h"
#include "platform/av/ffmpeg/FFmpegSources.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace pf {
namespace {

// A codec that isn't listed is reported as linear PCM, which also decides which branch
// describeAudio takes.
AudioFormatID audioFormatIdOf(::AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_AAC:
        return kAudioFormatMPEG4AAC;
    case AV_CODEC_ID_MP3:
        return kAudioFormatMPEGLayer3;
    case AV_CODEC_ID_ADPCM_IMA_QT:
        return kAudioFormatAppleIMA4;
    default:
        return kAudioFormatLinearPCM;
    }
}

void describeAudio(const AVStream* stream, MediaTrackInfo& track) {
    const AVCodecParameters* par = stream->codecpar;
    AudioStreamBasicDescription& d = track.audioFormat;
    d.mSampleRate = par->sample_rate;
    d.mChannelsPerFrame = static_cast<uint32_t>(par->ch_layout.nb_channels);
    d.mFormatID = audioFormatIdOf(par->codec_id);
    if (d.mFormatID == kAudioFormatLinearPCM) {
        // FFmpeg answers 0 for a codec without a fixed sample size, and the sizes below are then 0
        // as well.
        int bits = av_get_bits_per_sample(par->codec_id);
        bool isFloat = par->codec_id == AV_CODEC_ID_PCM_F32LE || par->codec_id == AV_CODEC_ID_PCM_F32BE ||
                       par->codec_id == AV_CODEC_ID_PCM_F64LE || par->codec_id == AV_CODEC_ID_PCM_F64BE;
        bool bigEndian = par->codec_id == AV_CODEC_ID_PCM_S16BE || par->codec_id == AV_CODEC_ID_PCM_S24BE ||
                         par->codec_id == AV_CODEC_ID_PCM_S32BE || par->codec_id == AV_CODEC_ID_PCM_F32BE ||
                         par->codec_id == AV_CODEC_ID_PCM_F64BE;
        // Samples of 8 bits or fewer get neither the float nor the signed flag, so they read as
        // unsigned.
        d.mFormatFlags = (isFloat ? kAudioFormatFlagIsFloat : (bits > 8 ? kAudioFormatFlagIsSignedInteger : 0)) |
                         kAudioFormatFlagIsPacked | (bigEndian ? kAudioFormatFlagIsBigEndian : 0);
        d.mBitsPerChannel = static_cast<uint32_t>(bits);
        // Channels are interleaved, so a frame holds one sample of each: 16-bit stereo gives 2 *
        // 16 / 8 = 4 bytes, and a packet is one such frame.
        d.mBytesPerFrame = d.mChannelsPerFrame * d.mBitsPerChannel / 8;
        d.mFramesPerPacket = 1;
        d.mBytesPerPacket = d.mBytesPerFrame;
    } else {
        // The stream may not state its frame size. The usual sizes stand in then: 1152 samples for
        // MP3 and 1024 otherwise.
        d.mFramesPerPacket = par->frame_size > 0 ? static_cast<uint32_t>(par->frame_size)
                                                 : (par->codec_id == AV_CODEC_ID_MP3 ? 1152 : 1024);
    }
    // Without extradata the size is 0, the range is empty and so is the cookie.
    track.magicCookie.assign(par->extradata, par->extradata + par->extradata_size);
}

void describeVideo(const AVStream* stream, MediaTrackInfo& track) {
    const AVCodecParameters* par = stream->codecpar;
    track.width = par->width;
    track.height = par->height;
    // The average rate is 0/0 or 0/1 when FFmpeg doesn't know it; the stream's base rate is used
    // then.
    AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    // The check keeps a rate with a zero denominator from being divided; an unknown rate is
    // reported as 0.
    track.nominalFrameRate = rate.den > 0 ? av_q2d(rate) : 0;
    // A decoder delay means that pictures are stored in another order than they are shown, which
    // is what B-frames cause.
    track.hasBFrames = par->video_delay > 0;
    track.magicCookie.assign(par->extradata, par->extradata + par->extradata_size);
    const uint8_t* side = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (side != nullptr) {
        // FFmpeg keeps the movie header's matrix transposed and without its translation: turn it back, and place
        // the turned picture at the origin as the movie header does.
        const auto* m = reinterpret_cast<const int32_t*>(side);
        // The matrix entries are 16.16 fixed point, so 65536 stands for 1.0.
        CGAffineTransform t{m[0] / 65536.0f, m[3] / 65536.0f, m[1] / 65536.0f, m[4] / 65536.0f, 0, 0};
        // These are the picture's four corners after the turn; the smallest x and y are then moved
        // to 0. With a = 0, b = 1, c = -1, d = 0 and 1920 x 1080, x runs from -1080 to 0 and y
        // from 0 to 1920, so tx becomes 1080 and ty stays 0. The corner at the origin keeps either
        // minimum from being above 0.
        double xs[4] = {0, t.a * par->width, t.c * par->height, t.a * par->width + t.c * par->height};
        double ys[4] = {0, t.b * par->width, t.d * par->height, t.b * par->width + t.d * par->height};
        t.tx = -*std::min_element(xs, xs + 4);
        t.ty = -*std::min_element(ys, ys + 4);
        t.tx = t.tx == 0 ? 0 : t.tx; // no negative zero
        t.ty = t.ty == 0 ? 0 : t.ty;
        track.preferredTransform = t;
    }
}

} // namespace

bool FFmpegBackend::probe(const std::string& path, MediaFileInfo& info, std::string* error) {
    if (!loadFFmpegLibraries(error)) {
        return false;
    }
    auto input = openMediaInput(path, error);
    if (!input) {
        return false;
    }
    // The caller's info is cleared only once the file is open, so a failure before this leaves it
    // as it was.
    info = MediaFileInfo{};
    info.formatName = input->iformat->name;
    CMTime duration = kCMTimeZero;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        ::AVMediaType type = stream->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        // Cover art is listed as a video stream, but it is a single still picture and would pass
        // for a real video track.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            continue;
        }
        MediaTrackInfo track;
        // Ids are the stream index plus one, counted before streams are skipped, so they can have
        // gaps: with video, subtitles and audio in that order, the tracks are 1 and 3.
        track.trackID = static_cast<int32_t>(i + 1);
        track.mediaType = type == AVMEDIA_TYPE_VIDEO ? kCMMediaType_Video : kCMMediaType_Audio;
        track.codecName = avcodec_get_name(stream->codecpar->codec_id);
        track.timeRange = CMTimeRangeFromTimeToTime(streamStart(stream), streamEnd(stream));
        track.estimatedDataRate = stream->codecpar->bit_rate;
        // FFmpeg leaves this at 0 when the container doesn't tell the number of frames.
        track.packetCount = stream->nb_frames;
        if (type == AVMEDIA_TYPE_VIDEO) {
            describeVideo(stream, track);
        } else {
            describeAudio(stream, track);
        }
        // The file lasts until its latest track ends, counted from zero: tracks that end at 4.0 s
        // and 4.1 s give 4.1 s, and a late start counts towards it.
        duration = CMTimeMaximum(duration, CMTimeRangeGetEnd(track.timeRange));
        info.tracks.push_back(std::move(track));
    }
    // Reached when the file opened but held only skipped streams, or none. The info has its format
    // name by then, but no tracks.
    if (info.tracks.empty()) {
        if (error != nullptr) {
            *error = "no audio or video tracks";
        }
        return false;
    }
    info.duration = duration;
    return true;
}

std::unique_ptr<VideoFrameSource> FFmpegBackend::openVideo(const std::string& path, int32_t trackID,
                                                           CMTimeRange range) {
    if (!loadFFmpegLibraries()) {
        return nullptr;
    }
    return openFFmpegVideo(path, trackID, range);
}

std::unique_ptr<AudioSampleSource> FFmpegBackend::openAudio(const std::string& path, int32_t trackID, CMTimeRange range,
                                                            int sampleRate, int channels) {
    if (!loadFFmpegLibraries()) {
        return nullptr;
    }
    return openFFmpegAudio(path, trackID, range, sampleRate, channels);
}

// Reads the file once for both jobs: the audio is handed out as samples while the video packets go
// to the muxer.
std::unique_ptr<AudioSampleSource> FFmpegBackend::openAudioCopyingVideo(const std::string& path, int32_t audioTrackID,
                                                                        int32_t videoTrackID, CMTimeRange range,
                                                                        int sampleRate, int channels, MediaMuxer& muxer,
                                                                        CMTime destinationStart) {
    if (!loadFFmpegLibraries()) {
        return nullptr;
    }
    if (CMTimeCompare(range.start, kCMTimeZero) > 0) {
        // A later start seeks, and the two tracks' key points differ: one pass each.
        return MediaBackend::openAudioCopyingVideo(path, audioTrackID, videoTrackID, range, sampleRate, channels, muxer,
                                                   destinationStart);
    }
    return openFFmpegAudioCopyingVideo(path, audioTrackID, videoTrackID, range, sampleRate, channels, muxer,
                                       destinationStart);
}

// Copies packets without decoding them. One read of the file serves both tracks, as their packets
// are interleaved, and each packet is sent to the copy helper for its track.
bool FFmpegBackend::copyClip(const std::string& path, int32_t videoTrackID, CMTimeRange videoRange,
                             int32_t audioTrackID, CMTimeRange audioRange, CMTimeRange destination,
                             MediaMuxer& muxer) {
    if (!loadFFmpegLibraries()) {
        return false;
    }
    auto input = openMediaInput(path, nullptr);
    AVStream* video = streamForTrack(input.get(), videoTrackID);
    AVStream* audio = streamForTrack(input.get(), audioTrackID);
    // A track that isn't found takes this way too, and the null checks come first because
    // streamStart needs a stream. Each range is compared with its own stream's start, which
    // needn't be zero.
    if (video == nullptr || audio == nullptr || CMTimeCompare(videoRange.start, streamStart(video)) > 0 ||
        CMTimeCompare(audioRange.start, streamStart(audio)) > 0) {
        // A later start seeks, and the two tracks' key points differ: one pass each.
        return MediaBackend::copyClip(path, videoTrackID, videoRange, audioTrackID, audioRange, destination, muxer);
    }
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    if (!packet) {
        return false;
    }
    bool videoDone = false;
    bool audioDone = false;
    bool anyVideo = false;
    // A track is done once a packet lies past its range, and reading stops when both are, without
    // going through the rest of the file. A range that reaches the end of the file never sees such
    // a packet, so the end of input stops the loop as well.
    while (!(videoDone && audioDone) && av_read_frame(input.get(), packet.get()) >= 0) {
        PacketCopy copied = PacketCopy::Skipped;
        if (packet->stream_index == video->index && !videoDone) {
            // The video copy is told only where to start, while the audio copy gets the whole
            // destination range.
            copied = copyVideoPacket(muxer, packet.get(), video, videoRange, destination.start);
            videoDone = copied == PacketCopy::PastEnd;
            anyVideo = anyVideo || copied == PacketCopy::Copied;
        } else if (packet->stream_index == audio->index && !audioDone) {
            copied = copyAudioPacket(muxer, packet.get(), audio, audioRange, destination);
            audioDone = copied == PacketCopy::PastEnd;
        }
        // The packet is released before the result is looked at, so its data is freed on the
        // failing path too and the same packet can take the next read.
        av_packet_unref(packet.get());
        if (copied == PacketCopy::Failed) {
            return false;
        }
    }
    // A clip without a single copied video packet counts as a failure, and its audio isn't padded
    // then. Otherwise the sound is padded against the destination range as the last step, after
    // the last audio packet.
    return anyVideo && padCopiedAudio(muxer, destination);
}

// Appends to the caller's list without clearing it, and adds nothing when the track isn't found.
bool FFmpegBackend::readPackets(const std::string& path, int32_t trackID, std::vector<MediaPacket>& packets) {
    if (!loadFFmpegLibraries()) {
        return false;
    }
    auto input = openMediaInput(path, nullptr);
    AVStream* stream = streamForTrack(input.get(), trackID);
    if (stream == nullptr) {
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
        return false;
    }
    const int rate = stream->codecpar->sample_rate;
    while (av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == stream->index) {
            MediaPacket out;
            out.data.assign(packet->data, packet->data + packet->size);
            // Only audio streams have a sample rate, so the frame count of a video packet keeps
            // its default. The duration is turned from stream units into samples: 1920 units of
            // 1/90000 s at 48000 Hz are 1024 frames.
            if (rate > 0 && packet->duration > 0) {
                out.frames = av_rescale_q(packet->duration, stream->time_base, AVRational{1, rate});
            }
            packets.push_back(std::move(out));
        }
        // The bytes were copied into the list above, so the packet can let go of them before it is
        // reused.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return true;
}

// Answers from the container's index, without reading or decoding packets.
bool FFmpegBackend::isKeyFrameAt(const std::string& path, int32_t trackID, CMTime time) {
    if (!loadFFmpegLibraries()) {
        return false;
    }
    auto input = openMediaInput(path, nullptr);
    AVStream* stream = streamForTrack(input.get(), trackID);
    if (stream == nullptr) {
        return false;
    }
    if (CMTimeCompare(time, streamStart(stream)) <= 0) {
        return true; // a stream starts with a key frame
    }
    int count = avformat_index_get_entries_count(stream);
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        // The time has to match an entry exactly. A time between two entries, or a stream without
        // an index, falls through to false.
        if (entry != nullptr && CMTimeCompare(timeFromStream(entry->timestamp, stream), time) == 0) {
            return (entry->flags & AVINDEX_KEYFRAME) != 0;
        }
    }
    return false;
}

std::unique_ptr<MediaMuxer> FFmpegBackend::createMuxer(const std::string& path, const std::string& fileType,
                                                       std::string* error) {
    if (!loadFFmpegLibraries(error)) {
        return nullptr;
    }
    return createFFmpegMuxer(path, fileType, error);
}

// Puts the FFmpeg backend in place as the shared one. Code that goes through the shared backend
// needs this to have run first; the libraries themselves are asked for by the methods above, at
// the time of each call.
void registerFFmpegBackend() {
    MediaBackend::setShared(std::make_shared<FFmpegBackend>());
}

} // namespace pf
